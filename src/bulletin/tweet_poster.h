#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bulletin/fitted_text.h"
#include "bulletin/description.h"
#include "bulletin/intake_queue.h"
#include "bulletin/record.h"

namespace tobrel {

// A composed bulletin on its way out: the text, the picture (empty: none),
// the record it was composed from, when its line reached the program
// (nothing: now), the picture's description and the record's worded fields
// by the names of the template items. Earthquake and tsunami
// information also comes in pieces, so that each destination can cut its
// area lists to its length limit, and may go out only if the original did (a
// correction or a cancellation the send rules would not post by itself).
struct TBulletin {
    std::string Text;
    std::string ImageFile;
    TRecordRef Record;
    std::optional<TSteadyTime> Received{};
    TTextPieces Pieces{}; // empty: Text as it is
    bool OnlyIfOriginalPosted = false;
    TDescription Description{};
    std::vector<std::pair<std::string, std::string>> Fields{};
};

// Where composed tweets go. The Twitter client implements it; it reports
// outcomes and failures through its own message callback and returns the
// server's answer, which the composer does not use. The posting dispatcher
// takes whole bulletins instead, to apply the posting policy.
class TTweetPoster {
public:
    virtual ~TTweetPoster() = default;
    virtual std::string PostTweet(const std::string& text) = 0;
    virtual std::string PostTweet(const std::string& text, const std::string& fileName) = 0;
    virtual void PostBulletin(const TBulletin& bulletin) {
        if (bulletin.ImageFile.empty())
            PostTweet(bulletin.Text);
        else
            PostTweet(bulletin.Text, bulletin.ImageFile);
    }
};

} // namespace tobrel
