#pragma once

#include <functional>
#include <map>
#include <string>

#include "common/date_time.h"
#include "posting/destination.h"
#include "posting/posting_settings.h"
#include "posting/quake_report.h"

namespace tobrel {

// Whether a bulletin goes out, and why not.
struct TPolicyDecision {
    bool Post = true;
    std::string Reason; // for a skip: "変化なし", "1日の投稿上限 (20)"
};

// The posting policy: which reports of a quake are worth posting
// (SignificantOnly), how many bulletins a day go out (DailyLimit), and which
// post a later report of a quake replies to (ReplyChain). It remembers, per
// quake, the last posted report and, per destination, the last successful
// post; a quake is forgotten 30 minutes after its last record. Settings that
// are all off post every bulletin, as a standalone post.
class TPostingPolicy {
public:
    // Called after each counted bulletin: PostedDate and PostedCount changed.
    using TCountChanged = std::function<void()>;

    TPostingPolicy(TPostingSettings& settings, TClock clock = SystemClock());

    void SetCountChanged(TCountChanged countChanged) { FCountChanged = std::move(countChanged); }

    // Decides once for a bulletin of this report, and notes the record's time.
    TPolicyDecision Decide(const TQuakeReport& report);
    // The bulletin reached its first destination: it becomes the quake's last
    // posted report and counts once for today.
    void BulletinPosted(const TQuakeReport& report);
    // A bulletin without a readable report (it still counts).
    void UnknownBulletinPosted();

    // The post a new post of the quake replies to on that destination; empty
    // without ReplyChain or when no earlier post of the quake is known.
    TReplyTarget ReplyTarget(const std::string& destination, const std::string& quake);
    // A post of the quake succeeded on that destination.
    void PostSucceeded(const std::string& destination, const std::string& quake,
                       const TPostRef& post);

    // Today's count of bulletins (0 when PostedDate is another day).
    int TodayCount() const;

private:
    struct TQuakeMemory {
        TDateTime LastRecord = 0;
        bool Posted = false;
        TQuakeReport LastPosted;
        int HighestIntensity = 0; // strong motion, tenths
        std::string PostedDay;    // yyyymmdd of the last posted report
        std::map<std::string, TReplyTarget> Chains; // per destination
    };

    std::string Today() const;
    void Forget();
    bool Significant(const TQuakeReport& report, const TQuakeMemory* memory) const;
    void Count();

    TPostingSettings& FSettings;
    TClock FClock;
    TCountChanged FCountChanged;
    std::map<std::string, TQuakeMemory> FQuakes;
};

} // namespace tobrel
