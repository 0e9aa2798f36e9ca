#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletin/field_list.h"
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
