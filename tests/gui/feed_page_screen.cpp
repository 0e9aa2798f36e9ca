// Saves a picture of the "受信" page, set up for the free pair of roads with
// a place and an area and showing a connected feed, as the file given as the argument (the
// README's picture). Not a test: it checks nothing, and it starts no feed.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include "common/eew_areas.h"
#include "common/jst_time.h"
#include "feed/feed_status.h"
#include "options/feed_page.h"
#include "temp_folder.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: feed_page_screen OUTPUT.png\n");
        return 2;
    }
    tobrel::test::TTempFolder folder;
    const std::string ini = folder.File("Feed.ini");
    std::ofstream(ini) << "[Feed]\r\nSources=wolfx,p2pquake\r\nSource=wolfx\r\n"
                          "[Location]\r\nLatitude=38.27\r\nLongitude=140.87\r\nAreaCode=222\r\n";
    std::ifstream csv(TOBREL_RESOURCES "/eew_areas.csv", std::ios::binary);
    std::vector<std::string> problems;
    auto areas = tobrel::ParseEewAreas(
        std::string(std::istreambuf_iterator<char>(csv), std::istreambuf_iterator<char>()),
        problems);

    tobrel::TFeedStatus status;
    status.State = tobrel::TFeedStatus::fsConnected;
    status.Source = "Wolfx";
    status.LastMessageMs = tobrel::UnixNowMs() - 12'000;
    status.LastReport = "第3報 石川県能登地方 M7.4";
    status.LastRoad = "Wolfx";
    for (const auto& [key, name] : {std::pair{"wolfx", "Wolfx"}, {"p2pquake", "P2P地震情報"}}) {
        tobrel::TFeedStatus::TRoad road;
        road.Key = key;
        road.Name = name;
        road.State = tobrel::TFeedStatus::TRoad::rsConnected;
        road.LastMessageMs = status.LastMessageMs;
        status.Roads.push_back(road);
    }
    const auto view = tobrel::ViewFeedStatus(status, tobrel::UnixNowMs());

    // The page in a tab control captioned like the options window's.
    QTabWidget tabs;
    for (const char* caption :
         {"ユーザ情報", "EEW", "送信条件", "強震モニタ", "アプリ認証", "投稿設定"})
        tabs.addTab(new QWidget, QString::fromUtf8(caption));
    auto* page = new tobrel::TFeedPage(ini, std::move(areas), [view] {
        return tobrel::TFeedPage::TStatus{view, {}};
    });
    tabs.addTab(page, QStringLiteral("受信"));
    tabs.addTab(new QWidget, QStringLiteral("ログ"));
    tabs.setCurrentWidget(page);
    page->FeedAreaSearchBox->setText(QStringLiteral("宮城"));
    // The whole page, as the options window shows it by scrolling.
    tabs.resize(600, std::max(720, tabs.heightForWidth(600)));
    tabs.show();
    QApplication::processEvents();
    return tabs.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
