#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

#include "link/link_socket.h"
#include "link/mmfile_string_list.h"

namespace tobrel {

// The feed's side of the sibling link: the block (as its writer) and the
// messages to Tobrel's socket.
class TFeedLink {
  public:
    using TLog = std::function<void(const std::string& label, const std::string& text)>;

    TFeedLink(TMMFileStringList& list, std::string socketPath, int areaCode, TLog log);

    // Clears the block, sends INIT and AREACODE, and remembers which socket
    // Tobrel has bound now.
    void Begin();
    // Begins again when Tobrel's socket has been bound anew since (a Tobrel
    // started late then reads no old reports). True when it did.
    bool WatchSocket();
    // Adds the line and sends DATA; a full block is cleared first (with INIT),
    // and so is the block when Tobrel's socket was bound anew (WatchSocket).
    // False when the line could not be added. A full block is cleared no
    // sooner than WrapGrace after the last DATA: Tobrel reads the lines a
    // DATA announces only when it handles it, and a clear before that would
    // overwrite them unread (a burst of reports comes faster than that).
    bool Deliver(const std::string& line);
    // 500 ms; tests shorten it.
    void SetWrapGrace(std::chrono::milliseconds grace) { FWrapGrace = grace; }

    const std::string& SocketPath() const { return FSocketPath; }
    // Whether Tobrel's socket was there at the last look.
    bool HasSocket() const { return FHaveSocket; }

  private:
    void Send(std::uint64_t message, std::uint64_t wParam, const char* name);
    // The bound socket file: device, inode and the time it was made (an inode
    // number may come back for the next socket).
    struct TIdentity {
        dev_t Device = 0;
        ino_t Inode = 0;
        long long ChangedNs = 0;
        bool operator==(const TIdentity&) const = default;
    };
    bool SocketIdentity(TIdentity& identity) const;
    // Clears the block for the next line, once Tobrel has had its time to
    // read the last ones.
    void ClearFullBlock();

    TMMFileStringList& FList;
    std::string FSocketPath;
    int FAreaCode;
    TLog FLog;
    TLinkSender FSender;
    bool FHaveSocket = false;
    TIdentity FIdentity;
    std::chrono::milliseconds FWrapGrace{500};
    std::optional<std::chrono::steady_clock::time_point> FLastData;
    // Lines delivered while Tobrel's socket was not there: Tobrel never
    // hears of them, and its start clears them away.
    int FUnheard = 0;
};

} // namespace tobrel
