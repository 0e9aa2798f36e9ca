// Cost of the common helpers on their real inputs: a token secret through the
// scrambler, a settings line through the code-page conversion, and the intake
// tick that takes one record line per call.
#include <benchmark/benchmark.h>

#include "bulletin/intake_queue.h"
#include "common/scrambling.h"
#include "common/text_encoding.h"

namespace {

using namespace tobrel;

// The secret is range(0) copies of 'k'. Each iteration encrypts and then decrypts it, and the byte
// count uses the plaintext length, so the 50 and 32767 runs report comparable per-byte rates.
void BM_EncryptDecryptSecret(benchmark::State& state) {
    const std::string secret(static_cast<std::size_t>(state.range(0)), 'k');
    for (auto _ : state) {
        std::string stored = Encrypt(secret);
        benchmark::DoNotOptimize(Decrypt(stored));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncryptDecryptSecret)->Arg(50)->Arg(32767);

void BM_Cp932RoundTrip(benchmark::State& state) {
    // Whole groups are appended until the line reaches 1024 bytes, so it usually ends a little
    // past that.
    std::string line = "Body=";
    while (line.size() < 1024)
        line += "[[緊急地震速報]],現在時間,[現在],<改行>,報番号,最終報,<全角空白>,";
    // The CP932 form is made once, untimed. Each iteration converts it to UTF-8 and back, and
    // throughput is counted on the CP932 size.
    const std::string sjis = Utf8ToCp932(line);
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8ToCp932(Cp932ToUtf8(sjis)));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(sjis.size()));
}
BENCHMARK(BM_Cp932RoundTrip);

// Every handler bumps the same counter, so the tick's work cannot be optimised away whichever
// handler it dispatches to.
class TCountingProcessor : public TRecordProcessor {
public:
    void PostTweet(const TRecordRef&, TSteadyTime) override { ++Count; }
    void PostKMMTweet(const TRecordRef&, TSteadyTime) override { ++Count; }
    void PostQuakeInfo(const TRecordRef&, TSteadyTime) override { ++Count; }
    void PostTsunamiInfo(const TRecordRef&, TSteadyTime) override { ++Count; }
    void PostLaterInfo(const TRecordRef&, TSteadyTime) override { ++Count; }
    long long Count = 0;
};

void BM_IntakeTick(benchmark::State& state) {
    TIntakeQueue queue;
    TCountingProcessor processor;
    const std::string line = "0,20140413181612,7,1,20140413181702,20140413224802,20140413224902,"
                             "福島県沖,289,37.30N 141.20E,5.1,60,1.8,3,80.5,153.2,0,123456789,"
                             "正常,0001,98";
    const auto timer = [](bool) {};
    for (auto _ : state) {
        // One line is pushed and then one tick runs, so each tick finds exactly one line waiting;
        // the timer callback ignores its flag.
        queue.Push(line);
        Timer1Timer(queue, &processor, timer);
    }
    benchmark::DoNotOptimize(processor.Count);
}
BENCHMARK(BM_IntakeTick);

} // namespace

BENCHMARK_MAIN();
