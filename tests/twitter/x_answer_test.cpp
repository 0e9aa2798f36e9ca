#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "twitter/x_answer.h"

namespace tobrel {
namespace {

TEST(XAnswer, Ids) {
    struct TCase {
        std::string Body;
        std::string V2;
        std::string V11;
    };
    const std::vector<TCase> cases = {
        {R"({"data":{"id":"1790000000000000001","text":"x"}})", "1790000000000000001", ""},
        {R"({"id":1790000000000000001,"id_str":"1790000000000000001"})", "", "1790000000000000001"},
        {R"({"data":{"id":1790000000000000001}})", "", ""},   // a number, not the text
        {R"({"data":{"id":"12 34"}})", "", ""},               // not a plain id
        {R"({"data":{"id":"12\r\nX-Injected: 1"}})", "", ""}, // nor is this
        {R"({"data":{"id":"")" + std::string(65, '1') + R"("}})", "", ""},
        {R"({"data":[{"id":"1"}]})", "", ""},
        {R"({"data":{"id":"1"})", "", ""}, // cut short
        {"", "", ""},
        {"<html>Bad Gateway</html>", "", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ReadV2DataId(c.Body), c.V2) << c.Body;
        EXPECT_EQ(ReadV11IdStr(c.Body), c.V11) << c.Body;
    }
}

TEST(XAnswer, ErrorText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"title":"Payment Required","detail":"No credits left","status":402})", "No credits left"},
        {R"({"title":"Too Many Requests","status":429})", "Too Many Requests"},
        {R"({"errors":[{"message":"Rate limit exceeded","code":88}]})", "Rate limit exceeded"},
        {R"({"errors":[{"title":"Invalid Request","detail":"text is too long"}]})", "text is too long"},
        {R"({"detail":"line\r\nbreak\u0000"})", "line  break "},
        {R"({"detail":7})", ""},
        {R"([1,2])", ""},
        {"not json", ""},
    };
    for (const auto& [body, said] : cases)
        EXPECT_EQ(ReadV2ErrorText(body), said) << body;
    // A long text is cut at a character boundary.
    const std::string longText = ReadV2ErrorText(R"({"detail":")" + std::string(299, 'a') + "震度\"}");
    EXPECT_EQ(longText, std::string(299, 'a') + "…");
}

TEST(XAnswer, UnixSeconds) {
    EXPECT_EQ(ReadUnixSeconds("1800000000"), 1800000000);
    EXPECT_EQ(ReadUnixSeconds(" 1800000000 "), 1800000000);
    for (const char* text : {"", "-5", "1.5", "1e9", "9999999999999", "soon"})
        EXPECT_FALSE(ReadUnixSeconds(text).has_value()) << text;
}

// X's refusal of a repeated text, in either API's words.
TEST(XAnswer, DuplicateRefusal) {
    struct TCase {
        long Status;
        const char* Body;
        bool Duplicate;
    };
    const TCase cases[] = {
        {403, R"({"errors":[{"code":187,"message":"Status is a duplicate."}]})", true},
        {403, R"({"errors":[{"code":226,"message":"automated"},{"code":187}]})", true},
        {403, R"({"detail":"You are not allowed to create a Tweet with duplicate content.","type":"about:blank","title":"Forbidden","status":403})", true},
        {403, R"({"errors":[{"code":"187"}]})", false},
        {403, R"({"detail":"You are not permitted to perform this action."})", false},
        {400, R"({"errors":[{"code":187,"message":"Status is a duplicate."}]})", false},
        {403, "duplicate content", false},
        {403, "", false},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(IsDuplicateRefusal(test.Status, test.Body), test.Duplicate) << test.Body;
}

} // namespace
} // namespace tobrel
