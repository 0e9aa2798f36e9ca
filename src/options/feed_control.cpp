/*
 * Ties the options window to the feed. Paths for Feed.ini, the feed's log and the pictures folder
 * come from ProgramFolders. MakeFeedRunner turns them into the runner's command-line arguments.
 * MakeFeedPage builds the page with a status source and an applied callback, and both hold the
 * runner by reference, so the runner must outlive the page. StartFeed applies Tobrel's stored
 * switch at start.
 */
#include "options/feed_control.h"

#include <exception>
#include <vector>

#include <QFile>

#include "common/eew_areas.h"
#include "common/log_files.h"
#include "common/program_folder.h"
#include "feed/feed_log.h"
#include "feed/feed_settings.h"
#include "link/runtime_folder.h"
#include "options/feed_page.h"
#include "options/feed_runner.h"

namespace tobrel {

namespace {

// The folder made ready for writing, with name appended when one is given;
// empty (and one error-log line) when the folder cannot be made.
std::string InFolder(std::string (TProgramFolders::*use)() const, const char* name = nullptr) {
    // A failure of the folder call is logged and turned into an empty result. Callers leave out
    // the matching argument on empty.
    try {
        const std::string folder = (ProgramFolders().*use)();
        return name ? folder + "/" + name : folder;
    } catch (const std::exception& e) {
        WriteErrorLog("TFeedControl", e.what());
        return {};
    }
}

std::vector<TEewArea> LoadAreas() {
    // The table is read from the Qt resource compiled into the program. A missing resource gives
    // an empty list, so the page offers no areas.
    QFile file(QStringLiteral(":/tobrel/eew_areas.csv"));
    if (!file.open(QIODevice::ReadOnly)) {
        WriteErrorLog("TFeedControl", "the area table is missing from the program");
        return {};
    }
    const QByteArray bytes = file.readAll();
    std::vector<std::string> problems;
    std::vector<TEewArea> areas =
        ParseEewAreas(std::string_view(bytes.constData(), bytes.size()), problems);
    // Each bad row is logged, but the rows that parsed are still returned.
    for (const std::string& problem : problems)
        WriteErrorLog("TFeedControl", "area table " + problem);
    return areas;
}

} // namespace

std::string FeedIniPath() {
    return InFolder(&TProgramFolders::UseSettingsFolder, FeedIniName);
}

TFeedRunner* MakeFeedRunner(std::function<void(const std::string&)> logLine, QObject* parent) {
    // --config is always passed. --log and --pictures are added only when their folder could be
    // made.
    std::vector<std::string> arguments{"--config", FeedIniPath()};
    const std::string log = InFolder(&TProgramFolders::UseLogFolder, FeedLogName);
    if (!log.empty())
        arguments.insert(arguments.end(), {"--log", log});
    // The feed saves its maps where this program looks for pictures, wherever
    // the two programs lie.
    const std::string pictures = InFolder(&TProgramFolders::UsePicturesFolder);
    if (!pictures.empty())
        arguments.insert(arguments.end(), {"--pictures", pictures});
    // When there is no runtime folder, an empty string is passed.
    return new TFeedRunner(TFeedRunner::FindProgram(), arguments, RuntimeFolder().value_or(""),
                           std::move(logLine), parent);
}

TFeedPage* MakeFeedPage(TFeedRunner& runner, std::function<void(bool runFeed)> storeRunFeed) {
    auto* page = new TFeedPage(FeedIniPath(), LoadAreas(), [&runner] { return runner.Status(); });
    page->SetApplied([&runner, storeRunFeed = std::move(storeRunFeed)](bool runFeed,
                                                                         bool sourceChosen) {
        if (storeRunFeed)
            storeRunFeed(runFeed);
        // Asked before Tobrel's own feed may start: one already there is another's.
        const bool otherFeed = runner.OtherFeedRuns();
        // Apply receives the page's switch and whether the saved Feed.ini names any source.
        runner.Apply(runFeed, sourceChosen);
        return otherFeed ? std::string(OtherFeedKeepsItsSettings) : std::string();
    });
    return page;
}

void StartFeed(TFeedPage& page, TFeedRunner& runner, bool runFeed) {
    // The checkbox is set first so a later save passes the same switch. SourceChosen reads
    // Feed.ini again rather than the buttons.
    page.SetRunFeed(runFeed);
    runner.Apply(runFeed, page.SourceChosen());
}

} // namespace tobrel
