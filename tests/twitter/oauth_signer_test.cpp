#include "twitter/oauth_signer.h"

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "time_zone.h"

namespace tobrel {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct TEncodeCase {
    const char* Text;
    const char* CodeUnits; // PercentEncode
    const char* Utf8;      // PercentEncodeUTF8
};

TEST(PercentEncoding, EncodesCodeUnitsAndUtf8Bytes) {
    const std::vector<TEncodeCase> cases = {
        {"", "", ""},
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {"a b:c/~", "a%20b%3Ac%2F~", "a%20b%3Ac%2F~"},
        {"é", "%E9", "%C3%A9"},
        {"あ", "%3042", "%E3%81%82"},
        {"\xC4\x80", "%100", "%C4%80"},              // U+0100
        {"\xF0\x9F\x98\x80", "%D83D%DE00", "%F0%9F%98%80"}, // outside the BMP: two surrogates
        {"%+=&\r\n", "%25%2B%3D%26%0D%0A", "%25%2B%3D%26%0D%0A"},
        {"\x01", "%01", "%01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentEncode(c.Text), c.CodeUnits) << c.Text;
        EXPECT_EQ(PercentEncodeUTF8(c.Text), c.Utf8) << c.Text;
    }
}

TEST(Nonce, ThirtyTwoAlphabetCharactersThatDoNotRepeat) {
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::set<std::string> seen;
    std::set<char> used;
    for (int i = 0; i < 2000; ++i) {
        const std::string nonce = MakeNonce();
        ASSERT_EQ(nonce.size(), 32u);
        for (char c : nonce) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << nonce;
            used.insert(c);
        }
        EXPECT_TRUE(seen.insert(nonce).second) << "repeated nonce " << nonce;
    }
    EXPECT_EQ(used.size(), 62u); // every character of the alphabet turns up
}

TEST(TimeStamp, IsUtcSecondsWhateverTheZone) {
    long long before = 0;
    long long after = 0;
    std::string stamp;
    {
        const test::TTimeZone zone("JST-9");
        before = static_cast<long long>(std::time(nullptr));
        stamp = MakeTimeStamp();
        after = static_cast<long long>(std::time(nullptr));
    }

    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_NE(stamp[0], '0');
    const long long value = std::stoll(stamp);
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
}

TEST(ParamLists, SkipEmptyValuesOnlyInTheSignatureList) {
    std::string params;
    AddParam(params, "a", "1");
    AddParam(params, "b", "");
    AddParam(params, "c", "x y");
    EXPECT_EQ(params, "a=1&c=x y");

    std::string header;
    AddHeaderParam(header, "a", "1");
    AddHeaderParam(header, "b", "");
    EXPECT_EQ(header, "a=\"1\", b=\"\"");
}

TEST(Hmac, MatchesRfc2202Vector) {
    // RFC 2202 test case 2: digest effcdf6ae5eb2fa2d27416d5f184df9c259a7c79.
    EXPECT_EQ(HMACSHA1Base64("what do ya want for nothing?", "Jefe"),
              "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}

// Fixed inputs; the expected signatures were computed once with Python's
// hmac module from the same base strings.
const char ConsumerKey[] = "k7Fq2LmP9sXv4Rb8Tn1Wz";
const char ConsumerSecret[] = "Hs8eR2qPz5Lw9Xc3Vb7Nm1Ty6Ud4Gf0Ja2Kp8Qs";
const char Token[] = "1234567890-Ab9Cd8Ef7Gh6Ij5Kl4Mn3Op2Qr1St0Uv";
const char TokenSecret[] = "Wx9Yz8Ab7Cd6Ef5Gh4Ij3Kl2Mn1Op0Qr9St8Uv7W";
const char FixedNonce[] = "N0nce5FixedForTheKnownAnswer1234";
const char FixedStamp[] = "1397347200";

TOAuthSigner FixedSigner(const std::string& key = ConsumerKey,
                         const std::string& secret = ConsumerSecret) {
    TOAuthSigner signer(key, secret);
    signer.SetNonceSource([] { return std::string(FixedNonce); });
    signer.SetTimeSource([] { return std::string(FixedStamp); });
    return signer;
}

TEST(CreateSignature, Rfc5849BaseStringExampleWithThisSignersParameters) {
    // RFC 5849 section 3.4.1, without the query and body parameters (which
    // never enter this signer) and with its oauth_version.
    TOAuthSigner signer("9djdj82h48djs9d2", "j49sk3j29djd");
    signer.SetNonceSource([] { return std::string("7d8f3e4a"); });
    signer.SetTimeSource([] { return std::string("137131201"); });
    signer.SetToken("kkk9d7dh3k39sjv7", "dh893hdasih9");
    signer.CreateSignature(hmPost, "http://example.com/request");
    EXPECT_EQ(signer.BaseString(),
              "POST&http%3A%2F%2Fexample.com%2Frequest&oauth_consumer_key%3D9djdj82h48djs9d2%26"
              "oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D"
              "137131201%26oauth_token%3Dkkk9d7dh3k39sjv7%26oauth_version%3D1.0");
}

TEST(CreateSignature, StatusPostKnownAnswer) {
    TOAuthSigner signer = FixedSigner();
    signer.SetToken(Token, TokenSecret);
    signer.SetStatus("地震 a+b\r\n~%");
    const std::string signature =
        signer.CreateSignature(hmPost, "https://api.twitter.com/1.1/statuses/update.json");
    EXPECT_EQ(signature, "OkTIhvi%2BpBnu8FZc8LDj%2F6Tudj4%3D");
    EXPECT_EQ(signer.Status(), "%E5%9C%B0%E9%9C%87%20a%2Bb%0D%0A~%25");
    EXPECT_THAT(signer.BaseString(),
                StartsWith("POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&"));
    EXPECT_THAT(signer.BaseString(), EndsWith("%26status%3D%25E5%259C%25B0%25E9%259C%2587%2520a"
                                              "%252Bb%250D%250A~%2525"));
    EXPECT_EQ(signer.Nonce(), FixedNonce);
    EXPECT_EQ(signer.TimeStamp(), FixedStamp);

    // The token header: its own fixed order, no callback, no verifier, no
    // status, and the nonce and time stamp of the signature.
    EXPECT_EQ(signer.TokenHeader(signature),
              std::string("OAuth oauth_consumer_key=\"") + ConsumerKey + "\", oauth_nonce=\"" +
                  FixedNonce +
                  "\", oauth_signature=\"OkTIhvi%2BpBnu8FZc8LDj%2F6Tudj4%3D\", "
                  "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"" +
                  FixedStamp + "\", oauth_token=\"" + Token + "\", oauth_version=\"1.0\"");
}

TEST(CreateSignature, RequestTokenKnownAnswerAndParameters) {
    TOAuthSigner signer = FixedSigner();
    signer.SetCallBack("oob");
    const std::string signature =
        signer.CreateSignature(hmPost, "https://api.twitter.com/oauth/request_token");
    EXPECT_EQ(signature, "2KbX4E2zBkHGw38GhRJ45S2WUQI%3D");
    EXPECT_EQ(signer.ParameterString(),
              std::string("oauth_callback=oob&oauth_consumer_key=") + ConsumerKey +
                  "&oauth_nonce=" + FixedNonce +
                  "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=" + FixedStamp +
                  "&oauth_version=1.0");

    EXPECT_EQ(signer.RequestTokenHeader(signature),
              std::string("OAuth oauth_callback=\"oob\", oauth_consumer_key=\"") + ConsumerKey +
                  "\", oauth_nonce=\"" + FixedNonce +
                  "\", oauth_signature=\"2KbX4E2zBkHGw38GhRJ45S2WUQI%3D\", "
                  "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"" +
                  FixedStamp + "\", oauth_version=\"1.0\"");
}

TEST(CreateSignature, OnlyNonEmptyInputsEnterTheParameters) {
    TOAuthSigner signer = FixedSigner();
    signer.SetToken(Token, TokenSecret);
    signer.SetStatus("");
    signer.CreateSignature(hmGet, "https://api.twitter.com/1.1/help/configuration.json");
    EXPECT_THAT(signer.ParameterString(), Not(HasSubstr("status")));
    EXPECT_THAT(signer.ParameterString(), Not(HasSubstr("oauth_callback")));
    EXPECT_THAT(signer.ParameterString(), Not(HasSubstr("oauth_verifier")));
    EXPECT_THAT(signer.BaseString(), StartsWith("GET&"));
    EXPECT_TRUE(signer.Status().empty());

    // A verifier enters unencoded; only the encoding of the whole list
    // encodes it, once.
    signer.SetVerifier("12 34");
    signer.CreateSignature(hmPost, "https://api.twitter.com/oauth/access_token");
    EXPECT_THAT(signer.ParameterString(), HasSubstr("&oauth_verifier=12 34&"));
    EXPECT_THAT(signer.BaseString(), HasSubstr("%26oauth_verifier%3D12%2034%26"));
}

TEST(CreateSignature, TokenHeaderKeepsAnEmptyTokenTheSignatureLeavesOut) {
    TOAuthSigner signer = FixedSigner();
    const std::string signature =
        signer.CreateSignature(hmGet, "https://api.twitter.com/1.1/help/configuration.json");
    EXPECT_THAT(signer.ParameterString(), Not(HasSubstr("oauth_token")));
    const std::string header = signer.TokenHeader(signature);
    EXPECT_THAT(header, HasSubstr("oauth_token=\"\""));
    EXPECT_THAT(header, StartsWith("OAuth oauth_consumer_key="));
    EXPECT_THAT(header, Not(HasSubstr("oauth_callback")));
    // 28 Base64 characters with "+", "/" and "=" encoded.
    EXPECT_THAT(signature, EndsWith("%3D"));
    EXPECT_EQ(signature.find_first_of("+/="), std::string::npos);
}

TEST(CreateSignature, TokenHeaderEncodesTheToken) {
    TOAuthSigner signer = FixedSigner();
    signer.SetToken("a b", "s");
    const std::string header = signer.TokenHeader(signer.CreateSignature(hmGet, "https://h/p"));
    EXPECT_THAT(header, HasSubstr("oauth_token=\"a%20b\""));
}

TEST(CreateSignature, KeyIsEncodedSecretAndTokenSecret) {
    // With no token secret the key ends in "&": compare with a signature made
    // directly under that key.
    TOAuthSigner signer = FixedSigner("ck", "c s");
    const std::string signature = signer.CreateSignature(hmPost, "https://h/p");
    EXPECT_EQ(signature, PercentEncode(HMACSHA1Base64(signer.BaseString(), "c%20s&")));

    signer.SetToken("t", "t/s");
    const std::string withToken = signer.CreateSignature(hmPost, "https://h/p");
    EXPECT_EQ(withToken, PercentEncode(HMACSHA1Base64(signer.BaseString(), "c%20s&t%2Fs")));
}

TEST(CreateSignature, FailureIsReportedAndGivesAnEmptySignature) {
    TOAuthSigner signer("ck", "cs");
    signer.SetNonceSource([]() -> std::string { throw std::runtime_error("no entropy"); });
    std::vector<std::string> reports;
    signer.SetErrorReport([&reports](const std::string& message) { reports.push_back(message); });
    signer.SetStatus("a b&c=d");
    EXPECT_EQ(signer.CreateSignature(hmPost, "https://h/p"), "");
    EXPECT_EQ(reports, std::vector<std::string>{"no entropy"});
    // The request still goes out, so its body must stay form-encoded.
    EXPECT_EQ(signer.Status(), "a%20b%26c%3Dd");
}

} // namespace
} // namespace tobrel
