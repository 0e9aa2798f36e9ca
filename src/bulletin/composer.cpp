/*
 * Turns each received record into a post. Every Process method runs inside Guarded, so any
 * exception is logged and the record is dropped. Each method first checks the option switch and
 * the record kind, then builds a field list from the record and applies the send rules. It then
 * composes text, cuttable pieces, a picture and a picture description from the option templates.
 * Hand sends the result to the example display, the log page or Deliver. Examples run through the
 * same steps. The quake-information path copies FInfoRules for an example, and on a real record it
 * updates the rules' memory, which persists across calls.
 */
#include "bulletin/composer.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "bulletin/eew_forecasts.h"
#include "bulletin/eew_list.h"
#include "bulletin/item_names.h"
#include "bulletin/kmm_list.h"
#include "bulletin/long_period_list.h"
#include "bulletin/nankai_list.h"
#include "bulletin/quake_info_list.h"
#include "bulletin/record.h"
#include "bulletin/temp_log.h"
#include "bulletin/tsunami_info_list.h"
#include "bulletin/tsunami_obs_list.h"
#include "common/log_files.h"
#include "common/program_folder.h"
#include "common/text_encoding.h"

namespace tobrel {

namespace {

// The label on every error-log line written by this file except the three "known kind" messages.
constexpr const char* PostLabel = "TOptionsForm.PostTweet";

// Runs one record's handling; any failure is logged and the record given up.
template <typename Step>
void Guarded(Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        // A failure stops only the current record; the caller never sees the exception.
        WriteErrorLog(PostLabel, e.what());
    } catch (...) {
        WriteErrorLog(PostLabel, "unknown error");
    }
}

// Whether the record is of one of the kinds a processing step reads; if not,
// one error-log line says so and the step reads nothing of it.
bool OfKind(const TRecord& record, std::initializer_list<TRecordKind> kinds) {
    // Checks kinds one after another; with no match it writes one log line and returns false.
    for (const TRecordKind wanted : kinds)
        if (record.Kind == wanted)
            return true;
    WriteErrorLog(PostLabel, "'" + ShownRecordType(record.Line) +
                                 "' is not a record type of this kind; the line is skipped");
    return false;
}

// The entry without its first and its last character ("[M]" gives M); the
// last character is taken whole, never half of it.
std::string LiteralText(const std::string& entry) {
    // Empty and one-character entries give an empty text.
    if (entry.size() < 2)
        return {};
    std::size_t end = entry.size() - 1;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on the lead byte of the
    // last character. Example: "[M" followed by a 3-byte character stops at index 2 and gives "M".
    // The end > 1 bound keeps the length from going negative.
    while (end > 1 && (static_cast<unsigned char>(entry[end]) & 0xC0) == 0x80)
        --end;
    return entry.substr(1, end - 1);
}

// A template in pieces: an area list a piece of its own, and with forecasts
// 対象地域の予想震度 a piece of them; the text is tidied.
TComposedTweet
ComposeInPieces(const std::string& prefix, const TTemplate& entries, const TFieldList& list,
                const std::shared_ptr<const std::vector<TAreaForecastEntry>>& forecasts) {
    TComposedTweet tweet;
    AppendFixed(tweet.Pieces, prefix);
    // The image item fills ImageFile only, bracketed entries are literal text, the forecast item
    // becomes a forecast piece, a listed item becomes its own cuttable piece, and anything else is
    // fixed text.
    for (const std::string& entry : entries) {
        if (entry == ImageItemName) {
            tweet.ImageFile = list.Value(ImageItemName);
        } else if (!entry.empty() && entry[0] == '[') {
            AppendFixed(tweet.Pieces, LiteralText(entry));
        } else if (forecasts && entry == AccountForecastsItem) {
            tweet.Pieces.push_back({{}, nullptr, forecasts});
        } else if (std::shared_ptr<const TAreaList> areas = list.List(entry)) {
            // A list with no areas adds no piece at all, not even an empty one.
            if (areas->Count() > 0)
                tweet.Pieces.push_back({{}, std::move(areas)});
        } else {
            AppendFixed(tweet.Pieces, list.Value(entry));
        }
    }
    // Text is rebuilt from the pieces so the two always agree.
    tweet.Text = WholeText(tweet.Pieces);
    return tweet;
}

} // namespace

std::vector<std::pair<std::string, std::string>> WordedFields(const TFieldList& list) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const std::string& name = list.NameAt(i);
        // Skips the tool type, the picture and the separator names, keeping only worded fields in
        // list order.
        if (name == "ToolType" || name == ImageItemName || name == HalfSpaceName ||
            name == FullSpaceName || name == CommaName || name == LineBreakName)
            continue;
        fields.emplace_back(name, list.ValueAt(i));
    }
    return fields;
}

