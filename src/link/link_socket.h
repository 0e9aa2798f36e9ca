#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

#include "link/link_protocol.h"

namespace tobrel {

// The receiving end of the sibling's messages: a Unix datagram socket bound
// at <runtime folder>/TobrelForSenvik.sock. Only datagrams of exactly 24
// bytes from the same user id are handed on; everything else is dropped with
// one error-log line. The owner watches Fd() for readability (the GUI with a
// QSocketNotifier) and calls HandlePendingDatagrams on its own thread.
class TLinkSocket {
  public:
    using THandler = std::function<void(const TLinkMessage&)>;

    TLinkSocket() = default;
    ~TLinkSocket(); // Close
    TLinkSocket(const TLinkSocket&) = delete;
    TLinkSocket& operator=(const TLinkSocket&) = delete;

    // Binds at path. A path already bound (by a running instance, or left by
    // one that crashed) is taken over atomically. False, with an error-log
    // line, when the socket cannot be had.
    bool Open(const std::string& path);
    // Closes the socket and removes the path, but only while it is still the
    // socket this object bound (not one that a later instance took over).
    void Close();

    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    const std::string& Path() const { return FPath; }

    // Reads the datagrams waiting now, one at a time in arrival order, at
    // most maxCount of them, and hands each valid message to handler. Never
    // waits. Returns how many datagrams were taken from the socket (handed on
    // or dropped); 0 when none was waiting.
    int HandlePendingDatagrams(const THandler& handler, int maxCount = 64);

    // Waits up to timeoutMs for a datagram to arrive (tools and tests).
    bool WaitReadable(int timeoutMs) const;

  private:
    int FFd = -1;
    std::string FPath;
    dev_t FDevice = 0;
    ino_t FInode = 0;
};

// The sending end, as the sibling uses it.
class TLinkSender {
  public:
    TLinkSender() = default;
    ~TLinkSender();
    TLinkSender(const TLinkSender&) = delete;
    TLinkSender& operator=(const TLinkSender&) = delete;

    // Sends one message to the socket at path. Waits at most timeoutMs while
    // the receiver's queue is full. False with the reason in error.
    bool Send(const std::string& path, const TLinkMessage& message, std::string& error,
              int timeoutMs = 5000);
    // Sends any bytes as one datagram (tests of malformed input).
    bool SendRaw(const std::string& path, const void* data, std::size_t size, std::string& error,
                 int timeoutMs = 5000);

  private:
    bool EnsureSocket(std::string& error);
    int FFd = -1;
};

} // namespace tobrel
