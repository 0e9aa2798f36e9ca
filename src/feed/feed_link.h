#pragma once

#include <functional>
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
    // Adds the line and sends DATA; a full block is cleared first (with INIT).
    // False when the line could not be added.
    bool Deliver(const std::string& line);

    const std::string& SocketPath() const { return FSocketPath; }
    // Whether Tobrel's socket was there at the last look.
    bool HasSocket() const { return FHaveSocket; }

  private:
    void Send(std::uint64_t message, std::uint64_t wParam, const char* name);
    bool SocketIdentity(dev_t& device, ino_t& inode) const;

    TMMFileStringList& FList;
    std::string FSocketPath;
    int FAreaCode;
    TLog FLog;
    TLinkSender FSender;
    bool FHaveSocket = false;
    dev_t FDevice = 0;
    ino_t FInode = 0;
};

} // namespace tobrel