TComposedTweet ComposeTemplate(const std::string& prefix, const TTemplate& entries,
                               const TFieldList& list) {
    // The prefix opens the text. No pieces are made, so this text cannot be cut at an area.
    TComposedTweet tweet{prefix, {}};
    for (const std::string& entry : entries) {
        if (entry == ImageItemName)
            tweet.ImageFile = list.Value(ImageItemName);
        else if (!entry.empty() && entry[0] == '[')
            tweet.Text += LiteralText(entry);
        else
            tweet.Text += list.Value(entry);
    }
    return tweet;
}

TComposedTweet ComposeEewPieces(const std::string& prefix, const TTemplate& entries,
                                const TFieldList& list,
                                const std::vector<TAreaForecastEntry>& forecasts) {
    // Copies the forecasts into a shared vector that the pieces hold.
    return ComposeInPieces(prefix, entries, list,
                           std::make_shared<const std::vector<TAreaForecastEntry>>(forecasts));
}

TComposedTweet ComposePieces(const std::string& prefix, const TTemplate& entries,
                             const TFieldList& list) {
    return ComposeInPieces(prefix, entries, list, nullptr);
}

TDescription ComposeDescription(const std::string& prefix, const TTemplate& entries,
                                const TFieldList& list) {
    TDescription description;
    // Empty prefixes, literals and values add no entry, so the description never holds empty
    // parts.
    if (!prefix.empty())
        description.push_back(prefix);
    for (const std::string& entry : entries) {
        if (entry == ImageItemName)
            continue;
        if (!entry.empty() && entry[0] == '[') {
            if (std::string literal = LiteralText(entry); !literal.empty())
                description.push_back(std::move(literal));
        } else if (std::string value = list.Value(entry); !value.empty()) {
            // A value keeps its area list (null when it has none) so a destination can cut it to
            // fit.
            description.push_back({std::move(value), list.List(entry)});
        }
    }
    return description;
}

std::string ShownTweet(const TComposedTweet& tweet) {
    // The image path follows the text even when it is empty; the description line appears only
    // when a description exists.
    std::string shown = tweet.Text + "\r\n" + tweet.ImageFile;
    if (!tweet.Description.empty())
        shown += "\r\n画像の説明：" + DescriptionText(tweet.Description);
    return shown;
}

int EewKind(const std::string& toolType) {
    long long kind = 0;
    // Text that is not a number, or a number outside 0 to 3, counts as 0, which has no prefix.
    if (!TryStrToInt(toolType, kind) || kind < 0 || kind > 3)
        return 0;
    return static_cast<int>(kind);
}

std::string EewKindPrefix(int kind) {
    switch (kind) {
    case 1:
        return "【訓練】";
    case 2:
        return "【テスト】";
    case 3:
        return "【キャンセル】";
    default:
        return {};
    }
}

TBulletinComposer::TBulletinComposer(TBulletinOptions& options, TSendConditions& conditions)
    : FOptions(options), FConditions(conditions), FClock(JapanClock()), FPrefList(MakePrefList()),
      FInfoRules(FClock) {}

const TProgramFolders& TBulletinComposer::Folders() const {
    // Folders set on the composer take the place of the program's own.
    return FFolders ? *FFolders : ProgramFolders();
}

void TBulletinComposer::PostTweet(const TRecordRef& record, TSteadyTime received) {
    ProcessEew(record, received, false);
}

void TBulletinComposer::PostKMMTweet(const TRecordRef& record, TSteadyTime received) {
    ProcessKmm(record, received, false);
}

void TBulletinComposer::ShowEewExample(const std::string& line) {
    // Examples use a record made from the line and the current boot-clock time.
    ProcessEew(LineRecord(line), TBootClock::now(), true);
}

void TBulletinComposer::ShowKmmExample(const std::string& line) {
    ProcessKmm(LineRecord(line), TBootClock::now(), true);
}

void TBulletinComposer::PostQuakeInfo(const TRecordRef& record, TSteadyTime received) {
    ProcessQuakeInfo(record, received, false);
}

void TBulletinComposer::PostTsunamiInfo(const TRecordRef& record, TSteadyTime received) {
    ProcessTsunamiInfo(record, received, false);
}

void TBulletinComposer::ShowQuakeInfoExample(const std::string& line) {
    ProcessQuakeInfo(LineRecord(line), TBootClock::now(), true);
}

