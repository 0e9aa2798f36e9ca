#pragma once

#include <map>
#include <string>

#include "bulletin/bulletin_options.h"
#include "bulletin/info_records.h"
#include "bulletin/later_records.h"
#include "common/date_time.h"

namespace tobrel {

// What the send rules say of an earthquake or tsunami information record.
enum class TInfoDecision {
    Post,
    Skip,
    // A correction or a cancellation that the rules would not post by itself:
    // it goes out only when the quake's earlier information of its type did.
    IfOriginalPosted,
};

// The send rules of the "地震情報" page, applied before a record is composed:
// - earthquake information from the chosen maximum intensity up. A report
//   without an intensity of its own (震源に関する情報, a distant quake) goes
//   by the highest intensity an earlier report of the quake gave, and out
//   when none did;
// - every tsunami warning and advisory and their lifting; a forecast without
//   any warning (津波予報) only when "津波予報も投稿する" is ticked;
// - a cancellation, and a correction the rules would not post, only when the
//   original went out (decided by the posting policy, which knows).
// - tsunami observations when a station's highest wave, or the coast's
//   estimate from offshore, reaches the chosen height or JMA marks it 重要;
//   the tide times and expected arrivals only when ticked;
// - long-period ground motion from the chosen largest class up;
// - the Nankai Trough information always.
// The switches ("地震情報を投稿する" and the like) are the composer's.
class TInfoSendRules {
public:
    explicit TInfoSendRules(TClock clock = JapanClock()) : FClock(std::move(clock)) {}
    void SetClock(TClock clock) { FClock = std::move(clock); }

    // Notes the record's intensity for later reports of the quake, then decides.
    TInfoDecision CheckQuakeInfo(const TQuakeInfoRecord& record, const TBulletinOptions& options);
    TInfoDecision CheckTsunamiInfo(const TTsunamiInfoRecord& record,
                                   const TBulletinOptions& options) const;

    static TInfoDecision CheckTsunamiObs(const TTsunamiObsRecord& record,
                                         const TBulletinOptions& options);
    static TInfoDecision CheckLongPeriod(const TLongPeriodRecord& record,
                                         const TBulletinOptions& options);
    static TInfoDecision CheckNankai(const TNankaiRecord& record);

private:
    struct TSeen {
        int Rank = 0;
        TDateTime At = 0;
    };
    void Forget();

    TClock FClock;
    // The highest intensity reported per quake (its class and event id),
    // forgotten a day after its last report.
    std::map<std::string, TSeen> FHighest;
};

} // namespace tobrel
