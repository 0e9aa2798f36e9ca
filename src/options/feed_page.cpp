#include "options/feed_page.h"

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

QLabel* TermsLabel(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    label->setIndent(22);
    label->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return label;
}

QLabel* ValueLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("—"), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// The page offers one road: the first of the roads Feed.ini names that it
// knows; fsNone when there is none such.
TFeedSettings::TSource ShownRoad(const std::vector<TFeedSettings::TSource>& sources) {
    for (const TFeedSettings::TSource source : sources)
        if (source == TFeedSettings::fsDmdata || source == TFeedSettings::fsWolfx)
            return source;
    return TFeedSettings::fsNone;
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
    Refresh();
}

QGroupBox* TFeedPage::MakeSourceGroup() {
    auto* group = new QGroupBox(QStringLiteral("受信元"), this);
    FeedSourceNone = new QRadioButton(QStringLiteral("なし"), group);
    FeedSourceNone->setObjectName(QStringLiteral("FeedSourceNone"));
    FeedSourceWolfx = new QRadioButton(QStringLiteral("Wolfx（無料・非商用）"), group);
    FeedSourceWolfx->setObjectName(QStringLiteral("FeedSourceWolfx"));
    FeedSourceDmdata = new QRadioButton(QStringLiteral("DM-D.S.S（有料・API キー）"), group);
    FeedSourceDmdata->setObjectName(QStringLiteral("FeedSourceDmdata"));
    auto* buttons = new QButtonGroup(group);
    for (QRadioButton* button : {FeedSourceNone, FeedSourceWolfx, FeedSourceDmdata}) {
        buttons->addButton(button);
        connect(button, &QRadioButton::toggled, this, &TFeedPage::SourceClick);
    }
    FeedApiKeyBox = new QLineEdit(group);
    FeedApiKeyBox->setObjectName(QStringLiteral("FeedApiKeyBox"));
    FeedApiKeyBox->setEchoMode(QLineEdit::Password);
    auto* key = new QHBoxLayout;
    key->setContentsMargins(22, 0, 0, 0);
    key->addWidget(new QLabel(QStringLiteral("API キー:"), group));
    key->addWidget(FeedApiKeyBox, 1);

    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(2);
    layout->addWidget(FeedSourceNone);
    layout->addWidget(FeedSourceWolfx);
    layout->addWidget(TermsLabel("無料ですが商用には使えません。データを公式の警報として"
                                 "示すことは利用規約で禁じられています。津波の情報、"
                                 "長周期地震動、南海トラフ地震に関連する情報は配信されません"
                                 "（地震情報は届きます）。",
                                 group));
    layout->addWidget(FeedSourceDmdata);
    layout->addWidget(TermsLabel("有料の契約と API キーが要ります。受け取った速報をリアルタイムで"
                                 "二次配信することは推奨されていません。",
                                 group));
    layout->addLayout(key);
    layout->addWidget(TermsLabel("キーは一目では読めない形で保存しますが、暗号化ではありません。"
                                 "守るのは Feed.ini のモード 0600 です。",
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
    connect(FeedAreaSearchBox, &QLineEdit::textChanged, this, &TFeedPage::FilterAreas);
    connect(FeedAreaList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) {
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
    layout->addRow(FeedNoticeLabel);
    layout->addRow(FeedNoteLabel);
    return group;
}

void TFeedPage::Refresh() {
    const TIniFile ini(FFeedIniPath);
    const TFeedSetup setup = ReadFeedSetup(ini);
    FKeyStored = HasStoredApiKey(ini);
    const TFeedSettings::TSource shown = ShownRoad(setup.Sources);
    if (shown == TFeedSettings::fsWolfx)
        FeedSourceWolfx->setChecked(true);
    else if (shown == TFeedSettings::fsDmdata)
        FeedSourceDmdata->setChecked(true);
    else
        FeedSourceNone->setChecked(true);
    FeedApiKeyBox->clear();
    FeedApiKeyBox->setPlaceholderText(FKeyStored ? QStringLiteral("保存済み（変えるときだけ入力）")
                                                 : QStringLiteral("未設定"));
    FeedLatitudeBox->setText(QString::fromStdString(setup.Latitude));
    FeedLongitudeBox->setText(QString::fromStdString(setup.Longitude));
    ShowArea(setup.AreaCode);
    SourceClick();
    RefreshStatus();
}

bool TFeedPage::SourceChosen() const {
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
    if (auto* form = qobject_cast<QFormLayout*>(FeedRoadsLabel->parentWidget()->layout()))
        if (QWidget* label = form->labelForField(FeedRoadsLabel))
            label->setVisible(!roads.isEmpty());
    FeedErrorLabel->setText(status.View.LastError.empty()
                                ? QStringLiteral("なし")
                                : QString::fromStdString(status.View.LastError));
    FeedNoticeLabel->setText(QString::fromStdString(status.View.Notice));
    FeedNoticeLabel->setVisible(!status.View.Notice.empty());
    FeedNoteLabel->setText(QString::fromStdString(status.Note));
    FeedNoteLabel->setVisible(!status.Note.empty());
}

void TFeedPage::FilterAreas(const QString& text) {
    const QSignalBlocker blocker(FeedAreaList);
    FeedAreaList->clear();
    for (const TEewArea& area : FilterEewAreas(FAreas, text.toStdString())) {
        auto* item = new QListWidgetItem(QString::fromStdString(area.Label()), FeedAreaList);
        item->setData(Qt::UserRole, area.Code);
        if (area.Code == FAreaCode)
            FeedAreaList->setCurrentItem(item);
    }
}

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
    FeedApiKeyBox->setEnabled(FeedSourceDmdata->isChecked());
}

void TFeedPage::SaveClick() {
    TFeedSetup setup;
    if (FeedSourceWolfx->isChecked())
        setup.Sources = {TFeedSettings::fsWolfx};
    else if (FeedSourceDmdata->isChecked())
        setup.Sources = {TFeedSettings::fsDmdata};
    // The roads Feed.ini names stay when the choice on the page is the one shown.
    const std::vector<TFeedSettings::TSource> stored =
        ReadFeedSetup(TIniFile(FFeedIniPath)).Sources;
    if (ShownRoad(setup.Sources) == ShownRoad(stored))
        setup.Sources = stored;
    setup.Latitude = FeedLatitudeBox->text().toStdString();
    setup.Longitude = FeedLongitudeBox->text().toStdString();
    setup.AreaCode = FAreaCode;
    if (FeedSourceDmdata->isChecked())
        setup.NewApiKey = FeedApiKeyBox->text().toStdString();
    const std::string problem = FeedSetupProblem(setup, FKeyStored);
    if (!problem.empty()) {
        FeedMessageLabel->setText(QString::fromStdString(problem));
        return;
    }
    try {
        TIniFile ini(FFeedIniPath);
        StoreFeedSetup(ini, setup);
    } catch (const std::exception& e) {
        WriteErrorLog("TFeedPage.SaveClick", e.what());
        FeedMessageLabel->setText(QStringLiteral("Feed.ini に書けません: ") +
                                  QString::fromLocal8Bit(e.what()));
        return;
    }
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
    RefreshStatus();
    FStatusTimer->start();
}

void TFeedPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FStatusTimer->stop();
}

} // namespace tobrel
