#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "bulletin/bulletin_options.h"
#include "bulletin/description.h"
#include "bulletin/eew_forecasts.h"
#include "bulletin/field_list.h"
#include "bulletin/info_send_rules.h"
#include "bulletin/intake_queue.h"
#include "bulletin/send_conditions.h"
#include "bulletin/tweet_poster.h"
#include "common/date_time.h"
#include "common/program_folder.h"

namespace tobrel {

// The sample records the example-output buttons feed through the composition.
inline constexpr const char* SampleEewRecord =
    "0,20140413181612,7,1,20140413181702,20140413224802,20140413224902,福島県沖,289,"
    "37.30N 141.20E,5.1,60,1.8,3,80.5,153.2,0,123456789,正常,0001,98";
// The same with the areas' forecasts (fields 22 and 23), as the EEW page's
// example output takes it: its 対象地域の予想震度 is worded for an account of
// 福島県 (SampleAccountAreas).
inline constexpr const char* SampleEewExampleRecord =
    "0,20140413181612,7,1,20140413181702,20140413224802,20140413224902,福島県沖,289,"
    "37.30N 141.20E,5.1,60,1.8,3,80.5,153.2,0,123456789,正常,0001,98,,"
    "3:251/*3:250/*2:220221/*1:252";
inline constexpr int SampleAccountAreas[] = {250, 251, 252};
inline constexpr const char* SampleKmmRecord =
    "5,20140417210548,1,2.5,7,220325210154250083300003220325,0001";
// A 震源・震度に関する情報 and a 津波注意報 of the Noto Peninsula earthquake of
// 1 January 2024, shaped after what was published (not the telegrams themselves).
inline constexpr const char* SampleQuakeInfoRecord =
    "6,3,0,0,20240101161010,1,20240101161800,20240101161000,石川県能登地方,390,"
    "37.50N 137.30E,10,7.6,7,7:390/6-:371/5+:370372375380381391400/"
    "5-:401420430/4:200211220221222240241242243250252,"
    "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。,0001,,"
    "この地震について、緊急地震速報を発表しています。";
inline constexpr const char* SampleTsunamiInfoRecord =
    "7,3,0,0,20240101161010,20240101162200,,,"
    "山形県;20240101163000;1m/新潟県上中下越;到達;1m/佐渡;20240101163000;1m/"
    "福井県;20240101164000;1m/兵庫県北部;20240101171000;1m,"
    "北海道日本海沿岸南部;;/青森県日本海沿岸;;/秋田県;;,,"
    "海の中や海岸付近は危険です。,20240101161000,石川県能登地方,7.6,0002";

// Samples of what JMA tells once the warnings are out: 津波観測に関する情報 and
// 長周期地震動に関する観測情報 shaped after those of 11 March 2011 and 21
// November 2020 (not the telegrams themselves), and the 南海トラフ地震臨時情報
// of 8 August 2024 as it was published.
inline constexpr const char* SampleTsunamiObsRecord =
    "71,2,0,0,20110311144640,2,20110311150100,1,"
    "釜石;岩手県;20110311144600;引き;20110311145800;3.2m;上昇中;重要/"
    "宮古;岩手県;20110311144800;引き;;観測中;;/石巻市鮎川;宮城県;20110311144600;引き;;観測中;;/"
    "小名浜;福島県;識別不能;;20110311145700;微弱;;,,,20110311144600,三陸沖,7.9,0005";
inline constexpr const char* SampleLongPeriodRecord =
    "61,3,0,0,20201121133000,1,20201121134100,20201121133000,宮城県沖,287,38.30N 141.80E,50,"
    "6.5,5-,2,3:220/2:222/1:221213,0006";
inline constexpr const char* SampleNankaiRecord =
    "8,1,0,0,20240808191500,,20240808191500,巨大地震注意,南海トラフ地震臨時情報（巨大地震注意）,"
    "本日１６時４３分頃に日向灘を震源とするマグニチュード７．１の地震が発生しました。"
    "南海トラフ地震の想定震源域では、大規模地震の発生可能性が平常時に比べて相対的に高まっていると"
    "考えられます。今後の政府や自治体などからの呼びかけ等に応じた防災対応をとってください。,"
    "今後、南海トラフ地震関連解説情報で地殻活動の状況等をお知らせします。";

// A composed tweet: its text, the image file to attach (empty: none), the
// picture's description (empty without a picture) and the worded fields it
// was composed from (see WordedFields). Earthquake and tsunami information
// also keeps its pieces (see TBulletin).
struct TComposedTweet {
    TComposedTweet() = default;
    TComposedTweet(std::string text, std::string imageFile)
        : Text(std::move(text)), ImageFile(std::move(imageFile)) {}

