/*
 * Checks that [Service] keys override the built-in connection and credential values when present
 * and non-empty, and that writing all the option settings leaves that section untouched.
 */
#include <gtest/gtest.h>

#include "common/scrambling.h"
#include "settings/ini_file.h"
#include "settings/options_settings.h"
#include "settings/service_settings.h"
#include "settings_test_support.h"

namespace tobrel {
namespace {

TEST(ServiceSettings, BuiltInValuesWithoutFileOrKeys) {
    test::TProgramFolder folder;
    TIniFile ini(folder.File("Tobrel.ini"));
    // A null ini and an ini for a file that does not exist both give the built-in values.
    for (const TServiceSettings& s : {ReadServiceSettings(nullptr), ReadServiceSettings(&ini)}) {
        EXPECT_EQ(s.ApiHost, "api.twitter.com");
        EXPECT_EQ(s.WebHost, "api.twitter.com");
        EXPECT_EQ(s.CAFile, "");
        EXPECT_EQ(s.ConsumerKey, "Xq3LmV8rTb2NwKp5HsZ0d");
        EXPECT_EQ(s.ConsumerSecret, "PlaceholderConsumerSecretForTobrel000000");
        EXPECT_EQ(s.UnlockPassword, "kite3906");
    }
    // The stored constant is 56 bytes, not the length of the consumer secret returned above, so
    // the secret is not handed out as stored.
    EXPECT_EQ(std::string(BuiltInConsumerSecret).size(), 56u);
}

TEST(ServiceSettings, KeysOfTheUserAreReadAndNeverWritten) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    const std::string file = "[Service]\r\nApiHost=127.0.0.1:8443\r\nWebHost=localhost:9443\r\n"
                             "CAFile=/tmp/ca.pem\r\nConsumerKey=key\r\nConsumerSecret=" +
                             Encrypt("consumer-secret") + "\r\nUnlockPassword=\r\n\r\n";
    test::WriteWholeFile(path, file);
    TIniFile ini(path);
    const TServiceSettings s = ReadServiceSettings(&ini);
    EXPECT_EQ(s.ApiHost, "127.0.0.1:8443");
    EXPECT_EQ(s.WebHost, "localhost:9443");
    EXPECT_EQ(s.CAFile, "/tmp/ca.pem");
    EXPECT_EQ(s.ConsumerKey, "key");
    EXPECT_EQ(s.ConsumerSecret, "consumer-secret");
    EXPECT_EQ(s.UnlockPassword, "kite3906"); // empty: the built-in value

    TOptionsWindowState window;
    TTokenPair tokens;
    TBulletinOptions options;
    TSendConditions conditions;
    TPostingSettings posting;
    WriteIni(&ini, {window, tokens, options, conditions, posting});
    // After every other setting is written, the file's [Service] block is still byte-for-byte at
    // its start.
    EXPECT_EQ(ini.ToBytes().substr(0, file.size()), file);
}

} // namespace
} // namespace tobrel
