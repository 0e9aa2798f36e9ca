// Writes map pictures of a few kinds of report into a folder, for looking at
// the layout; not a test. Usage: map_samples FOLDER
#include <fstream>
#include <iostream>
#include <string>

#include <QGuiApplication>

#include "feed_pictures.h"
#include "jma/dmdata_message.h"
#include "map/info_scene.h"
#include "map/map_scene.h"
#include "map/observation_scene.h"
#include "map_painter.h"
#include "map_report_sample.h"

using namespace tobrel;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: map_samples FOLDER\n";
        return 2;
    }
    // The third argument 0 keeps any QT_QPA_PLATFORM already set; offscreen lets the pictures be
    // drawn with no display, and the QGuiApplication has to exist before the painter draws text.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    std::string error;
    const auto coastline = TFeedPictures::ShippedCoastline(error);
    if (!coastline) {
        std::cerr << error << '\n';
        return 1;
    }
    const TMapPainter painter(*coastline);
    // The error string is shared by every load; it is only printed right after a failed load, so
    // whatever an earlier load left in it never shows.
    const auto shapes = TFeedPictures::ShippedAreaShapes(error);
    if (!shapes) {
        std::cerr << error << '\n';
        return 1;
    }
    TFeedReport report = tobrel::test::NotoWarningReport();
    const TSite site{35.69, 139.70, 1.0};
    const std::string folder = argv[1];
    // Each picture goes to FOLDER/name; the result of save is not checked, so a folder that is
    // missing or cannot be written leaves no file and no message.
    auto save = [&](const std::string& name, const TFeedReport& r, std::optional<TSite> s) {
        painter.Paint(MakeMapScene(r, s, &*shapes)).save(QString::fromStdString(folder + "/" + name));
    };
    save("warning.png", report, site);
    TFeedReport forecast = report;
    forecast.Warning = false;
    forecast.Last = true;
    // A forecast here carries no warned areas, so both the codes and their names are emptied
    // together.
    forecast.WarnedAreas.clear();
    forecast.WarnedAreaNames.clear();
    forecast.Status = TFeedReport::rsDrill;
    save("forecast-drill.png", forecast, std::nullopt);
    TFeedReport plum = report;
    plum.AssumedHypocentre = true;
    save("plum.png", plum, site);
    TFeedReport many = report;
    many.WarnedAreaNames.clear();
    many.WarnedAreas.clear();
    // WarnedAreas is appended to as text: each code from 300 to 339 is three digits, so the forty
    // codes run together into 120 characters with no separator, while the forty names are separate
    // entries.
    for (int i = 0; i < 40; ++i) {
        many.WarnedAreaNames.push_back("地域" + std::to_string(i + 1));
        many.WarnedAreas += std::to_string(300 + i);
    }
    save("forty-areas.png", many, site);
    TFeedReport kurils = report;
    kurils.Latitude = 43.5;
    kurils.Longitude = 147.5;
    kurils.EpicentreName = "択捉島南東沖";
    // The epicentre and the site are put far apart, about 17 degrees of latitude and 20 of
    // longitude.
    save("far.png", kurils, TSite{26.2, 127.7, 1.0});

    // Every report of the recordings of the quake off Fukushima, 2022, of
    // 2011 and of the information after the warnings.
    const std::vector<TAreaPoint> points = TFeedPictures::ShippedAreaPoints(error);
    // The number counts every line read across all three recordings, so a line that draws nothing
    // still uses up its number and leaves a gap in the file names.
    int number = 0;
    for (const char* file : {"dmdata-fukushima-2022.jsonl", "dmdata-tohoku-2011.jsonl",
                             "dmdata-later-2020-2024.jsonl"}) {
        // TOBREL_FEED_SAMPLES is a definition given at build time naming the folder of recordings;
        // a file that cannot be opened yields no lines and no message.
        std::ifstream recording(std::string(TOBREL_FEED_SAMPLES) + "/" + file);
        for (std::string line; std::getline(recording, line);) {
            const TFeedEvent event = ReadDmdataMessage(line);
            const QString name =
                QString::fromStdString(folder + "/info-" + std::to_string(++number) + ".png");
            // Cancelled reports and any event kind not listed below draw nothing.
            if (event.Kind == TFeedEvent::feReport && !event.Report.Cancelled)
                painter.Paint(MakeMapScene(event.Report, site, &*shapes)).save(name);
            else if (event.Kind == TFeedEvent::feQuakeInfo)
                painter.PaintInfo(MakeQuakeScene(event.QuakeInfo, points, &*shapes)).save(name);
            else if (event.Kind == TFeedEvent::feTsunamiInfo)
                painter.PaintInfo(MakeTsunamiScene(event.TsunamiInfo, &*shapes)).save(name);
            else if (event.Kind == TFeedEvent::feTsunamiObservation)
                painter.PaintInfo(MakeTsunamiObservationScene(event.TsunamiObservation, &*shapes))
                    .save(name);
            else if (event.Kind == TFeedEvent::feLongPeriod)
                painter.PaintInfo(MakeLongPeriodScene(event.LongPeriod, points, &*shapes))
                    .save(name);
        }
    }
    // 150 tide stations on 30 coasts, as the benchmark draws them.
    TTsunamiObservation stations;
    stations.Grade = TTsunamiInfo::ttMajorWarning;
    // The five heights per coast run from none, for the station still observing, up to 9.3; the
    // fifth station of each coast is the important one.
    const char* heights[] = {"", "0.1", "0.5", "1.8", "9.3"};
    for (int coast = 0; coast < 30; ++coast)
        for (int i = 0; i < 5; ++i) {
            TTsunamiStation station;
            station.Name = "観測点" + std::to_string(coast * 5 + i);
            // Every second coast of the shapes is taken, indices 0, 2, up to 58, so the shapes
            // need at least 59 tsunami coasts.
            station.Area = shapes->TsunamiCoasts[static_cast<std::size_t>(coast) * 2].Name;
            station.MaxHeight = heights[i];
            station.MaxCondition = i == 0 ? "観測中" : "";
            station.Important = i == 4;
            stations.Stations.push_back(station);
        }
    painter.PaintInfo(MakeTsunamiObservationScene(stations, &*shapes))
        .save(QString::fromStdString(folder + "/observations-150.png"));
    return 0;
}
