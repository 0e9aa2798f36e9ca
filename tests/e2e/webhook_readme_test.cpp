// The README's receiving example for the webhook, as a person would run it:
// the program in both languages' sections is the same, and run with Python
// and a certificate it takes what Tobrel sends with either form of the
// Secret, prints each delivery once, and refuses a body signed with another
// secret, a delivery signed at a time outside its window and one whose id
// is not the one signed.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "e2e_harness.h"
#include "free_port.h"
#include "json_schema_check.h"
#include "net/https_transport.h"
#include "record_reading.h"
#include "services/webhook/webhook_body.h"
#include "services/webhook/webhook_destination.h"
#include "temp_folder.h"
#include "test_certificate.h"

using namespace std::chrono_literals;
using namespace tobrel;
using namespace tobrel::test;

namespace {

// The code blocks that follow the README's marker line, each as it stands.
std::vector<std::string> ExampleBlocks(const std::string& readme) {
    const std::string marker = "<!-- webhook receiver example -->";
    std::vector<std::string> blocks;
    for (std::size_t at = readme.find(marker); at != std::string::npos;
         at = readme.find(marker, at + 1)) {
        const std::size_t open = readme.find("```python\n", at);
        const std::size_t close = open == std::string::npos ? open : readme.find("\n```", open);
        if (close == std::string::npos)
            break;
        blocks.push_back(readme.substr(open + 10, close + 1 - (open + 10)));
    }
    return blocks;
}

bool Listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Posts body to url under the Standard Webhooks headers: id, the time stamp
// and a signature made with key of signedId, stamp and the body. The answer's
// status (0: none).
long SendSigned(const std::string& url, const std::string& caFile, const std::string& key,
                const std::string& id, const std::string& signedId, std::int64_t stamp,
                const std::string& body) {
    THttpsSettings settings;
    settings.CAFile = caFile;
    settings.Tls = TTlsVersions::Tls12OrLater;
    THttpsTransport transport(settings);
    THttpRequest request;
    request.Post = true;
    request.Url = url;
    request.ContentType = "application/json";
    request.Body = body;
    request.Headers = {"webhook-id: " + id, "webhook-timestamp: " + std::to_string(stamp),
                       "webhook-signature: " +
                           StandardWebhookSignature(signedId, stamp, body, key)};
    THttpResponse response;
    std::string error;
    transport.Perform(request, response, error);
    return response.Status;
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(WebhookReadme, TheReceivingExampleChecksTheSignatureOfWhatTobrelSends) {
    const std::vector<std::string> blocks = ExampleBlocks(ReadWholeFile(SourceFile("README.md")));
    ASSERT_EQ(blocks.size(), 2u) << "one in each language";
    EXPECT_EQ(blocks[0], blocks[1]);

    // A text Secret (its UTF-8 bytes) and one of whsec_ and base64.
    const std::string secrets[] = {"a long secret nobody guesses 3f9c 秘密",
                                   "whsec_AP8QgP5/oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLk="};
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        TTempFolder folder;
        const TCertificateFiles certificate = MakeTestCertificates(folder.Path());
        const std::string program = folder.File("receiver.py");
        WriteWholeFile(program, blocks[0]);
        const std::string output = folder.File("receiver.out");
        const int port = FreePort();
        TChildProcess receiver(
            {"/bin/sh", "-c", "exec python3 " + program + " > " + output + " 2>&1"},
            {"TOBREL_SECRET=" + secret, "PORT=" + std::to_string(port),
             "CERT=" + certificate.CertFile, "KEY=" + certificate.KeyFile});
        ASSERT_TRUE(WaitFor(20s, [&] { return Listening(port); })) << ReadWholeFile(output);

        const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
        std::vector<std::pair<std::string, std::string>> reports;
        const TDestinationLink link{certificate.CAFile, 3000ms, 5000ms};
        TWebhookDestination webhook(
            {true, url, secret},
            [&reports](const std::string& text1, const std::string& text2) {
                reports.emplace_back(text1, text2);
            },
            link);
        const std::string picture = folder.File("Img0001.png");
        WriteWholeFile(picture, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x07'));
        TPostRequest first{"【震度速報】\r\n発生 23:36", picture, {}, "k1"};
        first.Record = RecordOf(
            "6,1,0,0,20220316233634,,20220316233800,20220316233600,,,,,,6+,6+:220,,0003,,");
        first.Fields = {{"情報の種類", "震度速報"}, {"最大震度", "6強"}};
        first.Description = {"震度速報の地図。", "震度6強 宮城県北部"};
        const TPostResult delivered = webhook.Post(first);
        EXPECT_TRUE(delivered.Ok) << delivered.Message << "\n" << ReadWholeFile(output);
        // A try again of the same bulletin, signed anew: answered, not used.
        EXPECT_TRUE(webhook.Post(first).Ok) << ReadWholeFile(output);
        EXPECT_TRUE(webhook.CheckConnection().Ok) << ReadWholeFile(output);

        // Signed with another secret: refused, and nothing printed for it.
        TWebhookDestination stranger({true, url, "another secret"}, {}, link);
        const TPostResult refused = stranger.Post({"【偽の報】", "", {}, "k2"});
        EXPECT_FALSE(refused.Ok);
        EXPECT_EQ(refused.HttpStatus, 401) << refused.Message;

        // Signed with the right key, but 10 minutes ago (a captured delivery
        // sent again) or 10 minutes ahead, or under another id than signed.
        const std::string key = StandardWebhookKey(secret).value();
        const std::string stale = R"({"kind":"quake_info","text":"【古い報】"})";
        const std::string renamed = R"({"kind":"quake_info","text":"【別の ID】"})";
        const std::string late = R"({"kind":"quake_info","text":"【遅い報】"})";
        const std::string ca = certificate.CAFile;
        EXPECT_EQ(SendSigned(url, ca, key, "s1", "s1", Now() - 600, stale), 401);
        EXPECT_EQ(SendSigned(url, ca, key, "s2", "s2", Now() + 600, stale), 401);
        EXPECT_EQ(SendSigned(url, ca, key, "s3", "k1-Webhook", Now(), renamed), 401);
        EXPECT_EQ(SendSigned(url, ca, key, "k1-Webhook", "k1-Webhook", Now(), renamed), 204)
            << "a delivery id taken is answered again";
        // The same, four minutes late: inside the window, and taken.
        EXPECT_EQ(SendSigned(url, ca, key, "s4", "s4", Now() - 240, late), 204);

        ASSERT_TRUE(WaitFor(5s, [&] {
            return ReadWholeFile(output).find("遅い報") != std::string::npos;
        })) << ReadWholeFile(output);
        const std::string printed = ReadWholeFile(output);
        EXPECT_NE(printed.find("quake_info 【震度速報】\n"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("quake_info 【震"), printed.rfind("quake_info 【震")) << "once";
        EXPECT_NE(printed.find("ping"), std::string::npos) << printed;
        for (const char* refusedText : {"偽の報", "古い報", "別の ID"})
            EXPECT_EQ(printed.find(refusedText), std::string::npos) << refusedText << "\n"
                                                                    << printed;
        receiver.Signal(SIGTERM);
        receiver.WaitExit(10s);
    }
}

} // namespace
