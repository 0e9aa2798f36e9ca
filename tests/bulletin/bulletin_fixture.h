#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletin/bulletin_options.h"
#include "bulletin/composer.h"
#include "bulletin/field_list.h"
#include "bulletin/send_conditions.h"
#include "bulletin/tweet_poster.h"
#include "common/date_time.h"
#include "common/program_folder.h"
#include "temp_folder.h"

namespace tobrel::test {

// The program folder in a fresh temporary folder (so the error log lands
// there) and a clock that stands where the test puts it.
class TBulletinTest : public ::testing::Test {
protected:
    const std::string& Folder() const { return FFolder.Path(); }
    TClock Clock() const {
        return [this] { return FNow; };
    }
    void SetNow(TDateTime now) { FNow = now; }
    std::string ErrorLog() const { return FFolder.ErrorLog(); }

    // A moment long after the sample records.
    TDateTime FNow = EncodeDateTime(2026, 12, 13, 9, 30, 15);

private:
    TProgramFolder FFolder;
};

// Keeps the bulletins the composer hands on.
class TBulletinRecorder : public TTweetPoster {
  public:
    std::string PostTweet(const std::string&) override { return {}; }
    std::string PostTweet(const std::string&, const std::string&) override { return {}; }
    void PostBulletin(const TBulletin& bulletin) override { Posted.push_back(bulletin); }
    std::vector<TBulletin> Posted;
};

// A composer with the default options and no send condition, handing its
// bulletins to a recorder and its examples to FShown.
class TRecordingComposerTest : public TBulletinTest {
protected:
    void SetUp() override {
        TBulletinTest::SetUp();
        FComposer.SetPoster(&FPoster);
        FComposer.SetClock(Clock());
        FComposer.SetProgramFolder(Folder());
        FComposer.SetExampleDisplay([this](const std::string& text) { FShown.push_back(text); });
    }
    // Where the picture of that number lies in the program folder.
    std::string Image(const char* number) const {
        return Folder() + "/UpImages/Img" + number + ".png";
    }

    TBulletinOptions FOptions;
    TSendConditions FConditions;
    TBulletinRecorder FPoster;
    TBulletinComposer FComposer{FOptions, FConditions};
    std::vector<std::string> FShown;
};

inline std::vector<std::string> Entries(const TFieldList& list) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < list.Count(); ++i)
        entries.push_back(list.EntryAt(i));
    return entries;
}

inline int CountOccurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos;
         pos = text.find(part, pos + part.size()))
        ++count;
    return count;
}

} // namespace tobrel::test
