// The test service is what the client tests trust, so its own OAuth check is
// held against published vectors and against tampered requests here.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "multipart_reader.h"
#include "oauth_check.h"
#include "test_service.h"
#include "net/https_transport.h"
#include "twitter/oauth_signer.h"

namespace tobrel::test {
namespace {

using ::testing::HasSubstr;

TEST(ServiceOAuthCheck, Rfc5849BaseStringExample) {
    // RFC 5849 section 3.4.1.1, with query, body and header parameters.
    std::map<std::string, std::string> oauth;
    ASSERT_TRUE(ParseAuthorization(
        "OAuth realm=\"Example\", oauth_consumer_key=\"9djdj82h48djs9d2\", "
        "oauth_token=\"kkk9d7dh3k39sjv7\", oauth_signature_method=\"HMAC-SHA1\", "
        "oauth_timestamp=\"137131201\", oauth_nonce=\"7d8f3e4a\", "
        "oauth_signature=\"bYT5CMsGcbgUdFHObYMEfcx6bsw%3D\"",
        oauth));
    EXPECT_EQ(oauth.at("oauth_signature"), "bYT5CMsGcbgUdFHObYMEfcx6bsw=");
    TSignatureInput input;
    input.Method = "POST";
    input.Host = "example.com";
    input.Path = "/request";
    input.OAuth = oauth;
    input.Query = ParseForm("b5=%3D%253D&a3=a&c%40=&a2=r%20b");
    input.Form = ParseForm("c2&a3=2+q");
    // The RFC's base URI is http; this service only speaks https.
    std::string expected =
        "POST&https%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D"
        "%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e"
        "4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9"
        "d7dh3k39sjv7";
    EXPECT_EQ(SignatureBaseString(input), expected);
    // RFC 2202 test case 2.
    EXPECT_EQ(HmacSha1Base64("Jefe", "what do ya want for nothing?"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}

TEST(ServiceOAuthCheck, MalformedAuthorizationIsRefused) {
    std::map<std::string, std::string> oauth;
    for (const char* value : {"", "Basic abc", "OAuth a=\"1", "OAuth a=1", "OAuth a=\"1\" b=\"2\""})
        EXPECT_FALSE(ParseAuthorization(value, oauth)) << value;
}

TEST(ServiceMultipart, ReadsPartsAndRefusesBrokenFraming) {
    const std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"status\"\r\n"
                             "Content-Type: text/plain\r\n\r\nline1\r\nline2\r\n"
                             "--XyZ\r\nContent-Disposition: form-data; name=\"media[]\"; "
                             "filename=\"a.png\"\r\n\r\n\x01\x02\r\n--XyZ--\r\n";
    EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=XyZ"), "XyZ");
    EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=\"XyZ\""), "XyZ");
    std::vector<TReceivedPart> parts;
    ASSERT_TRUE(ReadMultipart(body, "XyZ", parts));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].Name, "status");
    EXPECT_EQ(parts[0].Content, "line1\r\nline2");
    EXPECT_EQ(parts[1].FileName, "a.png");
    EXPECT_EQ(parts[1].Content, "\x01\x02");

    for (const std::string& broken :
         {std::string("no boundary here"), body.substr(0, body.size() - 12),
          std::string("--XyZ\r\nno header end")}) {
        parts.clear();
        EXPECT_FALSE(ReadMultipart(broken, "XyZ", parts));
    }
}

TEST(ServiceAnswer, ParsesItsTextForms) {
    EXPECT_EQ(TAnswer::Parse("503")->Status, 503);
    EXPECT_EQ(TAnswer::Parse("delay:1500")->DelayMs, 1500);
    EXPECT_EQ(TAnswer::Parse("redirect:/x")->Location, "/x");
    EXPECT_EQ(TAnswer::Parse("huge:10")->Size, 10u);
    EXPECT_EQ(TAnswer::Parse("no-secret")->Kind, TAnswer::akMissingSecret);
    EXPECT_EQ(TAnswer::Parse("took:502")->Kind, TAnswer::akTookThenStatus);
    EXPECT_EQ(TAnswer::Parse("took:502")->Status, 502);
    EXPECT_EQ(TAnswer::Parse("took:silent")->Kind, TAnswer::akTookThenSilent);
    EXPECT_EQ(TAnswer::Parse("trickle:1000")->DelayMs, 1000);
    for (const char* bad : {"", "99", "600", "delay:", "delay:x", "huge:-1", "redirect:", "what",
                            "took:", "took:99", "took:loud", "trickle:"})
        EXPECT_FALSE(TAnswer::Parse(bad).has_value()) << bad;
}

// Requests signed right, then changed after signing or sent again.
TEST(ServiceRefusals, TamperedAndReplayedRequests) {
    TTestService service;
    TOAuthSigner signer(service.Options().ConsumerKey, service.Options().ConsumerSecret);
    signer.SetToken(service.AccessToken(), service.AccessTokenSecret());
    const std::string url = "https://" + service.Host() + "/1.1/statuses/update.json";
    THttpsSettings settings;
    settings.CAFile = service.CAFile();
    THttpsTransport transport(settings);

    auto send = [&](const std::string& body, const std::string& header) {
        THttpRequest request;
        request.Post = true;
        request.Url = url;
        request.ContentType = "application/x-www-form-urlencoded";
        request.Body = body;
        request.Headers.push_back("Authorization: " + header);
        THttpResponse response;
        std::string error;
        transport.Perform(request, response, error);
        return response.Status;
    };

    signer.SetStatus("original");
    const std::string header = signer.TokenHeader(signer.CreateSignature(hmPost, url));
    EXPECT_EQ(send("status=changed", header), 401);
    EXPECT_THAT(service.Requests().back().Problem, HasSubstr("signature mismatch"));

    signer.SetStatus("once");
    const std::string onceHeader = signer.TokenHeader(signer.CreateSignature(hmPost, url));
    EXPECT_EQ(send("status=once", onceHeader), 200);
    EXPECT_EQ(send("status=once", onceHeader), 401);
    EXPECT_THAT(service.Requests().back().Problem, HasSubstr("nonce"));

    signer.SetStatus("late");
    signer.SetTimeSource([] { return std::string("1397347200"); });
    EXPECT_EQ(send("status=late", signer.TokenHeader(signer.CreateSignature(hmPost, url))), 401);
    EXPECT_THAT(service.Requests().back().Problem, HasSubstr("timestamp"));
}

} // namespace
} // namespace tobrel::test
