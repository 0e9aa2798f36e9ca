// libFuzzer target: arbitrary bytes as EEW, strong-motion, earthquake and
// tsunami information, tsunami observation, long-period and Nankai Trough
// record lines, through the reading of their type, the field lists, the areas'
// forecasts, the send conditions and rules, the composition, the cutting of
// area lists and the length estimate. Built with clang when TOBREL_FUZZ is on (tests/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <string>

#include "bulletin/composer.h"
#include "bulletin/eew_forecasts.h"
#include "bulletin/eew_list.h"
#include "bulletin/info_records.h"
#include "bulletin/kmm_list.h"
#include "bulletin/later_records.h"
#include "bulletin/long_period_list.h"
#include "bulletin/nankai_list.h"
#include "bulletin/quake_info_list.h"
#include "bulletin/record_kind.h"
#include "bulletin/tsunami_info_list.h"
#include "bulletin/tsunami_obs_list.h"
#include "bulletin/tweet_length.h"
#include "common/comma_fields.h"
#include "fuzz_support.h"
#include "record_reading.h"

using namespace tobrel;

namespace {

TClock FixedClock() {
    return [] { return EncodeDateTime(2014, 4, 13, 22, 50, 11, 800); };
}

TTemplate TemplateFrom(const std::string& text) {
    TTemplate entries;
    std::string rest = text;
    std::string::size_type comma;
    while ((comma = rest.find(',')) != std::string::npos) {
        entries.push_back(rest.substr(0, comma));
        rest.erase(0, comma + 1);
    }
    entries.push_back(rest);
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    test::FuzzFolder(); // error-log lines go nowhere
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);

    // The type the line is read as, and its first field as a log line quotes it.
    TOBREL_FUZZ_CHECK((RecordKindOf(line) == TRecordKind::rkNone) == !RecordTypeNumber(line));
    TOBREL_FUZZ_CHECK(ReadRecord(line).has_value() == RecordTypeNumber(line).has_value());
    for (const char c : ShownRecordType(line))
        TOBREL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);

    TFieldList eew;
    MakeList(test::AnyRecord(line), eew,
             TEewListInputs{456, DefaultGoogleMapsURL, "/f", FixedClock()});
    TFieldList kmm;
    static const TFieldList prefList = MakePrefList();
    MakeKMMList(test::AnyRecord(line), kmm, prefList, "/f", FixedClock());

    TSendConditions conditions;
    conditions.CheckSendCondition(eew, [](const std::string&) {});

    // The areas' forecasts of field 23, and an account's text of them.
    std::vector<std::string> problems;
    const auto forecasts = AreaForecastsOfLine(SplitCommaFields(line), &problems);
    ChosenForecasts(forecasts.value_or(ReadAreaForecasts(line, &problems)),
                        [](int code) { return code % 2 == 0; });

    const TTemplate entries = TemplateFrom(line);
    ComposeTemplate("【訓練】", entries, eew);
    ComposeTemplate({}, entries, kmm);
    static const TFieldList countBase = MakeCountBase();
    EstimateTweetLength(entries, countBase);

    TBulletinOptions options;
    options.CheckBox1 = true;
    TBulletinComposer composer(options, conditions);
    composer.SetClock(FixedClock());
    composer.SetProgramFolder("/f");
    std::string shown;
    composer.SetExampleDisplay([&](const std::string& text) { shown = text; });
    composer.ShowEewExample(line);
    composer.ShowKmmExample(line);
    options.TsunamiForecastEnabled = true;
    composer.ShowQuakeInfoExample(line);
    composer.ShowTsunamiInfoExample(line);
    options.TideTimesEnabled = true;
    options.TsunamiObsMinTenths = 0;
    options.LongPeriodMinClass = 1;
    composer.ShowLaterInfoExample(line);

    const TInfoListInputs inputs{DefaultGoogleMapsURL, "/f", FixedClock()};
    TFieldList quake;
    MakeQuakeInfoList(ReadQuakeInfoRecord(line), quake, inputs);
    TFieldList tsunami;
    MakeTsunamiInfoList(ReadTsunamiInfoRecord(line), tsunami, inputs);
    TFieldList observation;
    MakeTsunamiObsList(ReadTsunamiObsRecord(line), observation, inputs);
    TFieldList longPeriod;
    MakeLongPeriodList(ReadLongPeriodRecord(line), longPeriod, inputs);
    TFieldList nankai;
    MakeNankaiList(ReadNankaiRecord(line), nankai, inputs);
    // Every cut of the composed lists, down to the shortest.
    for (const TFieldList* list : {&quake, &tsunami, &observation, &longPeriod, &nankai}) {
        const TComposedTweet tweet = ComposePieces("【訓練】", entries, *list);
        std::size_t calls = 0;
        FitText(tweet.Pieces, [&calls](const std::string&) { return ++calls > 400; });
    }
    return 0;
}
