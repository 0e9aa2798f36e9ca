#include <gtest/gtest.h>

#include "twitter/token_answer.h"

namespace tobrel {
namespace {

TEST(TokenAnswerValue, Cases) {
    const struct {
        const char* What;
        const char* Body;
        const char* Token;
        const char* Secret;
    } cases[] = {
        {"plain answer", "oauth_token=t1&oauth_token_secret=s1&oauth_callback_confirmed=true", "t1",
         "s1"},
        {"name in upper case", "OAUTH_TOKEN=t2&OAUTH_TOKEN_SECRET=s2", "t2", "s2"},
        {"secret listed before the token", "oauth_token_secret=s3&oauth_token=t3", "t3", "s3"},
        {"value containing =", "oauth_token=a=b&oauth_token_secret=c==", "a=b", "c=="},
        {"empty value", "oauth_token=&oauth_token_secret=s5", "", "s5"},
        {"lines instead of &", "oauth_token=t6\r\noauth_token_secret=s6\n", "t6", "s6"},
        {"name missing", "user_id=1", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenAnswerValue(c.Body, "oauth_token"), c.Token) << c.What;
        EXPECT_EQ(TokenAnswerValue(c.Body, "oauth_token_secret"), c.Secret) << c.What;
    }
}

} // namespace
} // namespace tobrel