void TBulletinComposer::ShowTsunamiInfoExample(const std::string& line) {
    ProcessTsunamiInfo(LineRecord(line), TBootClock::now(), true);
}

void TBulletinComposer::PostLaterInfo(const TRecordRef& record, TSteadyTime received) {
    ProcessLaterInfo(record, received, false);
}

void TBulletinComposer::ShowLaterInfoExample(const std::string& line) {
    ProcessLaterInfo(LineRecord(line), TBootClock::now(), true);
}

TRecordRef TBulletinComposer::LineRecord(const std::string& line) {
    // An unreadable line still yields a record that carries the line, so the kind check can report
    // it.
    if (TRecordRef record = ReadSharedRecord(line))
        return record;
    auto none = std::make_shared<TRecord>();
    none->Line = line;
    return none;
}

void TBulletinComposer::Deliver(const TComposedTweet& tweet, const TRecordRef& source,
                                TSteadyTime received) {
    // Empty text posts nothing. A missing poster throws, and Guarded logs it.
    if (tweet.Text.empty())
        return;
    if (FPoster == nullptr)
        throw std::runtime_error("no Twitter client");
    TBulletin bulletin{tweet.Text, tweet.ImageFile, source, received};
    bulletin.Pieces = tweet.Pieces;
    bulletin.OnlyIfOriginalPosted = tweet.OnlyIfOriginalPosted;
    bulletin.Description = tweet.Description;
    bulletin.Fields = tweet.Fields;
    FPoster->PostBulletin(bulletin);
}

void TBulletinComposer::ProcessEew(const TRecordRef& source, TSteadyTime received, bool example) {
    Guarded([&] {
        // With the switch off, the record is dropped silently.
        if (!FOptions.CheckBox5 || !OfKind(*source, {TRecordKind::rkEew}))
            return;
        // Forecast problems are logged only for real records, never for examples.
        if (!example) {
            // The areas' forecasts: what cannot be read is left out, once said.
            for (const std::string& problem : source->AreaForecastProblems)
                WriteErrorLog(PostLabel, problem);
        }
        const TProgramFolders& folders = Folders();
        TFieldList list;
        MakeList(*source, list,
                 TEewListInputs{FOptions.CurrentAreaCode, FOptions.GoogleMapsURL,
                                folders.DataFolder(), FClock});

        // A cancellation of a quake already posted, or on its way out, goes
        // out whatever the conditions say, where the quake went: it carries
        // no values to test, and a warning must not stand uncorrected.
        const bool exempt =
            !example && FConditions.CheckBox6() && FConditionsExempt && FConditionsExempt(*source);
        // With conditions off, every record passes. The trace is written only when CheckBox7 is
        // on.
        if (FConditions.CheckBox6() && !exempt) {
            TTempLogWriter tempLog;
            if (FOptions.CheckBox7) {
                tempLog = [&](const std::string& text) {
                    OutputTempLog(text, folders.UseLogFolder(), FLogClock);
                };
                tempLog("SList: " + list.Text());
            }
            if (!FConditions.CheckSendCondition(list, tempLog))
                return;
        }

        const int kind = EewKind(list.Value("ToolType"));
        TComposedTweet tweet;
        // Tool type 3 makes the text the cancellation mark alone, with no picture.
        if (kind == 3) {
            tweet = {EewKindPrefix(kind), {}};
        } else if (source->Head.Cancellation) {
            // A drill's or a test's cancellation: its mark, then the cancellation's.
            tweet = {EewKindPrefix(kind) + EewKindPrefix(3), {}};
        } else if (std::find(FOptions.EewTemplate.begin(), FOptions.EewTemplate.end(),
                             AccountForecastsItem) != FOptions.EewTemplate.end()) {
            tweet = ComposeEewPieces(
                EewKindPrefix(kind), FOptions.EewTemplate, list,
                source->AreaForecasts.value_or(std::vector<TAreaForecastEntry>()));
            // Only the shown text changes; the pieces still hold every area's forecasts.
            if (example) // as an account of 福島県 gets it
                tweet.Text = WholeText(WithAccountText(tweet.Pieces, [](const auto& forecasts) {
                    return ChosenForecasts(forecasts, [](int code) {
                        return std::find(std::begin(SampleAccountAreas),
                                         std::end(SampleAccountAreas),
                                         code) != std::end(SampleAccountAreas);
                    });
                }));
            if (!tweet.ImageFile.empty())
                tweet.Description =
                    ComposeDescription(EewKindPrefix(kind), FOptions.EewDescriptionTemplate, list);
        } else {
            tweet = ComposeTemplate(EewKindPrefix(kind), FOptions.EewTemplate, list);
            if (!tweet.ImageFile.empty())
                tweet.Description =
                    ComposeDescription(EewKindPrefix(kind), FOptions.EewDescriptionTemplate, list);
        }
        // An exempt post goes out only where its original was posted.
        tweet.OnlyIfOriginalPosted = exempt;
        // Worded fields are set in every branch here, including cancellations.
        tweet.Fields = WordedFields(list);
        Hand(tweet, source, received, example, false);
    });
}

