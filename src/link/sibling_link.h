#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "bulletin/intake_queue.h"
#include "bulletin/send_conditions.h"
#include "link/link_protocol.h"

namespace tobrel {

class TMMFileStringList;

// What the sibling's messages act on. The tray window fills it once the
// options window and its objects exist; a piece left empty is skipped.
struct TSiblingLinkTarget {
    TIntakeQueue* Queue = nullptr;            // record lines go to its tail
    int* CurrentAreaCode = nullptr;           // the user's area code
    TConditionSet* SenvikCondition = nullptr; // the sibling's popup conditions
    std::function<bool()> UseSenvikCondition; // "Senvikのポップアップ条件を使用する" selected
    std::function<void()> SetSenvikPopupCondition;       // shows the sibling's set on the page
    std::function<void(const std::string&)> OutputMemo;  // time-stamped log-page line
    std::function<void(const std::string&)> AddMemoLine; // bare log-page line
    std::function<void()> ShowOptions; // show the options window, bring it to front
    std::function<void()> CloseMain;   // close the tray window: normal shutdown
    std::function<void()> Reload;      // take the settings file's accounts anew
};

// The tray window's side of the sibling link: the six message handlers and
// the reading of the shared list into the intake queue. Runs on the GUI
// thread only, one message at a time.
class TSiblingLink {
  public:
    // list may be null (no shared list); it is not owned.
    explicit TSiblingLink(TMMFileStringList* list, TSiblingLinkTarget target = {});

    void SetTarget(TSiblingLinkTarget target) { FTarget = std::move(target); }
    TSiblingLinkTarget& Target() { return FTarget; }

    // Dispatches one message by its number; numbers without a handler (such
    // as 0x442) change nothing and leave one error-log line.
    void HandleMessage(const TLinkMessage& message);

    void WMLinkShow();
    void WMLinkData();
    void WMLinkClose();
    void WMLinkAreaCode(std::uint64_t wParam);
    void WMLinkInit();
    // A 1 bit sets its flag and a 0 bit clears it: the sibling sends its
    // whole condition set every time.
    void WMLinkPopup(std::uint64_t wParam, std::uint64_t lParam);

    // Copies every string not read yet from the shared list into the queue.
    // A count below the reading position means the writer has cleared the
    // list (a restarted sibling on its old file, or a full list whose INIT is
    // still on its way): reading starts again at 0, and the next INIT, which
    // announces that same clear, leaves the position as it is. One clear is
    // one new start.
    void PopFromMMF();

    int MMF_Count() const { return FMMF_Count; }
    bool Processing() const { return FProcessing; }

  private:
    void Memo(const std::string& text);
    // Looks at the block's path again; a new block is read from its first
    // string. A data message without a usable block says so once, until a
    // block is open again.
    void LookForBlock(bool dataWaiting);

    TMMFileStringList* FList;
    TSiblingLinkTarget FTarget;
    int FMMF_Count = 0;
    bool FProcessing = false;
    bool FNoBlockReported = false;
    // A fallen count has started the list anew; its INIT is still to come.
    bool FClearSeen = false;
    std::chrono::steady_clock::time_point FClearSeenAt;
};

// The log-page and error-log line of a data message that finds no block.
inline constexpr const char* NoBlockText =
    "受信データを読めません: 兄弟プログラムの共有ブロックがありません";
// The same when a file is there that may not be read (the reason is in the error log).
inline constexpr const char* RefusedBlockText =
    "受信データを読めません: 兄弟プログラムの共有ブロックを使えません（エラーログを参照）";

// Points the target at the bulletin objects of the options window.
inline void BindSenvikConditions(TSiblingLinkTarget& target, TSendConditions& conditions) {
    target.SenvikCondition = &conditions.Senvik();
    target.UseSenvikCondition = [&conditions] { return conditions.RadioButton12(); };
    target.SetSenvikPopupCondition = [&conditions] { conditions.SetSenvikPopupCondition(); };
}

} // namespace tobrel
