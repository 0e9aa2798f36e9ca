#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feed/picture_store.h"
#include "jma/feed_report.h"
#include "jma/site_estimate.h"
#include "map/area_shapes.h"
#include "map/coastline.h"
#include "map/info_scene.h"
#include "map_painter.h"
#include "picture_worker.h"

namespace tobrel {

// The feed's picture of each report: the scene worked out, painted, saved
// into the pictures folder; its number goes into the record line.
class TFeedPictures {
  public:
    using TLog = std::function<void(const std::string& label, const std::string& text)>;

    // How long a report waits for its picture at the most. A picture takes
    // some 40 ms; one that is not ready by then (a machine under heavy load)
    // would hold up the warning itself.
    static constexpr std::chrono::milliseconds DefaultWait{400};

    // stopping: true once the program is ending; a report then waits no
    // longer for its picture.
    TFeedPictures(TCoastline coastline, std::string folder, std::optional<TSite> site, TLog log,
                  std::chrono::milliseconds wait = DefaultWait,
                  TPictureWorker::TStopping stopping = {});

    // The picture's number, or empty (with one log line) when it cannot be
    // drawn or saved in time: the report then goes out without one.
    std::string Make(const TFeedReport& report);
    // Likewise for earthquake and tsunami information.
    std::string MakeQuake(const TQuakeInfo& info);
    std::string MakeTsunami(const TTsunamiInfo& info);
    // And for the observations of tsunami and long-period ground motion.
    std::string MakeTsunamiObservation(const TTsunamiObservation& info);
    std::string MakeLongPeriod(const TLongPeriodInfo& info);

    // Paints one picture and throws it away, so that the fonts are loaded
    // before the first report comes. Waits for it (at most a minute) unless
    // the program is told to end meanwhile.
    void WarmUp();
    // Ends the painting thread when it is idle within wait; false when a
    // picture is still being painted (see TPictureWorker::Stop).
    bool Stop(std::chrono::milliseconds wait) { return FWorker.Stop(wait); }

    // JMA's area shapes the maps draw, read from bytes (the constructor reads
    // the built-in ones). A file that cannot be read is one log line, and the
    // maps go on without shapes: intensities as squares at the areas' points,
    // a warning's areas and the tsunami coasts only listed.
    void UseAreaShapes(std::string_view bytes);

    // The coastline built into the program.
    static std::optional<TCoastline> ShippedCoastline(std::string& error);
    // JMA's area shapes built into the program (resources/jma_areas.bin).
    static std::optional<TAreaShapes> ShippedAreaShapes(std::string& error);
    // The areas' points built into the program (resources/eew_area_points.csv).
    static std::vector<TAreaPoint> ShippedAreaPoints(std::string& error);

  private:
    std::string Save(TMapScene scene);

    TMapPainter FPainter;
    std::vector<TAreaPoint> FAreaPoints;
    std::shared_ptr<const TAreaShapes> FAreaShapes; // none when they cannot be read
    TPictureStore FStore;
    std::optional<TSite> FSite;
    TLog FLog;
    std::chrono::milliseconds FWait;
    // Last, so that it ends before the painter it paints with.
    TPictureWorker FWorker;
};

} // namespace tobrel