void TBulletinComposer::ProcessKmm(const TRecordRef& source, TSteadyTime received, bool example) {
    Guarded([&] {
        if (!FOptions.CheckBox1 || !OfKind(*source, {TRecordKind::rkStrongMotion}))
            return;
        TFieldList list;
        MakeKMMList(*source, list, FPrefList, Folders().DataFolder(), FClock);
        TComposedTweet tweet = ComposeTemplate({}, FOptions.KmmTemplate, list);
        if (!tweet.ImageFile.empty())
            tweet.Description = ComposeDescription({}, FOptions.KmmDescriptionTemplate, list);
        tweet.Fields = WordedFields(list);
        // CheckBox4 sends the strong-motion text to the log page instead of posting it.
        Hand(tweet, source, received, example, FOptions.CheckBox4);
    });
}

bool TBulletinComposer::Decided(TInfoDecision decision, TComposedTweet& tweet) {
    // Skip drops the post; the other posting decision marks it to go only where the original went.
    tweet.OnlyIfOriginalPosted = decision == TInfoDecision::IfOriginalPosted;
    return decision != TInfoDecision::Skip;
}

void TBulletinComposer::ProcessQuakeInfo(const TRecordRef& source, TSteadyTime received,
                                         bool example) {
    Guarded([&] {
        if (!FOptions.QuakeInfoEnabled || !OfKind(*source, {TRecordKind::rkQuakeInfo}))
            return;
        const TQuakeInfoRecord& record = *source->QuakeInfo();
        // An example leaves the rules' memory of quakes as it was.
        TInfoSendRules exampleRules = FInfoRules;
        TInfoSendRules& rules = example ? exampleRules : FInfoRules;
        const TInfoDecision decision = rules.CheckQuakeInfo(record, FOptions);
        const std::string prefix = InfoPrefix(record.Status, record.InfoType);
        TFieldList list;
        MakeQuakeInfoList(record, list,
                          TInfoListInputs{FOptions.GoogleMapsURL, Folders().DataFolder(), FClock});
        // Cancellations get a fixed text instead of the template.
        TComposedTweet tweet = ComposeInfo(
            prefix, record.InfoType == TInfoType::Cancellation, QuakeInfoKindName(record.Kind),
            FOptions.QuakeInfoTemplate, &FOptions.QuakeInfoDescriptionTemplate, list);
        if (Decided(decision, tweet))
            Hand(tweet, source, received, example, false);
    });
}

void TBulletinComposer::ProcessTsunamiInfo(const TRecordRef& source, TSteadyTime received,
                                           bool example) {
    Guarded([&] {
        if (!FOptions.TsunamiInfoEnabled || !OfKind(*source, {TRecordKind::rkTsunamiInfo}))
            return;
        const TTsunamiInfoRecord& record = *source->TsunamiInfo();
        // A cancellation may not know what it cancels; anything else must.
        if (record.Kind == 0 && record.InfoType != TInfoType::Cancellation) {
            WriteErrorLog("TOptionsForm.PostTsunamiInfo",
                          "a tsunami record without a known kind (field 2) is not posted");
            return;
        }
        const TInfoDecision decision = FInfoRules.CheckTsunamiInfo(record, FOptions);
        const std::string prefix = InfoPrefix(record.Status, record.InfoType);
        TFieldList list;
        MakeTsunamiInfoList(record, list,
                            TInfoListInputs{FOptions.GoogleMapsURL, Folders().DataFolder(), FClock});
        // A cancellation may not say what it cancels.
        const std::string cancelled =
            "津波情報" +
            (record.Kind == 0 ? std::string() : "（" + TsunamiInfoKindName(record.Kind) + "）");
        TComposedTweet tweet = ComposeInfo(
            prefix, record.InfoType == TInfoType::Cancellation, cancelled,
            FOptions.TsunamiInfoTemplate, &FOptions.TsunamiInfoDescriptionTemplate, list);
        if (Decided(decision, tweet))
            Hand(tweet, source, received, example, false);
    });
}

