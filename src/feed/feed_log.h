#pragma once

#include <string>

namespace tobrel {

// The feed's own log: "yyyy/mm/dd hh:nn:ss-label:text" lines (UTF-8, CR LF)
// in its file, each also written to standard error for the service journal.
// A line break in a text becomes a space. Secrets (the API key, the socket
// ticket) never reach it; a server's text is made one line of at most 300
// bytes (ServerTextForLog) before it is written.
class TFeedLog {
  public:
    explicit TFeedLog(std::string fileName, bool echo = true)
        : FFileName(std::move(fileName)), FEcho(echo) {}

    void Write(const std::string& label, const std::string& text) const;
    const std::string& FileName() const { return FFileName; }

  private:
    std::string FFileName;
    bool FEcho;
};

constexpr const char* FeedLogName = "TobrelFeed.log";

} // namespace tobrel
