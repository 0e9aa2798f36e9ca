#pragma once

#include <optional>
#include <string>
#include <vector>

#include "feed/feed_settings.h"

namespace tobrel {

class TIniFile;

// What the "受信" page sets in Feed.ini: the roads, the user's place and,
// when one was typed, a new API key. Everything else in the file (the URLs,
// the CA file, the classifications, keys the program does not know) stays.
struct TFeedSetup {
    std::vector<TFeedSettings::TSource> Sources; // in order of preference; empty: none
    std::string Latitude;                        // as typed; empty: not given
    std::string Longitude;                       // as typed; empty: not given
    int AreaCode = -1;                           // -1: not chosen
    std::string NewApiKey;                       // empty: keep the stored one
};

// The set-up as Feed.ini holds it now (the key never leaves the file).
TFeedSetup ReadFeedSetup(const TIniFile& ini);
// True when Feed.ini holds an API key.
bool HasStoredApiKey(const TIniFile& ini);

// Why the set-up cannot be stored, in Japanese for the page; empty when it
// can. hasStoredKey: Feed.ini already holds an API key.
std::string FeedSetupProblem(const TFeedSetup& setup, bool hasStoredKey);

// Writes the set-up into ini (the key scrambled as --store-api-key stores
// it) and the file to disk: the roads as [Feed] Sources, and the first of
// them an older feed can run (dmdata or wolfx) as [Feed] Source, which is
// removed when there is none such, atomically with mode 0600. Throws
// std::invalid_argument when FeedSetupProblem has one, and std::exception
// with a readable message when the file cannot be written.
void StoreFeedSetup(TIniFile& ini, const TFeedSetup& setup);

} // namespace tobrel