    std::string Text;
    std::string ImageFile;
    TTextPieces Pieces;
    bool OnlyIfOriginalPosted = false;
    TDescription Description{};
    std::vector<std::pair<std::string, std::string>> Fields;
};

// The items of a field list as the template editors name them, in list
// order: without the separators, the record's kind ("ToolType") and the
// picture's file ("メイン画像URL"), which say nothing of the report.
std::vector<std::pair<std::string, std::string>> WordedFields(const TFieldList& list);

// Fills a template from a field list, starting from prefix: literals add their
// text, item names their value, the "メイン画像URL" entry names the image.
// An early warning's template with 対象地域の予想震度 is composed in pieces,
// that item a piece of its own that each account fills (fitted_text.h);
// forecasts are the line's field 23.
TComposedTweet ComposeTemplate(const std::string& prefix, const TTemplate& entries,
                               const TFieldList& list);
// An early warning's template in pieces, 対象地域の予想震度 a piece of the
// forecasts that each account words for its areas; the text, tidied, is
// the one without it.
TComposedTweet ComposeEewPieces(const std::string& prefix, const TTemplate& entries,
                                const TFieldList& list,
                                const std::vector<TAreaForecastEntry>& forecasts);
// The same in pieces, an area list as a piece of its own; the text is tidied
// (fitted_text.h).
TComposedTweet ComposePieces(const std::string& prefix, const TTemplate& entries,
                             const TFieldList& list);

// Fills a description template the same way, each entry's text a piece of
// its own (the prefix the first one); entries that give nothing, and the
// "メイン画像URL" entry, leave no piece.
TDescription ComposeDescription(const std::string& prefix, const TTemplate& entries,
                                const TFieldList& list);

// What the example dialog and the log page show of a composed tweet: the
// text, the picture on a line of its own, and the description after
// "画像の説明：" on the next line when there is one.
std::string ShownTweet(const TComposedTweet& tweet);

// The EEW kind of a ToolType value (0 for anything but 1, 2 and 3) and the
// text a tweet of that kind starts with.
int EewKind(const std::string& toolType);
std::string EewKindPrefix(int kind);

// Shows a text to the user and returns when the user has closed it (the
// example dialog), or adds a text to the log page as it is.
using TTextSink = std::function<void(const std::string& text)>;

// Turns record lines into tweets: builds the field list, applies the switches
// and the send conditions, composes the template and posts the text. Failures
// are logged as "TOptionsForm.PostTweet"; a failed record is given up.
class TBulletinComposer : public TRecordProcessor {
public:
    TBulletinComposer(TBulletinOptions& options, TSendConditions& conditions);

    // The Twitter client; null while there is none (records are then given up
    // with an error-log line).
    void SetPoster(TTweetPoster* poster) { FPoster = poster; }
    // The time in Japan by default: 現在日時, 現在時間 and the seconds until
    // the waves arrive stand beside JMA's times.
    void SetClock(TClock clock) {
        FClock = clock;
        FInfoRules.SetClock(std::move(clock));
    }
    // The stamps of Temp.log: the machine's local time by default, as the
    // other logs'.
    void SetLogClock(TClock clock) { FLogClock = std::move(clock); }
    // Where the pictures and Temp.log lie; unset: the process-wide folders.
    void SetFolders(const TProgramFolders& folders) { FFolders = folders; }
    // Portable use in folder: pictures and Temp.log both there.
    void SetProgramFolder(const std::string& folder) {
        FFolders = TProgramFolders::Portable(folder);
    }
    // The log page, for strong-motion tweets in log-only mode.
    void SetLogPage(TTextSink sink) { FLogPage = std::move(sink); }
    // The example dialog, shown modally.
    void SetExampleDisplay(TTextSink sink) { FExampleDisplay = std::move(sink); }
    // Whether a record goes out without the send conditions, only
    // where its quake went (the cancellation of a quake posted, or on its
    // way out).
    void SetConditionsExempt(std::function<bool(const TRecord& record)> exempt) {
        FConditionsExempt = std::move(exempt);
    }

