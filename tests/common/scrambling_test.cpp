#include <gtest/gtest.h>

#include <random>

#include "common/scrambling.h"

namespace tobrel {
namespace {

TEST(Scrambling, EmptyAndShortInputs) {
    EXPECT_EQ(Encrypt(""), "");
    EXPECT_EQ(Decrypt(""), "");
    for (const char* s : {"a", "ab", "abc"})
        EXPECT_EQ(Decrypt(s), s);
}

TEST(Scrambling, KnownOutputs) {
    // First byte: 'A' (0x41) XOR the start key's high byte 0x44 = 0x05.
    EXPECT_EQ(Encode(std::string(1, '\x05')), "BQ==");
    EXPECT_EQ(Encrypt("A"), "BQ==");
    EXPECT_EQ(Encrypt("A").size(), 4u);
    const std::string three = Encrypt("abc");
    EXPECT_EQ(three.size(), 4u);
    EXPECT_EQ(three.find('='), std::string::npos);
    EXPECT_EQ(Encrypt("secret"), Encrypt("secret")); // the key restarts every call

    // Longer inputs drive the running key through its whole range, where
    // (key + byte) * 40611 no longer fits into an int.
    std::string counting;
    for (int i = 0; i < 48; ++i)
        counting += static_cast<char>(i);
    const struct {
        std::string Plain, Scrambled;
    } cases[] = {
        {counting, "ROacDn7QhBHxtAuV3OfKWcnc0dcdqs26mUBgpS+AKnxecC1CT3Gz7SRjTECLAfDp"},
        {std::string("\x00\xFF\x00\xFF\x00\xFF\x00\xFF\x00\xFF\x00\xFF\x00\xFF\x00\xFF", 16),
         "RBj36oEcTprF44dofwkAkg=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encrypt(c.Plain), c.Scrambled);
        EXPECT_EQ(Decrypt(c.Scrambled), c.Plain);
    }
}

TEST(Scrambling, RoundTripsAnyBytesAtAnyLength) {
    std::mt19937 random(7);
    for (std::size_t length : {1u, 2u, 3u, 4u, 255u, 32767u, 32768u, 100000u}) {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
        bytes[0] = '\0';
        bytes[length - 1] = '\xFF';
        const std::string scrambled = Encrypt(bytes);
        EXPECT_EQ(scrambled.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(Decrypt(scrambled), bytes) << length;
    }
}

TEST(Scrambling, Base64Alphabet) {
    EXPECT_EQ(Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Encode("fo"), "Zm8=");
    EXPECT_EQ(Decode("Zm9vYmFy"), "foobar");
    EXPECT_EQ(Decode("Zm8="), "fo");
    EXPECT_EQ(Decode("Zg=="), "f");
    // One to three characters past the last group of four are ignored.
    EXPECT_EQ(Decode("Zm9vYmF"), "foo");
    EXPECT_EQ(Decode("Zm9"), "");
    // Padding in the middle does not stop decoding.
    EXPECT_EQ(Decode("Zg==Zg=="), "ff");
}

TEST(Scrambling, ForeignCharactersNeverFail) {
    std::string failures;
    SetScrambleFailureHandler([&](const std::string& m) { failures += m; });
    const std::string odd = "日本\x01\xFF*@!";
    const std::string decoded = Decode(odd);
    EXPECT_EQ(decoded.size(), odd.size() / 4 * 3);
    EXPECT_EQ(Decrypt("????????").size(), 6u);
    EXPECT_EQ(failures, "");
    SetScrambleFailureHandler(nullptr);
}

} // namespace
} // namespace tobrel
