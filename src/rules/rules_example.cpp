/*
 * Replays record lines through a composer whose poster only collects bulletins, and for each
 * bulletin decides, account by account, whether it would be posted and with what text. Each
 * account keeps a TTaken of the quake keys and sources it passed, which becomes the context
 * RuleRefusal judges by. The order of lines therefore matters: a later report of a quake an
 * account took can pass rules its own facts would fail.
 */
#include "rules/rules_example.h"

#include <map>
#include <set>

#include "bulletin/composer.h"
#include "bulletin/tweet_poster.h"
#include "rules/report_facts.h"
#include "rules/rule_check.h"

namespace tobrel {

namespace {

// Takes the bulletins the composer hands on instead of posting them.
class TCollector : public TTweetPoster {
public:
    std::string PostTweet(const std::string& text) override {
        PostBulletin({text, {}, {}});
        return {};
    }
    std::string PostTweet(const std::string& text, const std::string& fileName) override {
        PostBulletin({text, fileName, {}});
        return {};
    }
    void PostBulletin(const TBulletin& bulletin) override { Bulletins.push_back(bulletin); }

    std::vector<TBulletin> Bulletins;
};

// Fields are numbered from 1; a number out of range gives a shared empty string, so a missing
// field reads as "".
const std::string& Field(const std::vector<std::string>& fields, std::size_t n) {
    static const std::string none;
    return n >= 1 && n <= fields.size() ? fields[n - 1] : none;
}

// The quake a line belongs to, and which of its sources it is.
struct TQuakeOf {
    std::string Quake;
    // 0 early warnings, 1 strong motion, 2 earthquake, 3 tsunami information,
    // 4 tsunami observations, 5 long-period ground motion, 6 the Nankai Trough
    int Source = 0;
};

bool IsInformation(const std::string& type) {
    return type == "6" || type == "7" || type == "71" || type == "61" || type == "8";
}

// Strong motion is keyed by field 2, information by fields 5 and 3, an early warning by field 2
// and its class.
TQuakeOf QuakeOf(const std::vector<std::string>& fields) {
    const std::string& type = Field(fields, 1);
    if (type == "5")
        return {"kmm " + Field(fields, 2), 1};
    if (IsInformation(type)) {
        const int source = type == "6"    ? 2
                           : type == "7"  ? 3
                           : type == "71" ? 4
                           : type == "61" ? 5
                                          : 6;
        return {Field(fields, 5) + " " + Field(fields, 3), source};
    }
    // An early warning's class: real, drill (1) or test (2).
    const std::string status = type == "1" || type == "2" ? type : "0";
    return {Field(fields, 2) + " " + status, 0};
}

std::string FirstLine(const std::string& text) {
    const std::size_t end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

// Information is labelled by its text's first line; otherwise a cancellation has a fixed label,
// and other reports give their number from field 3, with "（最終）" when field 4 is not "0".
std::string Label(const std::vector<std::string>& fields, const TReportFacts& facts,
                  const std::string& text) {
    const std::string caption = PostKindInfo(facts.Kind).Caption;
    const std::string& type = Field(fields, 1);
    if (IsInformation(type))
        return FirstLine(text);
    if (facts.Cancellation)
        return "緊急地震速報 キャンセル";
    if (type == "5")
        return caption + " 第" + Field(fields, 3) + "報";
    return caption + " 第" + Field(fields, 3) + "報" + (Field(fields, 4) == "0" ? "" : "（最終）");
}

// What each account took so far, by quake and source.
struct TTaken {
    std::map<std::string, std::set<int>> Sources;
};

} // namespace

std::vector<TExamplePost> RulesExample(const std::vector<std::string>& lines,
                                       const TBulletinOptions& options,
                                       const TSendConditions& conditions,
                                       const std::vector<TExampleAccount>& accounts,
                                       TClock clock) {
    TBulletinOptions exampleOptions = options;
    exampleOptions.CheckBox7 = false; // no Temp.log
    exampleOptions.CheckBox4 = false; // strong motion posted, not logged
    TSendConditions exampleConditions = conditions;
    TCollector collector;
    TBulletinComposer composer(exampleOptions, exampleConditions);
    composer.SetClock(clock);
    composer.SetPoster(&collector);
    // One record of taken quakes per account, indexed as accounts are.
    std::vector<TTaken> taken(accounts.size());
    std::vector<TExamplePost> posts;
    for (const std::string& line : lines) {
        // Cleared for each line, so only the bulletins of this line's record are judged.
        collector.Bulletins.clear();
        const TRecordRef record = ReadSharedRecord(line);
        if (!record) {
            composer.PostTweet(line); // says in the error log what it is not
            continue;
        }
        // The record goes to the composer before its facts are read; a record without facts is
        // still composed but adds no post.
        HandRecord(record, TBootClock::now(), composer);
        const std::vector<std::string>& fields = record->Fields;
        const std::optional<TReportFacts> facts = ReadReportFacts(*record);
        if (!facts)
            continue;
        const TQuakeOf quake = QuakeOf(fields);
        for (const TBulletin& bulletin : collector.Bulletins) {
            TExamplePost post{Label(fields, *facts, bulletin.Text), bulletin.Text, {}, {}};
            for (std::size_t i = 0; i < accounts.size(); ++i) {
                const auto found = taken[i].Sources.find(quake.Quake);
                const bool quakeTaken = found != taken[i].Sources.end();
                const bool sourceTaken = quakeTaken && found->second.contains(quake.Source);
                std::string refusal = RuleRefusal(accounts[i].Rules, *facts,
                                                  {quakeTaken, sourceTaken});
                // A bulletin posted only after its original is refused unless the account took the
                // same source of this quake before.
                if (refusal.empty() && bulletin.OnlyIfOriginalPosted && !sourceTaken)
                    refusal = "元の情報を投稿していません";
                // Recorded only when the bulletin passes, and inside the bulletin loop, so a later
                // bulletin from the same line sees this one as taken.
                if (refusal.empty())
                    taken[i].Sources[quake.Quake].insert(quake.Source);
                post.Refusals.push_back(std::move(refusal));
                // With account text, the pieces are rewritten to the forecasts of the account's
                // chosen areas and joined whole; otherwise the composer's text is used as it is.
                post.Texts.push_back(
                    HasAccountText(bulletin.Pieces)
                        ? WholeText(AccountPieces(accounts[i].Rules, bulletin.Pieces))
                        : bulletin.Text);
            }
            posts.push_back(std::move(post));
        }
    }
    return posts;
}

} // namespace tobrel
