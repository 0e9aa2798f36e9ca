// One record from its line to the composed tweet text, the way the intake
// timer takes it: field list, template, hand-over to the poster (which here
// only keeps the text).
#include <benchmark/benchmark.h>

#include "bulletin/composer.h"
#include "bulletin/eew_list.h"
#include "bulletin/kmm_list.h"

namespace {

using namespace tobrel;

// Takes the composed tweet instead of sending it: both overloads keep only the latest text, the
// one with a file name also keeps that name, and each returns an empty string.
class TKeepingPoster : public TTweetPoster {
public:
    std::string PostTweet(const std::string& text) override {
        Last = text;
        return {};
    }
    std::string PostTweet(const std::string& text, const std::string& fileName) override {
        Last = text;
        Image = fileName;
        return {};
    }
    std::string Last, Image;
};

// Feeds one record line through the composer again and again, as the intake
// tick does, with the poster keeping the last tweet.
void PostRepeatedly(benchmark::State& state, TBulletinOptions& options,
                    TSendConditions& conditions, const std::string& line) {
    // The poster and composer are built once and reused, so every iteration after the first runs
    // against whatever state the composer kept from the one before, as it would on repeated intake
    // ticks.
    TKeepingPoster poster;
    TBulletinComposer composer(options, conditions);
    composer.SetPoster(&poster);
    composer.SetProgramFolder("/opt/tobrel");
    // A line starting with '5' goes to PostKMMTweet and any other line to PostTweet; the choice is
    // made once, before the timed loop.
    const bool strongMotion = line.front() == '5';
    for (auto _ : state) {
        if (strongMotion)
            composer.PostKMMTweet(line);
        else
            composer.PostTweet(line);
        // Touching the kept text stops the compiler from discarding the composing work.
        benchmark::DoNotOptimize(poster.Last.data());
    }
}

void EewRecordToTweet(benchmark::State& state) {
    TBulletinOptions options;
    TSendConditions conditions;
    PostRepeatedly(state, options, conditions, SampleEewRecord);
}
BENCHMARK(EewRecordToTweet);

// Differs from EewRecordToTweet only in the conditions object: these four calls run in this order
// before PostRepeatedly builds the composer from it.
void EewRecordToTweetWithConditions(benchmark::State& state) {
    TBulletinOptions options;
    TSendConditions conditions;
    conditions.SetCheckBox6(true);
    conditions.Senvik().MagEnabled = true;
    conditions.SelectConditionMode(true);
    conditions.SetSenvikPopupCondition();
    PostRepeatedly(state, options, conditions, SampleEewRecord);
}
BENCHMARK(EewRecordToTweetWithConditions);

void KmmRecordToTweet(benchmark::State& state) {
    TBulletinOptions options;
    // KmmRecordToTweet is the only case that sets CheckBox1, and the options object goes to the
    // composer with it already set.
    options.CheckBox1 = true;
    TSendConditions conditions;
    PostRepeatedly(state, options, conditions, SampleKmmRecord);
}
BENCHMARK(KmmRecordToTweet);

void EewFieldListOnly(benchmark::State& state) {
    const TEewListInputs inputs{350, DefaultGoogleMapsURL, "/opt/tobrel", SystemClock()};
    // The record is parsed once outside the loop, and a fresh field list is built each iteration,
    // so only MakeList is timed.
    const TRecord record = *ReadRecord(SampleEewRecord);
    for (auto _ : state) {
        TFieldList list;
        MakeList(record, list, inputs);
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(EewFieldListOnly);

void ComposeDefaultEewTemplate(benchmark::State& state) {
    // The field list is built once and reused, so each iteration times only ComposeTemplate on the
    // default EEW template, with an empty first argument.
    TFieldList list;
    MakeList(*ReadRecord(SampleEewRecord), list,
             TEewListInputs{350, DefaultGoogleMapsURL, "/opt/tobrel", SystemClock()});
    const TTemplate entries = DefaultEewTemplate();
    for (auto _ : state) {
        TComposedTweet tweet = ComposeTemplate({}, entries, list);
        benchmark::DoNotOptimize(tweet.Text.data());
    }
}
BENCHMARK(ComposeDefaultEewTemplate);

} // namespace

BENCHMARK_MAIN();
