// Saves a picture of the "投稿設定" page with a national and two regional
// accounts, a Discord forum and a Telegram channel, the regional Misskey
// account chosen, as the file given as the
// argument (the README's picture). Not a test: it checks nothing, and it
// posts nothing.

#include <cstdio>

#include <QApplication>
#include <QTabWidget>

#include "options/posting_page.h"
#include "posting/posting_settings.h"
#include "services/destination_set.h"

// Builds the settings and accounts in memory, shows the page in a tab control and saves a grab of
// it. It returns 2 without an output path, 1 if the picture cannot be saved, and 0 otherwise.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: posting_page_screen OUTPUT.png\n");
        return 2;
    }
    // These values differ from the defaults, so the X group shows API v2, both boxes ticked and a
    // limit of 30.
    tobrel::TPostingSettings settings;
    settings.TwitterApi = tobrel::TTwitterApi::V2;
    settings.SignificantOnly = true;
    settings.ReplyChain = true;
    settings.DailyLimit = 30;
    // The set starts empty and receives the edited copy `accounts` only through SetAccounts below.
    // Until then, none of these edits reach what the page reads.
    tobrel::TDestinationSet destinations({});
    tobrel::TDestinationAccounts accounts = tobrel::TDestinationAccounts::Defaults();
    tobrel::TAccount& misskey = *accounts.Find("Misskey");
    misskey.Enabled = true;
    misskey.Values["Token"] = "token";
    // A second Misskey account. The page chooses it below as "Misskey.2", the name that Add gives
    // to the lowest free number.
    tobrel::TAccount& kanagawa = accounts.Add("Misskey");
    kanagawa.Enabled = true;
    kanagawa.Host = "misskey.example";
    kanagawa.Values["Token"] = "token";
    kanagawa.Values["Visibility"] = "home";
    kanagawa.Rules.Prefectures = {"神奈川県"};
    kanagawa.Rules.MinIntensity = 4;
    // Kinds is given an empty TKindSet before Add, so its set holds just the two kinds added next.
    kanagawa.Rules.Kinds = tobrel::TKindSet();
    kanagawa.Rules.Kinds->Add(tobrel::TPostKind::pkQuakeInfo);
    kanagawa.Rules.Kinds->Add(tobrel::TPostKind::pkTsunamiInfo);
    tobrel::TAccount& mastodon = *accounts.Find("Mastodon");
    mastodon.Enabled = true;
    mastodon.Host = "mstdn.example";
    mastodon.Values["Token"] = "token";
    mastodon.Rules.MinIntensity = 5;
    mastodon.Rules.DailyLimit = 10;
    tobrel::TAccount& miyagi = accounts.Add("Mastodon");
    miyagi.Enabled = true;
    miyagi.Host = "mstdn.example";
    miyagi.Values["Token"] = "token";
    miyagi.Rules.Prefectures = {"宮城県"};
    miyagi.Rules.AreaCodes = {250, 251};
    tobrel::TAccount& bluesky = *accounts.Find("Bluesky");
    bluesky.Enabled = true;
    bluesky.Values["Handle"] = "quakes.example.com";
    bluesky.Values["AppPassword"] = "password";
    tobrel::TAccount& discord = *accounts.Find("Discord");
    discord.Enabled = true;
    discord.Values["WebhookUrl"] = "https://discord.com/api/webhooks/1/token";
    discord.Values["Forum"] = "1";
    tobrel::TAccount& telegram = *accounts.Find("Telegram");
    telegram.Enabled = true;
    telegram.Values["Token"] = "123456:token";
    telegram.Values["ChatId"] = "@tobrel_quakes";
    telegram.Rules.MinIntensity = 5;
    // From here on, the page sees the accounts edited above.
    destinations.SetAccounts(accounts);

    // The page in a tab control captioned like the options window's.
    QTabWidget tabs;
    // Six blank tabs before the page and two after it place it seventh, as in the options window.
    for (const char* caption : {"ユーザ情報", "EEW", "送信条件", "強震モニタ", "地震情報", "アプリ認証"})
        tabs.addTab(new QWidget, QString::fromUtf8(caption));
    // addTab makes the tab control the page's parent, so the page is deleted with it.
    auto* page = new tobrel::TPostingPage(settings, destinations);
    tabs.addTab(page, QStringLiteral("投稿設定"));
    tabs.addTab(new QWidget, QStringLiteral("受信"));
    tabs.addTab(new QWidget, QStringLiteral("ログ"));
    tabs.setCurrentWidget(page);
    // Choosing an account other than X shows its editor in place of the X group. This must come
    // after the page is made current.
    page->ChooseAccount("Misskey.2");
    tabs.show();
    QApplication::processEvents();
    // The first processEvents lets the layout settle. The widget is then widened to at least 960
    // pixels at its hinted height, and the second processEvents lays it out at that size before
    // the grab.
    tabs.resize(tabs.sizeHint().expandedTo(QSize(960, 0)));
    QApplication::processEvents();
    return tabs.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
