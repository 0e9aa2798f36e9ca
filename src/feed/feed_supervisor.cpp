#include "feed/feed_supervisor.h"

#include "feed/feed_status.h"

namespace tobrel {

void TFeedSupervisor::SetWanted(bool wanted) {
    FWanted = wanted;
    FBackoff = TReconnectBackoff();
    if (FPhase == spWaiting || FPhase == spAnotherFeed || FPhase == spSettingsIncomplete)
        FPhase = spOff;
}

void TFeedSupervisor::Started(long long nowMs) {
    FPhase = spRunning;
    FBackoff.Connected(nowMs);
}

int TFeedSupervisor::StartFailed(long long nowMs) {
    if (!FWanted) {
        FPhase = spOff;
        return -1;
    }
    FPhase = spWaiting;
    return FBackoff.NextDelaySeconds(nowMs) * 1000;
}

TFeedSupervisor::TExit TFeedSupervisor::Exited(long long nowMs, int exitCode, int signal) {
    TExit exit;
    const std::string how = signal != 0 ? "シグナル " + std::to_string(signal) + " で"
                                        : "終了コード " + std::to_string(exitCode) + " で";
    exit.LogLine = "受信: tobrel-feed が" + how + "終わりました";
    if (FPhase == spStopping || !FWanted) {
        FPhase = spOff;
        return exit;
    }
    if (signal == 0 && exitCode == FeedExitAnotherFeed) {
        FPhase = spAnotherFeed;
        exit.AnotherFeed = true;
        exit.LogLine = "受信: 別の tobrel-feed が動いています。Tobrel からは起動しません";
        return exit;
    }
    if (signal == 0 && exitCode == FeedExitIncompleteSettings) {
        FPhase = spSettingsIncomplete;
        exit.LogLine = "受信: Feed.ini の設定では tobrel-feed が受信を始められません。"
                       "「受信」ページで直して「保存」すると起動します";
        return exit;
    }
    FPhase = spWaiting;
    const int seconds = FBackoff.NextDelaySeconds(nowMs);
    exit.RestartInMs = seconds * 1000;
    exit.LogLine += "。" + std::to_string(seconds) + " 秒後に起動し直します";
    return exit;
}

} // namespace tobrel