    // Records from the intake queue: posted (or logged) for real. The time
    // the line reached the program goes with the bulletin.
    void PostTweet(const TRecordRef& record, TSteadyTime received) override;
    void PostKMMTweet(const TRecordRef& record, TSteadyTime received) override;
    void PostQuakeInfo(const TRecordRef& record, TSteadyTime received) override;
    void PostTsunamiInfo(const TRecordRef& record, TSteadyTime received) override;
    void PostLaterInfo(const TRecordRef& record, TSteadyTime received) override;
    // The same for a line read here, one that arrived then or just now.
    void PostTweet(const std::string& line, TSteadyTime received) {
        PostTweet(LineRecord(line), received);
    }
    void PostKMMTweet(const std::string& line, TSteadyTime received) {
        PostKMMTweet(LineRecord(line), received);
    }
    void PostQuakeInfo(const std::string& line, TSteadyTime received) {
        PostQuakeInfo(LineRecord(line), received);
    }
    void PostTsunamiInfo(const std::string& line, TSteadyTime received) {
        PostTsunamiInfo(LineRecord(line), received);
    }
    void PostLaterInfo(const std::string& line, TSteadyTime received) {
        PostLaterInfo(LineRecord(line), received);
    }
    void PostTweet(const std::string& line) { PostTweet(line, TBootClock::now()); }
    void PostKMMTweet(const std::string& line) {
        PostKMMTweet(line, TBootClock::now());
    }
    void PostQuakeInfo(const std::string& line) {
        PostQuakeInfo(line, TBootClock::now());
    }
    void PostTsunamiInfo(const std::string& line) {
        PostTsunamiInfo(line, TBootClock::now());
    }
    void PostLaterInfo(const std::string& line) { PostLaterInfo(line, TBootClock::now()); }

    // The example-output buttons: the record goes the way of a received one but
    // its text and image path are shown instead of posted. The example mode
    // belongs to this call only; records dispatched while the dialog is open
    // are posted as usual.
    void ShowEewExample(const std::string& line = SampleEewExampleRecord);
    void ShowKmmExample(const std::string& line = SampleKmmRecord);
    void ShowQuakeInfoExample(const std::string& line = SampleQuakeInfoRecord);
    void ShowTsunamiInfoExample(const std::string& line = SampleTsunamiInfoRecord);
    // Tsunami observations, long-period ground motion, the Nankai Trough:
    // each by the type of its line.
    void ShowLaterInfoExample(const std::string& line);

    const TFieldList& PrefList() const { return FPrefList; }

private:
    // The record of a line given here rather than by the intake; one of no
    // known type is a record of no kind, which every step skips.
    static TRecordRef LineRecord(const std::string& line);
    void ProcessEew(const TRecordRef& source, TSteadyTime received, bool example);
    void ProcessKmm(const TRecordRef& source, TSteadyTime received, bool example);
    // Earthquake and tsunami information.
    void ProcessQuakeInfo(const TRecordRef& source, TSteadyTime received, bool example);
    void ProcessTsunamiInfo(const TRecordRef& source, TSteadyTime received, bool example);
    // Types 71, 61 and 8.
    void ProcessLaterInfo(const TRecordRef& source, TSteadyTime received, bool example);
    // The post of information: a cancellation's words, or the template and
    // the picture's description filled from the list, after prefix.
    static TComposedTweet ComposeInfo(const std::string& prefix, bool cancellation,
                                      const std::string& cancelled, const TTemplate& text,
                                      const TTemplate* description, const TFieldList& list);
    // The send rules' decision applied to a composed tweet: false to stop.
    static bool Decided(TInfoDecision decision, TComposedTweet& tweet);
    // Shows the tweet as an example, writes it to the log page only, or posts it.
    void Hand(const TComposedTweet& tweet, const TRecordRef& source, TSteadyTime received,
              bool example, bool logOnly);
    void Deliver(const TComposedTweet& tweet, const TRecordRef& source, TSteadyTime received);
    const TProgramFolders& Folders() const;

    TBulletinOptions& FOptions;
    TSendConditions& FConditions;
    TTweetPoster* FPoster = nullptr;
    TClock FClock;
    TClock FLogClock = SystemClock();
    std::optional<TProgramFolders> FFolders;
    TTextSink FLogPage;
    TTextSink FExampleDisplay;
    std::function<bool(const TRecord& record)> FConditionsExempt;
    TFieldList FPrefList;
    TInfoSendRules FInfoRules;
};

} // namespace tobrel
