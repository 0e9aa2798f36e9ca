#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bluesky_stand_in.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "net/https_transport.h"
#include "services/bluesky/bluesky_destination.h"
#include "services/mastodon/mastodon_destination.h"
#include "services/misskey/misskey_destination.h"
#include "temp_folder.h"
#include "test_service.h"

namespace tobrel::test {

using TReport = std::pair<std::string, std::string>;
using TReports = std::vector<TReport>;

// A local service standing in for Misskey, Mastodon and Bluesky at once,
// destinations of each pointed at it with short time-outs, a picture in a
// temporary folder, and the reports the destinations send. No connection
// but the kept ones may be left open after a test.
class TDestinationTest : public ::testing::Test {
protected:
    explicit TDestinationTest(TTestServiceOptions options = {})
        : FService(std::move(options)), FMisskeyStandIn(FService), FMastodonStandIn(FService),
          FBlueskyStandIn(FService) {
        FPicture = FFolder.File("Img1.png");
        WriteWholeFile(FPicture, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x07'));
    }

    // Only kept connections may outlive an operation; then they close too.
    void TearDown() override {
        EXPECT_EQ(THttpsTransport::OpenSocketCount(), THttpsTransport::KeptConnectionCount());
        THttpsTransport::CloseKeptConnections();
        EXPECT_EQ(THttpsTransport::OpenSocketCount(), 0);
    }

    TDestinationLink Link() const {
        return {FService.CAFile(), std::chrono::milliseconds(3000), std::chrono::milliseconds(2000)};
    }

    TMessageCallBack Collect() {
        return [this](const std::string& text1, const std::string& text2) {
            FReports.emplace_back(text1, text2);
        };
    }

    // Where the destinations reach the service: the service itself, or a
    // road in front of it.
    std::string Host() const { return FHost.empty() ? FService.Host() : FHost; }

    TMisskeyDestination Misskey(std::string visibility = "public", bool localOnly = false) {
        return TMisskeyDestination(
            {true, Host(), FMisskeyStandIn.Token(), visibility, localOnly}, Collect(), Link());
    }

    TMastodonDestination Mastodon(std::string visibility = "public") {
        TMastodonDestination destination(
            {true, Host(), FMastodonStandIn.Token(), visibility}, Collect(), Link());
        destination.SetMediaWait(std::chrono::milliseconds(1000), std::chrono::milliseconds(50));
        return destination;
    }

    TBlueskyDestination Bluesky() {
        return TBlueskyDestination(
            {true, Host(), FBlueskyStandIn.Handle(), FBlueskyStandIn.AppPassword()},
            Collect(), Link());
    }

    // The request problems the service noted, one per line.
    std::string Problems() const {
        std::string text;
        for (const auto& request : FService.Requests())
            if (!request.Problem.empty())
                text += request.Path + ": " + request.Problem + "\n";
        return text;
    }

    // What the test saw, for a failing expectation's message: the lines of
    // the dispatcher it runs, the destinations' reports, the problems noted.
    std::string Lines() const {
        std::string text;
        for (const std::string& line : FLines)
            text += line + "\n";
        for (const auto& [text1, text2] : FReports)
            text += text1 + ": " + text2 + "\n";
        return text + Problems();
    }

    // No report, no problem noted: nothing in the log may show a secret.
    void ExpectNoSecretIn(const TReports& reports, const std::string& secret) {
        for (const auto& [text1, text2] : reports) {
            EXPECT_EQ(text1.find(secret), std::string::npos) << text1;
            EXPECT_EQ(text2.find(secret), std::string::npos) << text2;
        }
    }

    TTempFolder FFolder;
    TTestService FService;
    TMisskeyStandIn FMisskeyStandIn;
    TMastodonStandIn FMastodonStandIn;
    TBlueskyStandIn FBlueskyStandIn;
    std::string FPicture;
    TReports FReports;
    std::vector<std::string> FLines; // a dispatcher's lines, when the test runs one
    std::string FHost; // empty: the service's own
};

} // namespace tobrel::test