TComposedTweet TBulletinComposer::ComposeInfo(const std::string& prefix, bool cancellation,
                                              const std::string& cancelled, const TTemplate& text,
                                              const TTemplate* description,
                                              const TFieldList& list) {
    TComposedTweet tweet;
    if (cancellation) {
        // Example: an empty prefix with "津波情報" gives "先に発表した津波情報を取り消します。", with no picture and no
        // description.
        AppendFixed(tweet.Pieces, prefix + "先に発表した" + cancelled + "を取り消します。");
        tweet.Text = WholeText(tweet.Pieces);
    } else {
        tweet = ComposePieces(prefix, text, list);
        if (!tweet.ImageFile.empty() && description != nullptr)
            tweet.Description = ComposeDescription(prefix, *description, list);
    }
    // Fields are filled even for a cancellation, from the list built before composing.
    tweet.Fields = WordedFields(list);
    return tweet;
}

void TBulletinComposer::ProcessLaterInfo(const TRecordRef& source, TSteadyTime received,
                                         bool example) {
    Guarded([&] {
        // This method has no overall switch. Tsunami observations and long-period motion check
        // their own switches, and Nankai records have none.
        if (!OfKind(*source,
                    {TRecordKind::rkTsunamiObs, TRecordKind::rkLongPeriod, TRecordKind::rkNankai}))
            return;
        const TRecordKind kind = source->Kind;
        const TInfoListInputs inputs{FOptions.GoogleMapsURL, Folders().DataFolder(), FClock};
        TFieldList list;
        TInfoDecision decision = TInfoDecision::Skip;
        TComposedTweet tweet;
        if (kind == TRecordKind::rkTsunamiObs) {
            if (!FOptions.TsunamiObsEnabled)
                return;
            const TTsunamiObsRecord& record = *source->TsunamiObs();
            if (record.Kind == 0) {
                WriteErrorLog("TOptionsForm.PostTsunamiObs",
                              "a tsunami observation without a known kind (field 2) is not posted");
                return;
            }
            // These checks are static and read no rules' memory.
            decision = TInfoSendRules::CheckTsunamiObs(record, FOptions);
            MakeTsunamiObsList(record, list, inputs);
            tweet = ComposeInfo(InfoPrefix(record.Status, record.InfoType),
                                record.InfoType == TInfoType::Cancellation,
                                TsunamiObsKindName(record.Kind), FOptions.TsunamiObsTemplate,
                                &FOptions.TsunamiObsDescriptionTemplate, list);
        } else if (kind == TRecordKind::rkLongPeriod) {
            if (!FOptions.LongPeriodEnabled)
                return;
            const TLongPeriodRecord& record = *source->LongPeriod();
            decision = TInfoSendRules::CheckLongPeriod(record, FOptions);
            MakeLongPeriodList(record, list, inputs);
            tweet = ComposeInfo(InfoPrefix(record.Status, record.InfoType),
                                record.InfoType == TInfoType::Cancellation, LongPeriodKindName,
                                FOptions.LongPeriodTemplate,
                                &FOptions.LongPeriodDescriptionTemplate, list);
        } else {
            const TNankaiRecord& record = *source->Nankai();
            if (record.Kind == 0) {
                WriteErrorLog("TOptionsForm.PostNankai",
                              "a Nankai Trough record without a known kind (field 2) is not posted");
                return;
            }
            decision = TInfoSendRules::CheckNankai(record);
            MakeNankaiList(record, list, inputs);
            // A cancellation carries no keyword: it names the kind alone.
            tweet = ComposeInfo(InfoPrefix(record.Status, record.InfoType),
                                record.InfoType == TInfoType::Cancellation,
                                NankaiKindName(record.Kind, record.Keyword),
                                FOptions.NankaiTemplate, nullptr, list);
        }
        if (Decided(decision, tweet))
            Hand(tweet, source, received, example, false);
    });
}

void TBulletinComposer::Hand(const TComposedTweet& tweet, const TRecordRef& source,
                             TSteadyTime received, bool example, bool logOnly) {
    // The example dialog and the log page show the text, the picture that
    // would go with it and its description.
    const std::string shown = ShownTweet(tweet);
    // Examples and log-only texts go to their display when one is set and are never posted; with
    // no display set, they are dropped.
    if (example) {
        if (FExampleDisplay)
            FExampleDisplay(shown);
        return;
    }
    if (logOnly) {
        if (FLogPage)
            FLogPage(shown);
        return;
    }
    Deliver(tweet, source, received);
}

} // namespace tobrel
