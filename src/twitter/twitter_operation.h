#pragma once

#include <string>

#include "twitter/twitter_bot.h"
#include "twitter/x_wire.h"

namespace tobrel {

// One running operation: keeps a second one out, and sends the operation's
// report once it has ended and the client is free again.
class TTwitterBot::TOperation {
public:
    TOperation(TTwitterBot& bot, const char* name) : FBot(bot), FName(name) {
        if (FBot.FBusy) {
            FBot.Report(std::string("Error: ") + FName, xwire::BusyMessage);
            return;
        }
        FBot.FBusy = true;
        FStarted = true;
    }
    ~TOperation() {
        if (!FStarted)
            return;
        FBot.FBusy = false;
        if (FHasReport)
            FBot.Report(FText1, FText2);
    }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

    bool Started() const { return FStarted; }
    void Succeed() { SetReport("Info: ", "OK"); }
    void Fail(const std::string& message) { SetReport("Error: ", message); }

private:
    void SetReport(const char* kind, const std::string& text2) {
        FText1 = kind + FName;
        FText2 = text2;
        FHasReport = true;
    }

    TTwitterBot& FBot;
    std::string FName;
    bool FStarted = false;
    bool FHasReport = false;
    std::string FText1;
    std::string FText2;
};

} // namespace tobrel
