/*
 * Builds the "受信" page and shows Feed.ini's settings. MakeSourceGroup, MakePlaceGroup and
 * MakeStatusGroup lay it out. The source radio buttons come from RoadChoices, framed by "なし" and
 * "その他". Refresh reads Feed.ini and selects the matching button. SaveClick checks the chosen setup
 * with FeedSetupProblem, writes it with StoreFeedSetup, calls Refresh and then the applied
 * callback. RoadChoices, FeedRoadChoices and FChoiceSources are parallel arrays sharing one index.
 * The status group polls FStatus once a second, only while the page is shown.
 */
#include "options/feed_page.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/log_files.h"
#include "feed/feed_setup.h"
#include "settings/ini_file.h"

namespace tobrel {

namespace {

// Sets an explanatory line apart from the radio buttons above it, indented and in the palette's
// mid colour.
QLabel* TermsLabel(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    label->setIndent(22);
    label->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return label;
}

QLabel* ValueLabel(const char* name, QWidget* parent) {
    // The dash stays until RefreshStatus gives a value, or for good when there is no status
    // source.
    auto* label = new QLabel(QStringLiteral("—"), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// The sets of roads the page offers, as a person would choose: the free
// pair first, each with what it carries and lacks. "%1" in a label is the
// number of DM-D.S.S's sockets.
struct TRoadChoice {
    const char* Name;
    const char* Sources; // as [Feed] Sources holds them
    const char* Label;
    const char* Note;
};
// Refresh labels the buttons by index into this array. FeedChoice returns the first entry whose
// parsed list equals Feed.ini's. The comparison is of whole vectors, so a list that parses to
// another sequence shows under その他.
constexpr TRoadChoice RoadChoices[] = {
    {"FeedRoadsFree", "wolfx,p2pquake", "無料: Wolfx と P2P地震情報",
     "キー不要。緊急地震速報は Wolfx、地域ごとの震度と津波予報は P2P地震情報 から"},
    {"FeedRoadsWolfx", "wolfx", "Wolfx だけ",
     "キー不要。緊急地震速報と地震の一覧だけで、地域ごとの震度と津波はなし"},
    {"FeedRoadsP2pquake", "p2pquake", "P2P地震情報だけ（緊急地震速報なし）",
     "キー不要・商用可。地域ごとの震度と津波予報。緊急地震速報は届きません"},
    {"FeedRoadsDmdata", "dmdata", "DM-D.S.S（%1 本）",
     "API キーが要ります。契約した区分の気象庁の電文をすべて"},
    {"FeedRoadsDmdataWolfx", "dmdata,wolfx", "DM-D.S.S（%1 本）と Wolfx",
     "API キーが要ります。DM-D.S.S が切れても緊急地震速報は Wolfx から"},
    {"FeedRoadsDmdataP2pquake", "dmdata,p2pquake", "DM-D.S.S（%1 本）と P2P地震情報",
     "API キーが要ります。DM-D.S.S が切れても地震情報と津波予報は届きます"},
    {"FeedRoadsAll", "dmdata,wolfx,p2pquake", "DM-D.S.S（%1 本）、Wolfx と P2P地震情報",
     "API キーが要ります。どの道が切れても残りの道から届きます"},
};

// What a new user is offered: the free pair, or DM-D.S.S alone when a key
// was stored (with --store-api-key) before any road was chosen.
constexpr const char* FreeRoads = "wolfx,p2pquake";
constexpr const char* KeyRoads = "dmdata";

bool HasDmdata(const std::vector<TFeedSettings::TSource>& sources) {
    // Decides whether the API key box is enabled and whether SaveClick sends a new key.
    return std::find(sources.begin(), sources.end(), TFeedSettings::fsDmdata) != sources.end();
}

} // namespace

TFeedPage::TFeedPage(std::string feedIniPath, std::vector<TEewArea> areas, TStatusSource status,
                     QWidget* parent)
    : QWidget(parent), FFeedIniPath(std::move(feedIniPath)), FAreas(std::move(areas)),
      FStatus(std::move(status)) {
    setObjectName(QStringLiteral("TabSheet8"));

    FeedSaveButton = new QPushButton(QStringLiteral("保存"), this);
    FeedSaveButton->setObjectName(QStringLiteral("FeedSaveButton"));
    FeedMessageLabel = new QLabel(this);
    FeedMessageLabel->setObjectName(QStringLiteral("FeedMessageLabel"));
    FeedMessageLabel->setWordWrap(true);
    auto* save = new QHBoxLayout;
    save->addWidget(FeedMessageLabel, 1);
    save->addWidget(FeedSaveButton, 0, Qt::AlignTop);

    // Who runs the feed, apart from which source it reads.
    FeedRunCheckBox = new QCheckBox(QStringLiteral("Tobrel でフィードを動かす"), this);
    FeedRunCheckBox->setObjectName(QStringLiteral("FeedRunCheckBox"));
    // Checked until StartFeed passes Tobrel's stored switch through SetRunFeed. Refresh never
    // changes it.
    FeedRunCheckBox->setChecked(true);
    auto* run = new QHBoxLayout;
    run->addWidget(FeedRunCheckBox);
    auto* runNote = new QLabel(QStringLiteral("（systemd のユニットで動かすときはオフ）"), this);
    runNote->setStyleSheet(QStringLiteral("color: palette(mid);"));
    run->addWidget(runNote, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeSourceGroup());
    layout->addWidget(MakePlaceGroup(), 1);
    layout->addLayout(run);
    layout->addLayout(save);
    layout->addWidget(MakeStatusGroup());

    FStatusTimer = new QTimer(this);
    FStatusTimer->setInterval(1000);
    connect(FStatusTimer, &QTimer::timeout, this, &TFeedPage::RefreshStatus);
    connect(FeedSaveButton, &QPushButton::clicked, this, &TFeedPage::SaveClick);
    // Runs at construction, so FStatus may already be called here, before the page is shown.
    Refresh();
}

QGroupBox* TFeedPage::MakeSourceGroup() {
    auto* group = new QGroupBox(QStringLiteral("受信元"), this);
    // A single QButtonGroup makes なし, every choice and その他 one exclusive set, even though labels
    // separate them in the layout.
    auto* buttons = new QButtonGroup(group);
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(2);
    auto add = [&](QRadioButton* button) {
        buttons->addButton(button);
        // toggled fires for the button going off and for the one going on, so SourceClick runs
        // twice per change. It only recomputes whether the key box is enabled.
        connect(button, &QRadioButton::toggled, this, &TFeedPage::SourceClick);
        layout->addWidget(button);
    };
    FeedSourceNone = new QRadioButton(QStringLiteral("なし"), group);
    FeedSourceNone->setObjectName(QStringLiteral("FeedSourceNone"));
    add(FeedSourceNone);
    for (const TRoadChoice& choice : RoadChoices) {
        auto* button = new QRadioButton(QString::fromUtf8(choice.Label), group);
        button->setObjectName(QString::fromUtf8(choice.Name));
        add(button);
        layout->addWidget(TermsLabel(choice.Note, group));
        FeedRoadChoices.push_back(button);
        // Each choice's source list is parsed once here, in step with the button just pushed.
        FChoiceSources.push_back(ParseFeedSources(choice.Sources, nullptr));
    }
    // その他 exists only to keep a Feed.ini list that matches no choice. Refresh hides it otherwise.
    FeedSourceOther = new QRadioButton(QStringLiteral("その他（Feed.ini の Sources）"), group);
    FeedSourceOther->setObjectName(QStringLiteral("FeedSourceOther"));
    add(FeedSourceOther);
    FeedSourceOtherNote = TermsLabel("", group);
    FeedSourceOtherNote->setObjectName(QStringLiteral("FeedSourceOtherNote"));
    layout->addWidget(FeedSourceOtherNote);

    FeedApiKeyBox = new QLineEdit(group);
    FeedApiKeyBox->setObjectName(QStringLiteral("FeedApiKeyBox"));
    // The box is masked, and Refresh clears it, so a stored key is never shown. SaveClick sends
    // its text as NewApiKey.
    FeedApiKeyBox->setEchoMode(QLineEdit::Password);
    auto* key = new QHBoxLayout;
    key->setContentsMargins(22, 0, 0, 0);
    key->addWidget(new QLabel(QStringLiteral("DM-D.S.S の API キー:"), group));
    key->addWidget(FeedApiKeyBox, 1);
    layout->addSpacing(4);
    layout->addLayout(key);
    layout->addWidget(TermsLabel("キーは一目では読めない形で保存しますが、暗号化ではありません。"
                                 "守るのは Feed.ini のモード 0600 です。",
                                 group));
    // Each source's own terms.
    layout->addSpacing(4);
    layout->addWidget(TermsLabel("Wolfx: 無料ですが商用には使えません。データを公式の警報として"
                                 "示すことは利用規約で禁じられています。津波の情報、"
                                 "長周期地震動、南海トラフ地震に関連する情報は配信されません"
                                 "（地震情報は届きます）。",
                                 group));
    layout->addWidget(TermsLabel("P2P地震情報: 商用・非商用を問わず無料です。二次利用の条件に"
                                 "従ってください。緊急地震速報は届きません。",
                                 group));
    layout->addWidget(TermsLabel("DM-D.S.S: 有料の契約と API キーが要ります。受け取った速報を"
                                 "リアルタイムで二次配信することは推奨されていません。",
                                 group));
    return group;
}

QGroupBox* TFeedPage::MakePlaceGroup() {
    auto* group = new QGroupBox(QStringLiteral("現在地"), this);
    FeedLatitudeBox = new QLineEdit(group);
    FeedLatitudeBox->setObjectName(QStringLiteral("FeedLatitudeBox"));
    FeedLatitudeBox->setPlaceholderText(QStringLiteral("例: 38.27"));
    FeedLongitudeBox = new QLineEdit(group);
    FeedLongitudeBox->setObjectName(QStringLiteral("FeedLongitudeBox"));
    FeedLongitudeBox->setPlaceholderText(QStringLiteral("例: 140.87"));
    auto* place = new QHBoxLayout;
    place->addWidget(new QLabel(QStringLiteral("緯度:"), group));
    place->addWidget(FeedLatitudeBox);
    place->addWidget(new QLabel(QStringLiteral("経度:"), group));
    place->addWidget(FeedLongitudeBox);

    FeedAreaSearchBox = new QLineEdit(group);
    FeedAreaSearchBox->setObjectName(QStringLiteral("FeedAreaSearchBox"));
    FeedAreaSearchBox->setPlaceholderText(QStringLiteral("地域を検索（名前かコード）"));
    FeedAreaSearchBox->setClearButtonEnabled(true);
    FeedAreaList = new QListWidget(group);
    FeedAreaList->setObjectName(QStringLiteral("FeedAreaList"));
    FeedAreaList->setMinimumHeight(90);
    FeedAreaLabel = new QLabel(group);
    FeedAreaLabel->setObjectName(QStringLiteral("FeedAreaLabel"));
    // Each keystroke rebuilds the list from the whole table.
    connect(FeedAreaSearchBox, &QLineEdit::textChanged, this, &TFeedPage::FilterAreas);
    connect(FeedAreaList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) {
                // currentItemChanged can carry a null item, which is skipped.
                if (item)
                    ShowArea(item->data(Qt::UserRole).toInt());
            });

    auto* layout = new QVBoxLayout(group);
    layout->addLayout(place);
    layout->addWidget(FeedAreaSearchBox);
    layout->addWidget(FeedAreaList, 1);
    layout->addWidget(FeedAreaLabel);
    FilterAreas({});
    return group;
}

QGroupBox* TFeedPage::MakeStatusGroup() {
    auto* group = new QGroupBox(QStringLiteral("受信の状態"), this);
    FeedStateLabel = ValueLabel("FeedStateLabel", group);
    FeedLastMessageLabel = ValueLabel("FeedLastMessageLabel", group);
    FeedLastReportLabel = ValueLabel("FeedLastReportLabel", group);
    FeedRoadsLabel = ValueLabel("FeedRoadsLabel", group);
    FeedErrorLabel = ValueLabel("FeedErrorLabel", group);
    FeedNoteLabel = ValueLabel("FeedNoteLabel", group);
    FeedNoticeLabel = ValueLabel("FeedNoticeLabel", group);
    FeedNoticeLabel->setWordWrap(true);
    auto* layout = new QFormLayout(group);
    layout->setVerticalSpacing(2);
    layout->addRow(QStringLiteral("状態:"), FeedStateLabel);
    layout->addRow(QStringLiteral("最後の受信:"), FeedLastMessageLabel);
    layout->addRow(QStringLiteral("最後の報:"), FeedLastReportLabel);
    layout->addRow(QStringLiteral("受信元ごと:"), FeedRoadsLabel);
    layout->addRow(QStringLiteral("エラー:"), FeedErrorLabel);
    // A single-widget row spans both columns. That leaves room for long notices without a caption.
    layout->addRow(FeedNoticeLabel);
    layout->addRow(FeedNoteLabel);
    return group;
}

void TFeedPage::Refresh() {
    // Everything shown is reread from the file, so after a save the page shows what was stored.
    const TIniFile ini(FFeedIniPath);
    const TFeedSetup setup = ReadFeedSetup(ini);
    FKeyStored = HasStoredApiKey(ini);
    std::vector<std::string> problems;
    // The endpoint count fills "%1" in the DM-D.S.S labels. For example, two endpoints give
    // "DM-D.S.S（2 本）".
    const std::size_t sockets = ReadFeedSettings(ini, problems).Endpoints.size();
    for (std::size_t i = 0; i < FeedRoadChoices.size(); ++i) {
        const QString label = QString::fromUtf8(RoadChoices[i].Label);
        FeedRoadChoices[i]->setText(label.contains(QStringLiteral("%1")) ? label.arg(sockets)
                                                                         : label);
    }
    // Feed.ini that names no road at all (a new user's): an offer, saved
    // only when the user saves.
    const bool offered = !ini.ValueExists("Feed", "Sources") && !ini.ValueExists("Feed", "Source");
    const std::vector<TFeedSettings::TSource> shown =
        offered ? ParseFeedSources(FKeyStored ? KeyRoads : FreeRoads, nullptr) : setup.Sources;
    // Cleared first so that a list from an earlier Feed.ini cannot linger after the file changed.
    FOtherSources.clear();
    // An empty list selects なし. A list that matches a choice selects that choice. Any other list
    // is kept in FOtherSources under その他, so SaveClick writes it back unchanged.
    QRadioButton* checked = shown.empty() ? FeedSourceNone : FeedChoice(shown);
    if (!checked) {
        FOtherSources = shown;
        checked = FeedSourceOther;
    }
    FeedSourceOther->setVisible(!FOtherSources.empty());
    FeedSourceOtherNote->setVisible(!FOtherSources.empty());
    FeedSourceOtherNote->setText(QStringLiteral("%1 のまま保存します")
                                     .arg(QString::fromStdString(FeedSourcesValue(FOtherSources))));
    // Checking a button that is already checked emits no toggled. That is why SourceClick is also
    // called below.
    checked->setChecked(true);
    FeedMessageLabel->setText(offered ? QStringLiteral("受信元はまだ保存されていません。"
                                                       "「保存」で受信を始めます")
                                      : QString());
    // Emptied on every Refresh, so a key typed before a save does not stay in the box.
    FeedApiKeyBox->clear();
    FeedApiKeyBox->setPlaceholderText(FKeyStored ? QStringLiteral("保存済み（変えるときだけ入力）")
                                                 : QStringLiteral("未設定"));
    FeedLatitudeBox->setText(QString::fromStdString(setup.Latitude));
    FeedLongitudeBox->setText(QString::fromStdString(setup.Longitude));
    // ShowArea sets FAreaCode, which SaveClick writes back unless the user picks another area.
    ShowArea(setup.AreaCode);
    SourceClick();
    RefreshStatus();
}

QRadioButton* TFeedPage::FeedChoice(const std::string& sources) const {
    return FeedChoice(ParseFeedSources(sources, nullptr));
}

QRadioButton* TFeedPage::FeedChoice(const std::vector<TFeedSettings::TSource>& sources) const {
    for (std::size_t i = 0; i < FeedRoadChoices.size(); ++i)
        if (FChoiceSources[i] == sources)
            return FeedRoadChoices[i];
    return nullptr;
}

// When なし or nothing is checked, the result is an empty list. SaveClick stores that as "no
// source".
std::vector<TFeedSettings::TSource> TFeedPage::ChosenSources() const {
    if (FeedSourceOther->isChecked())
        return FOtherSources;
    for (std::size_t i = 0; i < FeedRoadChoices.size(); ++i)
        if (FeedRoadChoices[i]->isChecked())
            return FChoiceSources[i];
    return {};
}

bool TFeedPage::SourceChosen() const {
    // Reads the saved file, not the buttons, so a choice that is not yet saved does not count.
    return !ReadFeedSetup(TIniFile(FFeedIniPath)).Sources.empty();
}

void TFeedPage::SetRunFeed(bool runFeed) {
    FeedRunCheckBox->setChecked(runFeed);
}

void TFeedPage::RefreshStatus() {
    if (!FStatus)
        return;
    const TStatus status = FStatus();
    FeedStateLabel->setText(QString::fromStdString(status.View.State));
    FeedLastMessageLabel->setText(QString::fromStdString(status.View.LastMessage));
    FeedLastReportLabel->setText(QString::fromStdString(status.View.LastReport));
    QStringList roads;
    for (const std::string& road : status.View.Roads)
        roads << QString::fromStdString(road);
    FeedRoadsLabel->setText(roads.join(QLatin1Char('\n')));
    FeedRoadsLabel->setVisible(!roads.isEmpty());
    // The caption "受信元ごと:" is hidden with its field. The field's parent is the status group box,
    // whose layout is the QFormLayout.
    if (auto* form = qobject_cast<QFormLayout*>(FeedRoadsLabel->parentWidget()->layout()))
        if (QWidget* label = form->labelForField(FeedRoadsLabel))
            label->setVisible(!roads.isEmpty());
    // An empty error text shows "なし".
    FeedErrorLabel->setText(status.View.LastError.empty()
                                ? QStringLiteral("なし")
                                : QString::fromStdString(status.View.LastError));
    FeedNoticeLabel->setText(QString::fromStdString(status.View.Notice));
    FeedNoticeLabel->setVisible(!status.View.Notice.empty());
    FeedNoteLabel->setText(QString::fromStdString(status.Note));
    FeedNoteLabel->setVisible(!status.Note.empty());
}

void TFeedPage::FilterAreas(const QString& text) {
    // The blocker keeps clear and setCurrentItem from emitting currentItemChanged. Without it,
    // ShowArea would run for items passing by and change FAreaCode.
    const QSignalBlocker blocker(FeedAreaList);
    FeedAreaList->clear();
    for (const TEewArea& area : FilterEewAreas(FAreas, text.toStdString())) {
        auto* item = new QListWidgetItem(QString::fromStdString(area.Label()), FeedAreaList);
        item->setData(Qt::UserRole, area.Code);
        // The chosen area is selected again when it passes the filter.
        if (area.Code == FAreaCode)
            FeedAreaList->setCurrentItem(item);
    }
}

// FAreaCode is set before the label is looked up. If codes repeat in the table, the last match
// names the label. A code that is not in the table but is 0 or more shows as, for example, "コード
// 999". A negative code keeps the 未選択 text.
void TFeedPage::ShowArea(int code) {
    FAreaCode = code;
    QString text = QStringLiteral("未選択（Tobrel には 350 が送られます）");
    for (const TEewArea& area : FAreas)
        if (area.Code == code)
            text = QString::fromStdString(area.Label());
    if (code >= 0 && text.startsWith(QStringLiteral("未選択")))
        text = QStringLiteral("コード %1").arg(code);
    FeedAreaLabel->setText(QStringLiteral("地域: ") + text);
}

void TFeedPage::SourceClick() {
    FeedApiKeyBox->setEnabled(HasDmdata(ChosenSources()));
}

void TFeedPage::SaveClick() {
    TFeedSetup setup;
    setup.Sources = ChosenSources();
    setup.Latitude = FeedLatitudeBox->text().toStdString();
    setup.Longitude = FeedLongitudeBox->text().toStdString();
    setup.AreaCode = FAreaCode;
    // The key box is read only when DM-D.S.S is among the chosen sources. Otherwise NewApiKey
    // keeps its default.
    if (HasDmdata(setup.Sources))
        setup.NewApiKey = FeedApiKeyBox->text().toStdString();
    const std::string problem = FeedSetupProblem(setup, FKeyStored);
    // When FeedSetupProblem reports something, nothing is written and the problem text replaces
    // the message.
    if (!problem.empty()) {
        FeedMessageLabel->setText(QString::fromStdString(problem));
        return;
    }
    try {
        TIniFile ini(FFeedIniPath);
        StoreFeedSetup(ini, setup);
    } catch (const std::exception& e) {
        WriteErrorLog("TFeedPage.SaveClick", e.what());
        // The exception text is taken as local 8-bit, and the same text goes to the error log.
        FeedMessageLabel->setText(QStringLiteral("Feed.ini に書けません: ") +
                                  QString::fromLocal8Bit(e.what()));
        return;
    }
    // Reloads the page from what was written and clears the key box. The run switch is untouched,
    // so FApplied gets the user's setting.
    Refresh();
    const std::string note =
        FApplied ? FApplied(FeedRunCheckBox->isChecked(), !setup.Sources.empty())
                 : std::string();
    FeedMessageLabel->setText(QStringLiteral("保存しました") +
                              (note.empty() ? QString() : QStringLiteral("。") +
                                                              QString::fromStdString(note)));
    RefreshStatus();
}

void TFeedPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The status is shown at once on showing, rather than after the first one-second tick.
    RefreshStatus();
    FStatusTimer->start();
}

void TFeedPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Polling stops while the page is hidden and resumes in showEvent.
    FStatusTimer->stop();
}

} // namespace tobrel
