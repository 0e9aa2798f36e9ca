#pragma once

#include <memory>
#include <string>

namespace tobrel::test {

// How a faulty server fails each connection.
enum class TServerFault {
    StalledHandshake,   // takes the TCP connection and never answers the TLS handshake
    ResetAfterRequest,  // reads one whole request (head and body), then resets the connection
    SilentAfterRequest, // reads one whole request, then never answers (until it stops)
};

// A server on 127.0.0.1 that fails every connection the same way, for the
// tests of what a client makes of a failure before or after its request
// reached the server. It speaks TLS (1.2 or later, HTTP/1.1 only) with the
// certificate and key given, reads requests with a Content-Length or a
// chunked body, and never answers one. Each connection is served on a thread
// of its own; every wait ends when the server stops (on destruction).
class TFaultyServer {
public:
    TFaultyServer(TServerFault fault, const std::string& certFile, const std::string& keyFile);
    ~TFaultyServer();
    TFaultyServer(const TFaultyServer&) = delete;
    TFaultyServer& operator=(const TFaultyServer&) = delete;

    int Port() const;
    std::string Host() const; // "127.0.0.1:<port>"
    // Whole requests read so far.
    int Requests() const;

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace tobrel::test
