/*
 * Writes report lines into the shared block and tells Tobrel's socket about them. Begin clears the
 * block, remembers the socket file's identity and, when the socket is there, sends INIT and
 * AREACODE. WatchSocket calls Begin again when that identity changes. Deliver calls WatchSocket,
 * adds the line (clearing a full block through ClearFullBlock) and sends DATA. FUnheard counts
 * lines added while no socket was there; the next Begin that finds one logs the count and resets
 * it.
 */
#include "feed/feed_link.h"

#include <sys/stat.h>

#include <thread>

#include "link/link_protocol.h"
#include "link/mmf_layout.h"

namespace tobrel {

TFeedLink::TFeedLink(TMMFileStringList& list, std::string socketPath, int areaCode, TLog log)
    : FList(list), FSocketPath(std::move(socketPath)), FAreaCode(areaCode), FLog(std::move(log)) {}

bool TFeedLink::SocketIdentity(TIdentity& identity) const {
    struct stat info {};
    // lstat keeps a symlink from counting, and the file must be a socket.
    if (FSocketPath.empty() || ::lstat(FSocketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    identity.Device = info.st_dev;
    identity.Inode = info.st_ino;
    // The change time in nanoseconds sets a socket bound later apart even when it reuses the
    // inode.
    identity.ChangedNs = info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec;
    return true;
}

void TFeedLink::Send(std::uint64_t message, std::uint64_t wParam, const char* name) {
    std::string error;
    // A failed send is only logged; the caller goes on.
    if (!FSender.Send(FSocketPath, TLinkMessage{message, wParam, 0}, error, 1000))
        FLog("Link", std::string(name) + " not sent: " + error);
}

void TFeedLink::Begin() {
    FHaveSocket = SocketIdentity(FIdentity);
    // The block is cleared even without a socket, so lines from before this Begin are gone either
    // way.
    FList.Clear();
    if (!FHaveSocket) {
        FLog("Link", "Tobrel's socket " + FSocketPath + " is not there yet; waiting for it");
        return;
    }
    Send(WM_LINK_INIT, 0, "INIT");
    Send(WM_LINK_AREACODE, static_cast<std::uint64_t>(FAreaCode), "AREACODE");
    FLog("Link", "block cleared, INIT and AREACODE " + std::to_string(FAreaCode) + " sent");
    if (FUnheard > 0)
        FLog("Link", std::to_string(FUnheard) +
                         (FUnheard == 1 ? " report line that came" : " report lines that came") +
                         " while Tobrel was not running: not posted (a Tobrel started late posts "
                         "no old reports)");
    // Reached only when the socket is there; an absent socket keeps the count for the next Begin.
    FUnheard = 0;
}

bool TFeedLink::WatchSocket() {
    TIdentity identity;
    const bool present = SocketIdentity(identity);
    if (!present) {
        if (FHaveSocket)
            FLog("Link", "Tobrel's socket is gone");
        FHaveSocket = false;
        return false;
    }
    // Unchanged identity means nothing to do; a socket that was absent and now appears counts as
    // bound anew.
    if (FHaveSocket && identity == FIdentity)
        return false;
    FLog("Link", "Tobrel's socket was bound anew");
    Begin();
    return true;
}

bool TFeedLink::Deliver(const std::string& line) {
    // A Tobrel started since the last look reads no old lines with this one.
    WatchSocket();
    int before = FList.Count();
    // A block with MMFMaxStrings lines is full before the Add is tried.
    if (before >= MMFMaxStrings) {
        ClearFullBlock();
        before = 0;
    }
    FList.Add(line);
    // If the count did not grow, the block had no room for this line; one retry follows on an
    // emptied block. If an empty block still cannot take it, the line is too large and is refused.
    if (FList.Count() == before && before > 0) {
        // No room left for this line: start the list again.
        ClearFullBlock();
        before = 0;
        FList.Add(line);
    }
    if (FList.Count() == before) {
        FLog("Link", "the line does not fit into the block: " + line.substr(0, 80));
        return false;
    }
    // DATA is still sent while no socket is there, and its failure is logged.
    if (!FHaveSocket)
        ++FUnheard;
    Send(WM_LINK_DATA, 0, "DATA");
    FLastData = std::chrono::steady_clock::now();
    return true;
}

void TFeedLink::ClearFullBlock() {
    // The wait applies only while a socket is there and a DATA has gone out. For example, with the
    // last DATA at t and a 500 ms grace, a full block at t + 200 ms sleeps this thread 300 ms.
    if (FHaveSocket && FLastData) {
        const auto due = *FLastData + FWrapGrace;
        const auto now = std::chrono::steady_clock::now();
        if (now < due) {
            FLog("Link", "the block is full; the next line waits " +
                             std::to_string(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()) +
                             " ms so that Tobrel reads the last ones first");
            std::this_thread::sleep_until(due);
        }
    }
    FList.Clear();
    Send(WM_LINK_INIT, 0, "INIT");
}

} // namespace tobrel
