#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include "feed_pictures.h"
#include "map/info_scene.h"
#include "map/map_scene.h"
#include "map/observation_scene.h"
#include "map_painter.h"
#include "map_report_sample.h"
#include "picture_worker.h"
#include "shape_probe.h"
#include "temp_folder.h"

using namespace tobrel;
using namespace std::chrono_literals;

namespace {

TCoastline Shipped() {
    std::string error;
    auto coastline = TFeedPictures::ShippedCoastline(error);
    EXPECT_TRUE(coastline) << error;
    return coastline.value_or(TCoastline{});
}

// The Noto warning moved off Chiba, so that the fixed extent below holds it.
TFeedReport Report(bool warning) {
    TFeedReport report = test::NotoWarningReport();
    report.Warning = warning;
    report.Latitude = 34.5;
    report.Longitude = 141.5;
    return report;
}

// The scene at a fixed extent, 134°E to 146°E around 36°N, so the points
// below land on known pixels.
TMapScene FixedScene(const TFeedReport& report) {
    TMapScene scene = MakeMapScene(report, std::nullopt);
    const TPixelRect area = scene.Layout.MapArea();
    const double height = 12.0 / (area.Width / area.Height);
    scene.Extent = {134, 146, LatitudeOfMercatorY(MercatorY(36) - height / 2),
                    LatitudeOfMercatorY(MercatorY(36) + height / 2)};
    const TMapProjection projection(scene.Extent, area);
    if (scene.Epicentre)
        scene.Epicentre = projection.ToPixel({*report.Latitude, *report.Longitude});
    scene.PFront.clear();
    scene.SFront.clear();
    return scene;
}

QRgb PixelAt(const QImage& image, const TMapScene& scene, TGeoPoint point) {
    const TPixel pixel = TMapProjection(scene.Extent, scene.Layout.MapArea()).ToPixel(point);
    return image.pixel(static_cast<int>(pixel.X), static_cast<int>(pixel.Y));
}

// Within a few steps per channel: the light graticule and the smoothing of
// edges may shift a colour a little, never to another one.
bool Near(QRgb pixel, TRgb colour, int slack = 16) {
    return std::abs(qRed(pixel) - colour.R) <= slack && std::abs(qGreen(pixel) - colour.G) <= slack &&
           std::abs(qBlue(pixel) - colour.B) <= slack;
}

std::string Describe(QRgb pixel) {
    return std::to_string(qRed(pixel)) + "," + std::to_string(qGreen(pixel)) + "," +
           std::to_string(qBlue(pixel));
}

int CountColour(const QImage& image, TRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += Near(image.pixel(x, y), colour, 0);
    return count;
}

TEST(MapPicture, PixelsAtAFixedExtent) {
    const TMapPainter painter(Shipped());
    EXPECT_EQ(painter.FontFamily(), "Noto Sans CJK JP");
    const TMapScene scene = FixedScene(Report(true));
    const QImage image = painter.Paint(scene);
    ASSERT_EQ(image.size(), QSize(1200, 675));

    const QRgb epicentre = PixelAt(image, scene, {34.5, 141.5});
    EXPECT_TRUE(Near(epicentre, map_colours::Marker, 0)) << Describe(epicentre);
    const QRgb tokyo = PixelAt(image, scene, {35.69, 139.70}); // Shinjuku
    EXPECT_TRUE(Near(tokyo, map_colours::Land)) << Describe(tokyo);
    const QRgb sea = PixelAt(image, scene, {36.0, 143.0});
    EXPECT_TRUE(Near(sea, map_colours::Sea)) << Describe(sea);
    EXPECT_FALSE(Near(sea, map_colours::Land));

    // The header band by the kind.
    EXPECT_TRUE(Near(image.pixel(4, 4), map_colours::WarningBand, 0)) << Describe(image.pixel(4, 4));
    const QImage forecast = painter.Paint(FixedScene(Report(false)));
    EXPECT_TRUE(Near(forecast.pixel(4, 4), map_colours::ForecastBand, 0))
        << Describe(forecast.pixel(4, 4));
}

TEST(MapPicture, MarksByKind) {
    const TMapPainter painter(Shipped());
    const TFeedReport normal = Report(true);
    const QImage plain = painter.Paint(MakeMapScene(normal, TSite{35.69, 139.70, 1.0}));
    EXPECT_GT(CountColour(plain, map_colours::Marker), 20);

    // An assumed hypocentre: no ✕ anywhere, the panel says so.
    TFeedReport plum = normal;
    plum.AssumedHypocentre = true;
    const QImage assumed = painter.Paint(MakeMapScene(plum, TSite{35.69, 139.70, 1.0}));
    EXPECT_EQ(CountColour(assumed, map_colours::Marker), 0);
    EXPECT_NE(assumed, plain);

    // A drill is written across the picture.
    TFeedReport drill = normal;
    drill.Status = TFeedReport::rsDrill;
    const QImage marked = painter.Paint(MakeMapScene(drill, TSite{35.69, 139.70, 1.0}));
    int changed = 0;
    for (int y = 200; y < 475; ++y)
        for (int x = 300; x < 900; ++x)
            changed += marked.pixel(x, y) != plain.pixel(x, y);
    EXPECT_GT(changed, 10000);
}

TEST(MapPicture, SavedAsPngWithItsNumber) {
    test::TTempFolder folder;
    std::vector<std::string> log;
    TFeedPictures pictures(Shipped(), folder.File("UpImages"), std::nullopt,
                           [&](const std::string& label, const std::string& text) {
                               log.push_back(label + ": " + text);
                           });
    EXPECT_EQ(pictures.Make(Report(true)), "0001");
    const QImage saved(QString::fromStdString(folder.File("UpImages/Img0001.png")));
    EXPECT_EQ(saved.size(), QSize(1200, 675));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Img0001.png in "), std::string::npos) << log[0];

    // A folder that cannot be made: one line, no number.
    test::WriteWholeFile(folder.File("file"), "");
    TFeedPictures blocked(Shipped(), folder.File("file/UpImages"), std::nullopt,
                          [&](const std::string& label, const std::string& text) {
                              log.push_back(label + ": " + text);
                          });
    EXPECT_EQ(blocked.Make(Report(true)), "");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find("the report goes out without a picture"), std::string::npos) << log[1];
}

