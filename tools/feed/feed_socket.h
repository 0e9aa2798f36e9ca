#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tobrel {

// The WebSocket the feed reads a source through, kept behind this small
// interface so the program does not depend on how the connection is made.
class TFeedSocket {
  public:
    struct THandlers {
        std::function<void()> Connected;
        std::function<void(const std::string& text)> TextReceived;
        // closeCode: the server's close code (4409, ...); 0 when it sent none.
        std::function<void(const std::string& reason, int closeCode)> Disconnected;
        // The answer to Ping came (optional).
        std::function<void()> Pong;
    };

    virtual ~TFeedSocket() = default;
    virtual void SetHandlers(THandlers handlers) = 0;
    // Opens url (ws:// or wss://) offering the given subprotocols; caFile, when
    // not empty, holds the only trusted certificates.
    virtual void Open(const std::string& url, const std::vector<std::string>& protocols,
                      const std::string& caFile) = 0;
    virtual void SendText(const std::string& text) = 0;
    // Asks the server for a pong: a quiet connection shows it is alive.
    virtual void Ping() {}
    // Ends the connection; Disconnected follows.
    virtual void Close() = 0;
};

} // namespace tobrel
