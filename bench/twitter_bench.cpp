// Signing one request, and one signed form post to the local test service
// end to end (new TLS 1.2 connection, request, answer, close).
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "test_service.h"
#include "twitter/oauth_signer.h"
#include "twitter/twitter_bot.h"

namespace {

// Each iteration repeats SetStatus, CreateSignature and TokenHeader on one signer, so the measured
// time covers all three calls; DoNotOptimize keeps the header from being discarded.
void BM_CreateSignature(benchmark::State& state) {
    tobrel::TOAuthSigner signer("k7Fq2LmP9sXv4Rb8Tn1Wz", "Hs4jF6kMh1Da3Pu6Qt5Pz8Ap9Xg3Sl7Bl8Yr9Ch");
    signer.SetToken("1234567890-Ab9Cd8Ef7Gh6Ij5Kl4Mn3Op2Qr1St0Uv",
                    "Wx9Yz8Ab7Cd6Ef5Gh4Ij3Kl2Mn1Op0Qr9St8Uv7W");
    // The text signed on each iteration holds multibyte Japanese characters and a URL with '?',
    // '&' and '=' in its query.
    const std::string status =
        "[訓練]緊急地震速報(予報) 第3報 12:34:56発生 石川県能登地方 M5.4 深さ10km "
        "最大震度5弱程度 https://maps.google.com/maps?t=k&ll=37.5,137.2&q=LatLon&z=5";
    for (auto _ : state) {
        signer.SetStatus(status);
        const std::string signature =
            signer.CreateSignature(tobrel::hmPost, "https://api.twitter.com/1.1/statuses/update.json");
        benchmark::DoNotOptimize(signer.TokenHeader(signature));
    }
}
BENCHMARK(BM_CreateSignature);

// The test service runs locally for the whole benchmark. Failures are counted from messages whose
// first text starts with "Error: " and reported once, after the loop, so a failing post does not
// stop the timing.
void BM_FormPostRoundTrip(benchmark::State& state) {
    tobrel::test::TTestService service;
    int failures = 0;
    tobrel::TTwitterBot bot(service.Options().ConsumerKey, service.Options().ConsumerSecret,
                            [&failures](const std::string& text1, const std::string&) {
                                if (text1.starts_with("Error: "))
                                    ++failures;
                            });
    // Points the bot at the test service's host and its CA file, and signs with the service's own
    // access token.
    bot.SetService({service.Host(), service.Host(), service.CAFile()});
    bot.SetAccessToken(service.AccessToken(), service.AccessTokenSecret());
    for (auto _ : state)
        benchmark::DoNotOptimize(bot.PostTweet("ベンチマーク 第1報 12:34:56"));
    if (failures != 0)
        state.SkipWithError("a post failed");
}
// Real time in milliseconds, because each post mostly waits on the network, which CPU time would
// not count.
BENCHMARK(BM_FormPostRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