// A picture that fails says why; one that is not ready in time is given up.
TEST(MapPicture, AReportWaitsForItsPictureOnlySoLong) {
    TPictureWorker worker([&](const TMapScene& scene) -> QByteArray {
        if (scene.Title == "broken")
            throw std::runtime_error("no room");
        if (scene.Title == "slow")
            std::this_thread::sleep_for(100ms);
        return QByteArray("png of ") + scene.Title.c_str();
    });
    TMapScene broken, slow, next;
    broken.Title = "broken";
    slow.Title = "slow";
    next.Title = "next";
    std::string error;
    EXPECT_FALSE(worker.Paint(broken, 10s, error));
    EXPECT_EQ(error, "the picture could not be drawn: no room");
    EXPECT_FALSE(worker.Paint(slow, 20ms, error));
    EXPECT_EQ(error, "the picture was not drawn within 20 ms");
    // While the picture given up on is painted, a report goes without one at once.
    EXPECT_FALSE(worker.Paint(next, 10s, error));
    EXPECT_EQ(error, "the painter is still busy with a picture nobody waits for");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(worker.Paint(next, 10s, error).value_or("none"), QByteArray("png of next"));
}

// A painter held back for 1.5 s, then a burst of five reports: none waits
// more than the 400 ms of the first in all, and the painter is never called
// for a picture that was given up on.
TEST(MapPicture, ABurstNeverWaitsForAPictureNobodyWants) {
    std::mutex mutex;
    std::vector<std::string> painted;
    TPictureWorker worker([&](const TMapScene& scene) {
        {
            std::lock_guard lock(mutex);
            painted.push_back(scene.Title);
        }
        if (scene.Title == "1")
            std::this_thread::sleep_for(1500ms);
        return QByteArray("png of ") + scene.Title.c_str();
    });
    auto scene = [](const std::string& title) {
        TMapScene made;
        made.Title = title;
        return made;
    };
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    for (int report = 1; report <= 5; ++report) {
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_FALSE(worker.Paint(scene(std::to_string(report)), 400ms, error));
        if (report > 1) {
            EXPECT_LT(std::chrono::steady_clock::now() - asked, 100ms) << report;
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    std::this_thread::sleep_for(1600ms);
    EXPECT_EQ(worker.Paint(scene("after"), 10s, error).value_or("none"),
              QByteArray("png of after"));
    std::lock_guard lock(mutex);
    EXPECT_EQ(painted, (std::vector<std::string>{"1", "after"}));
}

// A report waiting for its picture gives up at once when the feed is told to
// end; the thread is left to finish a picture without being waited for.
TEST(MapPicture, EndingNeverWaitsForAPicture) {
    std::atomic<bool> stopping{false};
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    auto worker = std::make_unique<TPictureWorker>(
        [&](const TMapScene&) {
            release.wait();
            return QByteArray("png");
        },
        [&] { return stopping.load(); });
    std::thread signal([&] {
        std::this_thread::sleep_for(100ms);
        stopping = true;
    });
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_FALSE(worker->Paint(TMapScene{}, 60s, error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(error, "the feed is ending");
    signal.join();
    EXPECT_FALSE(worker->Stop(50ms)); // still painting
    released.set_value();
    // Once idle it ends when asked.
    TPictureWorker idle([](const TMapScene&) { return QByteArray("png"); });
    EXPECT_TRUE(idle.Stop(1s));
    worker.reset(); // the held picture is done: the thread ends
}

TEST(MapPicture, TheFeedGoesOnWithoutAPictureThatIsLate) {
    test::TTempFolder folder;
    std::vector<std::string> log;
    TFeedPictures pictures(Shipped(), folder.File("UpImages"), std::nullopt,
                           [&](const std::string& label, const std::string& text) {
                               log.push_back(label + ": " + text);
                           },
                           0ms);
    EXPECT_EQ(pictures.Make(Report(true)), "");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Picture: the picture was not drawn within 0 ms; the report goes out "
                      "without a picture");
    EXPECT_FALSE(std::filesystem::exists(folder.File("UpImages/Img0001.png")));
}

// Earthquake information: the header band, each intensity square in JMA's
// colour where its area's point is, the strongest on top; a tsunami
// advisory's header in yellow; both saved like the warnings' pictures.
TEST(MapPicture, InformationPicturesShowTheirIntensitiesAndGrades) {
    std::string error;
    const std::vector<TAreaPoint> points = TFeedPictures::ShippedAreaPoints(error);
    ASSERT_EQ(points.size(), 188u) << error;
    TQuakeInfo quake;
    quake.Title = "震度速報";
    quake.MaxIntensity = "6+";
    quake.Areas = {{"220", "宮城県北部", "6+"}, {"222", "宮城県中部", "4"}, {"300", "茨城県北部", "3"}};
    const TMapPainter painter(Shipped());
    const TInfoScene scene = MakeQuakeScene(quake, points);
    const QImage image = painter.PaintInfo(scene);
    ASSERT_EQ(image.size(), QSize(1200, 675));
    EXPECT_TRUE(Near(image.pixel(4, 4), scene.Band)) << Describe(image.pixel(4, 4));
    ASSERT_EQ(scene.Badges.size(), 2u); // 宮城県's areas share a point
    for (const TInfoBadge& badge : scene.Badges) {
        // Inside the square, clear of its text.
        const QRgb pixel = image.pixel(static_cast<int>(badge.At.X) - 14, static_cast<int>(badge.At.Y) - 13);
        EXPECT_TRUE(Near(pixel, badge.Colours.Box)) << badge.Text << " " << Describe(pixel);
    }
    EXPECT_EQ(scene.Badges.back().Colours.Box, IntensityColours("6強").Box);

    TTsunamiInfo tsunami;
    tsunami.Kind = TTsunamiInfo::ttAdvisory;
    tsunami.Advisory = {{"220", "宮城県", "20220317000000", "1m"}};
    const QImage advisory = painter.PaintInfo(MakeTsunamiScene(tsunami));
    EXPECT_TRUE(Near(advisory.pixel(4, 4), TsunamiGradeColours(TTsunamiInfo::ttAdvisory).Box))
        << Describe(advisory.pixel(4, 4));

    test::TTempFolder folder;
    TFeedPictures pictures(Shipped(), folder.File("UpImages"), std::nullopt,
                           [](const std::string&, const std::string&) {});
    EXPECT_EQ(pictures.MakeQuake(quake), "0001");
    EXPECT_EQ(pictures.MakeTsunami(tsunami), "0002");
    QImage saved;
    EXPECT_TRUE(saved.load(QString::fromStdString(folder.File("UpImages/Img0002.png"))));
    EXPECT_EQ(saved.size(), QSize(1200, 675));
}

// With JMA's area shapes: a point well inside an area with 震度7 is in 震度7's
// colour, one inside an area with no report is land. A file of shapes that
// cannot be read is one log line, and the picture falls back to squares at
// the areas' points; nothing else is lost.
TEST(MapPicture, AreasInTheirIntensitysColourAndSquaresWithoutShapes) {
    std::string error;
    const auto shapes = TFeedPictures::ShippedAreaShapes(error);
    ASSERT_TRUE(shapes) << error;
    const std::vector<TAreaPoint> points = TFeedPictures::ShippedAreaPoints(error);
    TQuakeInfo quake;
    quake.Title = "震源・震度情報";
    quake.MaxIntensity = "7";
    quake.Hypocentre.Name = "石川県能登地方";
    quake.Hypocentre.Latitude = 37.5;
    quake.Hypocentre.Longitude = 137.27;
    quake.Areas = {{"390", "石川県能登", "7"}, {"391", "石川県加賀", "5+"}, {"380", "富山県東部", "4"}};
    const TGeoPoint noto{37.25, 136.85};    // inside 石川県能登
    const TGeoPoint takayama{36.14, 137.25}; // inside 岐阜県飛騨, not reported
    ASSERT_TRUE(test::InsideShape(*shapes->QuakeArea("390"), noto));
    ASSERT_TRUE(test::InsideShape(*shapes->QuakeArea("430"), takayama));

    const TMapPainter painter(Shipped());
    const TInfoScene scene = MakeQuakeScene(quake, points, &*shapes);
    const QImage image = painter.PaintInfo(scene);
    const TMapProjection projection(scene.Extent, scene.Layout.MapArea());
    auto pixelAt = [&](const QImage& picture, TGeoPoint point) {
        const TPixel pixel = projection.ToPixel(point);
        EXPECT_TRUE(scene.Layout.MapArea().Contains(pixel));
        return picture.pixel(static_cast<int>(pixel.X), static_cast<int>(pixel.Y));
    };
    const QRgb seven = pixelAt(image, noto);
    EXPECT_TRUE(Near(seven, IntensityColours("7").Box, 0)) << Describe(seven);
    const QRgb land = pixelAt(image, takayama);
    EXPECT_TRUE(Near(land, map_colours::Land, 0)) << Describe(land);

    test::TTempFolder folder;
    std::vector<std::string> log;
    TFeedPictures pictures(Shipped(), folder.File("UpImages"), std::nullopt,
                           [&](const std::string& label, const std::string& text) {
                               log.push_back(label + ": " + text);
                           });
    EXPECT_TRUE(log.empty()) << log.front();
    std::string truncated = test::ShippedShapeBytes();
    truncated.resize(truncated.size() / 2);
    pictures.UseAreaShapes(truncated);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Picture: the built-in area shapes cannot be read (the file ends in "),
              std::string::npos)
        << log[0];
    EXPECT_EQ(pictures.MakeQuake(quake), "0001");
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(folder.File("UpImages/Img0001.png"))));
    const TInfoScene squares = MakeQuakeScene(quake, points);
    ASSERT_FALSE(squares.Badges.empty());
    for (const TInfoBadge& badge : squares.Badges) {
        const QRgb pixel =
            saved.pixel(static_cast<int>(badge.At.X) - 14, static_cast<int>(badge.At.Y) - 13);
        EXPECT_TRUE(Near(pixel, badge.Colours.Box)) << badge.Text << " " << Describe(pixel);
    }
    EXPECT_EQ(pictures.MakeTsunami(TTsunamiInfo{}), "0002");
}

// Forty tide stations on 岩手県's coast, their dots overlapping: the one
// that saw 3.5 m (重要) in the middle of JMA's list is on top, purple and
// ringed, the others white (観測中). Long-period ground motion: a point in
// 宮城県北部 in 階級3's colour, one in 宮城県中部 in 階級2's. Both saved
// through the worker like the other pictures.
TEST(MapPicture, ObservationsShowTheirStationsAndClasses) {
    const TAreaShapes& shapes = test::ShippedShapes();
    TTsunamiObservation observation;
    observation.Kind = TTsunamiObservation::toCoast;
    observation.Grade = TTsunamiInfo::ttWarning;
    for (int i = 0; i < 40; ++i) {
        TTsunamiStation station;
        station.Name = "港" + std::to_string(i);
        station.Area = "岩手県";
        station.MaxCondition = "観測中";
        if (i == 20) {
            station.MaxCondition.clear();
            station.MaxHeight = "3.5";
            station.Important = true;
        }
        observation.Stations.push_back(station);
    }
    const TMapPainter painter(Shipped());
    const TInfoScene scene = MakeTsunamiObservationScene(observation, &shapes);
    const QImage image = painter.PaintInfo(scene);
    ASSERT_EQ(scene.Dots.size(), 40u);
    const TInfoDot& top = scene.Dots.back();
    const QRgb centre = image.pixel(static_cast<int>(top.At.X), static_cast<int>(top.At.Y));
    EXPECT_TRUE(Near(centre, TsunamiGradeColours(TTsunamiInfo::ttMajorWarning).Box))
        << Describe(centre);
    const QRgb ring = image.pixel(static_cast<int>(top.At.X + 13), static_cast<int>(top.At.Y));
    EXPECT_TRUE(Near(ring, {30, 30, 30}, 40)) << Describe(ring);
    const TInfoDot& first = scene.Dots.front();
    const QRgb observing = image.pixel(static_cast<int>(first.At.X), static_cast<int>(first.At.Y));
    EXPECT_TRUE(Near(observing, {255, 255, 255})) << Describe(observing);
    EXPECT_TRUE(Near(image.pixel(4, 4), TsunamiGradeColours(TTsunamiInfo::ttWarning).Box))
        << Describe(image.pixel(4, 4));

    TLongPeriodInfo longPeriod;
    longPeriod.MaxClass = "3";
    longPeriod.Areas = {{"220", "宮城県北部", "3"}, {"222", "宮城県中部", "2"}};
    const TGeoPoint tsukidate{38.73, 141.02}; // in 宮城県北部
    const TGeoPoint sendai{38.27, 140.80};    // in 宮城県中部
    ASSERT_TRUE(test::InsideShape(*shapes.QuakeArea("220"), tsukidate));
    ASSERT_TRUE(test::InsideShape(*shapes.QuakeArea("222"), sendai));
    std::string error;
    const TInfoScene classes =
        MakeLongPeriodScene(longPeriod, TFeedPictures::ShippedAreaPoints(error), &shapes);
    const QImage filled = painter.PaintInfo(classes);
    const TMapProjection projection(classes.Extent, classes.Layout.MapArea());
    for (const auto& [point, klass] : {std::pair{tsukidate, "3"}, std::pair{sendai, "2"}}) {
        const TPixel at = projection.ToPixel(point);
        const QRgb pixel = filled.pixel(static_cast<int>(at.X), static_cast<int>(at.Y));
        EXPECT_TRUE(Near(pixel, LongPeriodClassColours(klass).Box, 0))
            << klass << " " << Describe(pixel);
    }

    test::TTempFolder folder;
    TFeedPictures pictures(Shipped(), folder.File("UpImages"), std::nullopt,
                           [](const std::string&, const std::string&) {});
    EXPECT_EQ(pictures.MakeTsunamiObservation(observation), "0001");
    EXPECT_EQ(pictures.MakeLongPeriod(longPeriod), "0002");
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(folder.File("UpImages/Img0002.png"))));
    EXPECT_EQ(saved.size(), QSize(1200, 675));
}

