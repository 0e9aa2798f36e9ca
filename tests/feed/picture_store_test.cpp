#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/picture_store.h"
#include "temp_folder.h"

using namespace tobrel;
using tobrel::test::ReadWholeFile;
using tobrel::test::TTempFolder;
using tobrel::test::WriteWholeFile;

namespace {

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string SaveOne(TPictureStore& store, const std::string& bytes) {
    std::string number, error;
    EXPECT_TRUE(store.Save(bytes, number, error)) << error;
    EXPECT_EQ(error, "");
    return number;
}

TEST(PictureStore, NumbersFilesAndTheFolder) {
    TTempFolder temp;
    const std::string folder = temp.File("UpImages");
    TPictureStore store(folder);
    // Someone else's picture keeps its number and its bytes.
    std::filesystem::create_directory(folder);
    WriteWholeFile(folder + "/Img0002.png", "theirs");
    EXPECT_EQ(SaveOne(store, "first"), "0001");
    EXPECT_EQ(SaveOne(store, "second"), "0003");
    EXPECT_EQ(ReadWholeFile(folder + "/Img0001.png"), "first");
    EXPECT_EQ(ReadWholeFile(folder + "/Img0003.png"), "second");
    EXPECT_EQ(ReadWholeFile(folder + "/Img0002.png"), "theirs");
    // Nothing half-written is left; the list names the feed's own.
    EXPECT_EQ(Names(folder), (std::vector<std::string>{".tobrel-feed-pictures", "Img0001.png",
                                                       "Img0002.png", "Img0003.png"}));
    EXPECT_EQ(ReadWholeFile(folder + "/" + TPictureStore::ListName), "0001\n0003\n");

    // A later run goes on after its own last number.
    TPictureStore later(folder);
    EXPECT_EQ(SaveOne(later, "third"), "0004");
}

TEST(PictureStore, KeepsItsNewestAndNeverAnotherFile) {
    TTempFolder temp;
    const std::string folder = temp.Path();
    WriteWholeFile(folder + "/Img0150.png", "theirs");
    WriteWholeFile(folder + "/Img9000.png", "also theirs");
    TPictureStore store(folder);
    std::vector<std::string> numbers;
    for (int i = 0; i < TPictureStore::Keep + 5; ++i)
        numbers.push_back(SaveOne(store, "picture " + std::to_string(i)));
    EXPECT_EQ(numbers.back(), "0206"); // 0150 skipped
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(std::filesystem::exists(folder + "/Img" + numbers[i] + ".png")) << numbers[i];
    for (std::size_t i = 5; i < numbers.size(); ++i)
        EXPECT_TRUE(std::filesystem::exists(folder + "/Img" + numbers[i] + ".png")) << numbers[i];
    EXPECT_EQ(ReadWholeFile(folder + "/Img0150.png"), "theirs");
    EXPECT_EQ(ReadWholeFile(folder + "/Img9000.png"), "also theirs");
    EXPECT_EQ(Names(folder).size(), TPictureStore::Keep + 3u);
}

TEST(PictureStore, RollsOverAfter9999) {
    TTempFolder temp;
    WriteWholeFile(temp.File(TPictureStore::ListName), "9998\nnot a number\n9999\n");
    WriteWholeFile(temp.File("Img0001.png"), "old, not on the list");
    TPictureStore store(temp.Path());
    EXPECT_EQ(SaveOne(store, "x"), "0002");
    EXPECT_EQ(ReadWholeFile(temp.File(TPictureStore::ListName)), "9998\n9999\n0002\n");
}

TEST(PictureStore, AFolderThatCannotBeMadeSaysWhy) {
    TTempFolder temp;
    WriteWholeFile(temp.File("file"), "in the way");
    TPictureStore store(temp.File("file") + "/UpImages");
    std::string number, error;
    EXPECT_FALSE(store.Save("png", number, error));
    EXPECT_NE(error.find("no pictures folder"), std::string::npos) << error;
    EXPECT_EQ(number, "");
}

} // namespace
