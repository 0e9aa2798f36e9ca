#include "link/sibling_link.h"

#include <cstdio>
#include <stdexcept>

#include "common/log_files.h"
#include "link/mmfile_string_list.h"

namespace tobrel {

namespace {

constexpr const char* FromSenvik = "From Senvik";
// How long after a fallen count its INIT is expected.
constexpr std::chrono::seconds ClearAnnouncedWithin{10};

} // namespace

TSiblingLink::TSiblingLink(TMMFileStringList* list, TSiblingLinkTarget target)
    : FList(list), FTarget(std::move(target)) {}

void TSiblingLink::Memo(const std::string& text) {
    if (FTarget.OutputMemo)
        FTarget.OutputMemo(text);
}

void TSiblingLink::LookForBlock(bool dataWaiting) {
    if (FList == nullptr)
        return;
    const TMMFileStringList::TBlockLook look = FList->LookAgain();
    if (look == TMMFileStringList::blNew) {
        FMMF_Count = 0; // another file: another list
        FClearSeen = false;
    }
    if (look == TMMFileStringList::blNew || look == TMMFileStringList::blSame) {
        FNoBlockReported = false;
        return;
    }
    if (!dataWaiting || FNoBlockReported)
        return;
    FNoBlockReported = true;
    // A refused file has its reason in the error log already.
    if (look == TMMFileStringList::blMissing)
        WriteErrorLog("TMainForm.PopFromMMF", NoBlockText);
    Memo(look == TMMFileStringList::blMissing ? NoBlockText : RefusedBlockText);
}

void TSiblingLink::HandleMessage(const TLinkMessage& message) {
    switch (message.Msg) {
    case WM_LINK_SHOW:
        WMLinkShow();
        break;
    case WM_LINK_DATA:
        WMLinkData();
        break;
    case WM_LINK_CLOSE:
        WMLinkClose();
        break;
    case WM_LINK_AREACODE:
        WMLinkAreaCode(message.WParam);
        break;
    case WM_LINK_INIT:
        WMLinkInit();
        break;
    case WM_LINK_POPUP:
        WMLinkPopup(message.WParam, message.LParam);
        break;
    case WM_LINK_RELOAD:
        if (FTarget.Reload)
            FTarget.Reload();
        break;
    default: {
        char number[32];
        std::snprintf(number, sizeof number, "0x%llX",
                      static_cast<unsigned long long>(message.Msg));
        WriteErrorLog("TSiblingLink.HandleMessage",
                      std::string("ignored the unknown message ") + number);
        break;
    }
    }
}

void TSiblingLink::WMLinkShow() {
    try {
        Memo("Show");
        if (FTarget.ShowOptions)
            FTarget.ShowOptions();
        WriteInfoLog(FromSenvik, "Show");
    } catch (...) {
        // The sibling learns nothing of the outcome; nothing to report.
    }
}

void TSiblingLink::WMLinkData() {
    try {
        Memo("Received");
        WriteInfoLog(FromSenvik, "Data Received");
    } catch (...) {
    }
    if (FProcessing)
        return;
    FProcessing = true;
    try {
        LookForBlock(true);
        PopFromMMF();
    } catch (...) {
    }
    FProcessing = false;
}

void TSiblingLink::WMLinkClose() {
    try {
        Memo("Close");
        WriteInfoLog(FromSenvik, "Close");
    } catch (...) {
    }
    try {
        if (FTarget.CloseMain)
            FTarget.CloseMain();
    } catch (...) {
    }
}

void TSiblingLink::WMLinkAreaCode(std::uint64_t wParam) {
    if (wParam >= 1000)
        return; // not an area code: nothing changes, nothing is shown
    if (FTarget.CurrentAreaCode != nullptr)
        *FTarget.CurrentAreaCode = static_cast<int>(wParam);
    try {
        Memo("AreaCode: " + std::to_string(wParam));
        WriteInfoLog(FromSenvik, "AreaCode Received");
    } catch (...) {
    }
}

void TSiblingLink::WMLinkInit() {
    try {
        Memo("Init");
        WriteInfoLog(FromSenvik, "Fat Initialized");
    } catch (...) {
    }
    try {
        LookForBlock(false);
        if (FList != nullptr)
            FList->Init();
        // The clear this message announces may have been seen already, by a
        // data message that found the count fallen and read the new list from
        // its start: reading from the start once more would take its lines
        // twice.
        // A writer that cleared without an INIT (a sibling restarted on its
        // old file) leaves the mark behind: it holds for a few seconds only.
        const bool announced =
            FClearSeen && std::chrono::steady_clock::now() - FClearSeenAt < ClearAnnouncedWithin;
        FClearSeen = false;
        if (!announced)
            FMMF_Count = 0;
    } catch (...) {
    }
}

void TSiblingLink::WMLinkPopup(std::uint64_t wParam, std::uint64_t lParam) {
    try {
        if (FTarget.AddMemoLine)
            FTarget.AddMemoLine("Popup Conditions Received");
    } catch (...) {
    }
    try {
        if (FTarget.SenvikCondition != nullptr) {
            TConditionSet& set = *FTarget.SenvikCondition;
            const std::uint64_t flags = lParam & 0xFFFF;
            set.Keiho = (flags & PopupKeihoBit) != 0;
            set.MagEnabled = (flags & PopupMagEnabledBit) != 0;
            set.ShindoEnabled = (flags & PopupShindoEnabledBit) != 0;
            set.Mag = static_cast<int>(wParam & 0xFFFF);
            set.Shindo = static_cast<int>((wParam >> 16) & 0xFFFF);
        }
        if (FTarget.UseSenvikCondition && FTarget.UseSenvikCondition() &&
            FTarget.SetSenvikPopupCondition)
            FTarget.SetSenvikPopupCondition();
    } catch (...) {
    }
}

void TSiblingLink::PopFromMMF() {
    if (FList == nullptr || !FList->Enabled())
        return;
    try {
        if (FTarget.Queue == nullptr)
            throw std::runtime_error("there is no intake queue yet");
        if (FList->Count() < FMMF_Count) {
            FMMF_Count = 0;
            FClearSeen = true;
            FClearSeenAt = std::chrono::steady_clock::now();
        }
        for (;;) {
            // The count is read again on every pass: strings the sibling adds
            // meanwhile are read in the same loop.
            if (FMMF_Count >= FList->Count())
                break;
            std::string line = FList->GetString(FMMF_Count);
            ++FMMF_Count; // used up even when the string is empty or fails below
            if (!line.empty())
                FTarget.Queue->Push(std::move(line));
        }
    } catch (const std::exception& e) {
        WriteErrorLog("TMainForm.PopFromMMF", e.what());
    }
}

} // namespace tobrel