// A panel too short for its entries ends in "ほか n 地点" on a line of its own,
// below the last entry drawn and clear of it: below the last row of dark
// text there is a blank row, then the grey line.
TEST(MapPicture, WhatDoesNotFitIsCountedBelowTheLastEntry) {
    TTsunamiObservation observation;
    for (int i = 0; i < 400; ++i) {
        TTsunamiStation station;
        station.Name = "観測点" + std::to_string(i);
        station.Area = "岩手県";
        station.MaxCondition = "観測中";
        observation.Stations.push_back(station);
    }
    const TInfoScene scene = MakeTsunamiObservationScene(observation);
    const QImage image = TMapPainter(Shipped()).PaintInfo(scene);
    const TMapLayout& layout = scene.Layout;
    const int left = layout.Width - layout.PanelWidth + 24;
    const int bottom = layout.Height - layout.FooterHeight;
    auto rowHas = [&](int y, int below) {
        for (int x = left; x < layout.Width - 24; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < below)
                return true;
        }
        return false;
    };
    int lastDark = 0;
    for (int y = layout.HeaderHeight; y < bottom; ++y)
        if (rowHas(y, 70))
            lastDark = y;
    int count = lastDark + 1;
    while (count < bottom && !rowHas(count, 235))
        ++count;
    EXPECT_LT(count, bottom) << "no line for what does not fit";
    EXPECT_GT(count, lastDark + 1) << "the count runs into the last entry, row " << lastDark;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
