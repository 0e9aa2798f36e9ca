/*
 * Paints and saves the feed's map pictures. The constructor loads the built-in area points and
 * shapes. Each Make method builds a scene from a report, and Save passes it to the worker, which
 * paints it on its own thread with FPainter, encodes it as PNG and stores it under a number that
 * Save returns. Scenes with an Info part are painted by PaintInfo and the rest by Paint. A failure
 * at any step is one log line and an empty number, so the report goes out without a picture. The
 * static Shipped methods read the same built-in resources for other callers.
 */
#include "feed_pictures.h"

#include <chrono>
#include <exception>

#include <QFile>

#include "map/info_scene.h"
#include "map/map_scene.h"
#include "map/observation_scene.h"

// The coastline, the areas' points and shapes are built into the library; a
// static library's resources are registered by hand.
static void InitFeedMapResource() {
    Q_INIT_RESOURCE(feed_map);
}

namespace tobrel {

namespace {

// A file built into the library, or nothing when it is missing.
std::optional<QByteArray> BuiltIn(const char* name) {
    // The resource is registered before every read, so it is there whichever reader comes first.
    InitFeedMapResource();
    QFile file(QString(":/tobrel-feed/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::string_view View(const QByteArray& bytes) {
    // The view does not copy: it is valid only while the QByteArray it points into lives.
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

TFeedPictures::TFeedPictures(TCoastline coastline, std::string folder, std::optional<TSite> site,
                             TLog log, std::chrono::milliseconds wait,
                             TPictureWorker::TStopping stopping)
    : FPainter(std::move(coastline)), FStore(std::move(folder)), FSite(site), FLog(std::move(log)),
      FWait(wait), FWorker(
                       [this](const TMapScene& scene) {
                           // This runs on the worker's thread; a null image yields an empty
                           // QByteArray.
                           const QImage image =
                               scene.Info ? FPainter.PaintInfo(*scene.Info) : FPainter.Paint(scene);
                           return image.isNull() ? QByteArray() : EncodePng(image);
                       },
                       std::move(stopping)) {
    std::string error;
    // Missing or bad area points are only logged; pictures are still made, with whatever points
    // were read.
    FAreaPoints = ShippedAreaPoints(error);
    if (!error.empty())
        FLog("Picture", error);
    // A missing file passes empty bytes to UseAreaShapes. The temporary QByteArray from value_or
    // lives to the end of this statement, so the view stays valid while the shapes are read.
    UseAreaShapes(View(BuiltIn("jma_areas.bin").value_or(QByteArray())));
}

void TFeedPictures::UseAreaShapes(std::string_view bytes) {
    std::string error;
    auto shapes = ReadAreaShapes(bytes, error);
    // The shapes are held as a shared pointer to const and passed by raw pointer to the scene
    // builders; on failure the pointer is null, and every scene is built without shapes.
    FAreaShapes = shapes ? std::make_shared<const TAreaShapes>(std::move(*shapes)) : nullptr;
    if (!shapes)
        FLog("Picture", "the built-in area shapes cannot be read (" + error +
                            "): the maps show intensities as squares at the areas' points, and "
                            "a warning's areas and the tsunami coasts only in their lists");
}

std::optional<TAreaShapes> TFeedPictures::ShippedAreaShapes(std::string& error) {
    const auto bytes = BuiltIn("jma_areas.bin");
    if (!bytes) {
        error = "the built-in area shapes are missing";
        return std::nullopt;
    }
    return ReadAreaShapes(View(*bytes), error);
}

std::vector<TAreaPoint> TFeedPictures::ShippedAreaPoints(std::string& error) {
    const auto bytes = BuiltIn("eew_area_points.csv");
    if (!bytes) {
        error = "the built-in table of the areas' points is missing: intensities are only listed";
        return {};
    }
    std::vector<std::string> problems;
    std::vector<TAreaPoint> points = ParseAreaPoints(View(*bytes), problems);
    // Only the first problem is reported, but the points are still returned.
    if (!problems.empty())
        error = "the table of the areas' points: " + problems.front();
    return points;
}

std::optional<TCoastline> TFeedPictures::ShippedCoastline(std::string& error) {
    const auto bytes = BuiltIn("coastline.bin");
    if (!bytes) {
        error = "the built-in coastline is missing";
        return std::nullopt;
    }
    return ReadCoastline(View(*bytes), error);
}

void TFeedPictures::WarmUp() {
    // A fixed sample report gives the worker a full scene to paint.
    TFeedReport report;
    report.EpicentreName = "石川県能登地方";
    report.Latitude = 37.5;
    report.Longitude = 137.2;
    report.DepthKm = 10;
    report.Magnitude = 7.4;
    // On the worker's thread, which paints every later picture, with time to
    // spare: the fonts take a while to load the first time.
    std::string error;
    // The painted bytes and any error are thrown away; only the fonts' loading matters.
    FWorker.Paint(MakeMapScene(report, FSite, FAreaShapes.get()), std::chrono::minutes(1), error);
}

std::string TFeedPictures::Make(const TFeedReport& report) {
    return Save(MakeMapScene(report, FSite, FAreaShapes.get()));
}

std::string TFeedPictures::MakeQuake(const TQuakeInfo& info) {
    TMapScene scene;
    scene.Info =
        std::make_shared<const TInfoScene>(MakeQuakeScene(info, FAreaPoints, FAreaShapes.get()));
    return Save(std::move(scene));
}

std::string TFeedPictures::MakeTsunami(const TTsunamiInfo& info) {
    TMapScene scene;
    scene.Info = std::make_shared<const TInfoScene>(MakeTsunamiScene(info, FAreaShapes.get()));
    return Save(std::move(scene));
}

std::string TFeedPictures::MakeTsunamiObservation(const TTsunamiObservation& info) {
    TMapScene scene;
    scene.Info =
        std::make_shared<const TInfoScene>(MakeTsunamiObservationScene(info, FAreaShapes.get()));
    return Save(std::move(scene));
}

std::string TFeedPictures::MakeLongPeriod(const TLongPeriodInfo& info) {
    TMapScene scene;
    scene.Info = std::make_shared<const TInfoScene>(
        MakeLongPeriodScene(info, FAreaPoints, FAreaShapes.get()));
    return Save(std::move(scene));
}

std::string TFeedPictures::Save(TMapScene scene) {
    // The logged time covers both painting and saving.
    const auto start = std::chrono::steady_clock::now();
    std::string number, error;
    try {
        // The worker waits at most FWait, 400 ms by default, for the PNG.
        const std::optional<QByteArray> png = FWorker.Paint(std::move(scene), FWait, error);
        // A save can succeed and still set an error.
        if (png && FStore.Save(std::string_view(png->constData(), static_cast<std::size_t>(png->size())),
                               number, error) &&
            !error.empty())
            FLog("Picture", error); // saved; only the list of the feed's pictures is not
    } catch (const std::exception& e) {
        error = std::string("the picture could not be drawn: ") + e.what();
        number.clear();
    }
    // An empty number means the picture is missing, whatever the cause.
    if (number.empty()) {
        FLog("Picture", error + "; the report goes out without a picture");
        return {};
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // The number is turned back into an integer to build the file's name for the log line.
    FLog("Picture", FStore.Folder() + "/" + TPictureStore::FileName(std::stoi(number)) + " in " +
                        std::to_string(ms) + " ms");
    return number;
}

} // namespace tobrel
