#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace tobrel::test {

// A TCP proxy on 127.0.0.1 that makes a road of the loopback: every
// connection it accepts is joined to a new connection to the target port,
// and every chunk read on either side is held OneWay before it goes to the
// other side (a round trip costs twice that). End of stream and resets pass
// on the same way. TLS passes through untouched. Bounded: at most 64
// connections at once, at most 4 MiB held in each direction of one (the
// side is not read while that much waits), and it stops with the object.
//
// The faults act on the connections open at the time of the call, as a
// server or a road would: CloseAll ends them in both directions (a server's
// idle time-out), ResetAll resets them (a reset mid-idle), and
// LoseNextAnswers lets each one's next request reach the server and then
// drops the server's answer and resets the client's side (the answer lost on
// the way back).
class TLatencyProxy {
public:
    // listenPort: the port to listen on (a server that comes back where it
    // was); 0: any free one.
    TLatencyProxy(int targetPort, std::chrono::milliseconds oneWay, int listenPort = 0);
    ~TLatencyProxy();
    TLatencyProxy(const TLatencyProxy&) = delete;
    TLatencyProxy& operator=(const TLatencyProxy&) = delete;

    int Port() const;
    std::string Host() const; // "127.0.0.1:<port>"
    std::chrono::milliseconds OneWay() const;

    // Connections accepted so far, and open now.
    int Accepted() const;
    int Open() const;

    void CloseAll();
    void ResetAll();
    void LoseNextAnswers();

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace tobrel::test
