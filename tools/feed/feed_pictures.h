#pragma once

#include <functional>
#include <optional>
#include <string>

#include "feed/coastline.h"
#include "feed/feed_report.h"
#include "feed/picture_store.h"
#include "feed/site_estimate.h"
#include "map_painter.h"

namespace tobrel {

// The feed's picture of each report: the scene worked out, painted, saved
// into the pictures folder; its number goes into the record line.
class TFeedPictures {
  public:
    using TLog = std::function<void(const std::string& label, const std::string& text)>;

    TFeedPictures(TCoastline coastline, std::string folder, std::optional<TSite> site, TLog log);

    // The picture's number, or empty (with one log line) when it cannot be
    // drawn or saved: the report then goes out without one.
    std::string Make(const TFeedReport& report);

    // Paints one picture and throws it away, so that the fonts are loaded
    // before the first report comes.
    void WarmUp();

    // The coastline built into the program.
    static std::optional<TCoastline> ShippedCoastline(std::string& error);

  private:
    TMapPainter FPainter;
    TPictureStore FStore;
    std::optional<TSite> FSite;
    TLog FLog;
};

} // namespace tobrel
