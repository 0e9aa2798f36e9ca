#pragma once

#include <string>

namespace tobrel {

// The feed's own log: "yyyy/mm/dd hh:nn:ss-label:text" lines (UTF-8, CR LF)
// in its file, each also written to standard error for the service journal.
// Secrets (the API key, the socket ticket) never reach it.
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
