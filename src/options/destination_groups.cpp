/*
 * Builds the three destination groups and keeps them in step with TDestinationSet's accounts.
 * MakeGroup lays out one group and connects its controls. Switches and choices call Store with no
 * boxes, each text box calls Store for itself alone, and host boxes go through ApplyHost, which
 * checks them with ReadServerName. Refresh copies the accounts into the widgets with FRefreshing
 * set, so the signals it causes write nothing back. Every write goes through SetAccounts and then
 * the optional FChanged callback, and only when a value actually differs.
 */
#include "options/destination_groups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/destination_sections.h"

namespace tobrel {

namespace {

QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Returns a reference into the caller's copy of the accounts, so ApplyHost can change just the one
// host. Any kind that is neither Misskey nor Mastodon falls through to the Bluesky host.
std::string& HostOf(TDestinationAccounts& accounts, TDestinationSet::TKind kind) {
    switch (kind) {
    case TDestinationSet::dkMisskey:
        return accounts.Misskey.Host;
    case TDestinationSet::dkMastodon:
        return accounts.Mastodon.Host;
    case TDestinationSet::dkBluesky:
        break;
    }
    return accounts.Bluesky.Host;
}

std::string ToUtf8(const QLineEdit* box) {
    // Surrounding whitespace is trimmed, so a token pasted as " abc " is stored as "abc".
    // toStdString gives UTF-8.
    return box->text().trimmed().toStdString();
}

// The 公開範囲 a destination offers: caption and the value the settings keep.
struct TVisibilityChoice {
    const char* Caption;
    const char* Value;
};
// The Value strings are what the combo boxes carry as item data and what VisibilityOf reads back.
// The captions are only shown.
const TVisibilityChoice MisskeyVisibilities[] = {
    {"パブリック", "public"}, {"ホーム", "home"}, {"フォロワー", "followers"}};
const TVisibilityChoice MastodonVisibilities[] = {
    {"公開", "public"}, {"未収載", "unlisted"}, {"フォロワー限定", "private"}};

void ShowVisibility(QComboBox* box, const std::string& value) {
    const int index = box->findData(FromUtf8(value));
    // A stored value that no item carries selects the first item. Examples are an empty value, or
    // Mastodon's "unlisted" stored for Misskey. The next Store then writes that first item's
    // value.
    box->setCurrentIndex(index < 0 ? 0 : index);
}

std::string VisibilityOf(const QComboBox* box) {
    return box->currentData().toString().toStdString();
}

QLineEdit* MaskedBox(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    // Password echo hides what is typed. The style sheet sets the character used for the mask.
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return box;
}

} // namespace

TDestinationGroups::TDestinationGroups(TDestinationSet& destinations, QWidget* parent)
    : QWidget(parent), FDestinations(destinations) {
    setObjectName(QStringLiteral("DestinationGroups"));
    Misskey = MakeGroup(QStringLiteral("Misskey"), QStringLiteral("Misskey"),
                        TDestinationSet::dkMisskey);
    Mastodon = MakeGroup(QStringLiteral("Mastodon"), QStringLiteral("Mastodon"),
                         TDestinationSet::dkMastodon);
    Bluesky = MakeGroup(QStringLiteral("Bluesky"), QStringLiteral("Bluesky"),
                        TDestinationSet::dkBluesky);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const TGroup* group : {&Misskey, &Mastodon, &Bluesky})
        layout->addWidget(group->Box);

    const std::pair<TGroup*, TDestinationSet::TKind> kinds[] = {
        {&Misskey, TDestinationSet::dkMisskey},
        {&Mastodon, TDestinationSet::dkMastodon},
        {&Bluesky, TDestinationSet::dkBluesky}};
    // The init-capture copies kind into each lambda, because a structured binding cannot be
    // captured by name before C++20.
    for (const auto& [group, kind] : kinds)
        connect(group->Host, &QLineEdit::editingFinished, this,
                [this, kind = kind] { ApplyHost(kind); });
    connect(Misskey.Test, &QPushButton::clicked, this,
            [this] { TestClick(TDestinationSet::dkMisskey); });
    connect(Mastodon.Test, &QPushButton::clicked, this,
            [this] { TestClick(TDestinationSet::dkMastodon); });
    connect(Bluesky.Test, &QPushButton::clicked, this,
            [this] { TestClick(TDestinationSet::dkBluesky); });
    // Fills the boxes from the set as it stands when the widget is built.
    Refresh();
}

TDestinationGroups::TGroup TDestinationGroups::MakeGroup(const QString& title, const QString& name,
                                                         TDestinationSet::TKind kind) {
    TGroup group;
    group.Box = new QGroupBox(title, this);
    group.Box->setObjectName(name + QStringLiteral("Box"));
    group.Enabled = new QCheckBox(QStringLiteral("有効"), group.Box);
    group.Enabled->setObjectName(name + QStringLiteral("Enabled"));
    group.Host = new QLineEdit(group.Box);
    group.Host->setObjectName(name + QStringLiteral("Host"));
    group.HostReason = new QLabel(group.Box);
    group.HostReason->setObjectName(name + QStringLiteral("HostReason"));
    group.HostReason->setWordWrap(true);
    group.Test = new QPushButton(QStringLiteral("接続テスト"), group.Box);
    group.Test->setObjectName(name + QStringLiteral("Test"));
    group.Result = new QLabel(group.Box);
    group.Result->setObjectName(name + QStringLiteral("Result"));
    group.Result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    group.Result->setWordWrap(true);

    auto* grid = new QGridLayout(group.Box);
    grid->setColumnStretch(1, 1);
    grid->addWidget(group.Enabled, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("サーバー"), group.Box), 1, 0);
    grid->addWidget(group.Host, 1, 1);
    grid->addWidget(group.HostReason, 2, 1);
    // Rows 0 to 2 are common to all groups. Bluesky then puts the handle on row 3, the password on
    // 4 and the test on 5. Misskey puts the token on 3, visibility on 4 and the test on 5.
    // Mastodon adds the note on 5, so its test is on 6.
    int row = 3;
    if (kind == TDestinationSet::dkBluesky) {
        group.Handle = new QLineEdit(group.Box);
        group.Handle->setObjectName(name + QStringLiteral("Handle"));
        group.Password = MaskedBox(group.Box, name + QStringLiteral("AppPassword"));
        grid->addWidget(new QLabel(QStringLiteral("ハンドル"), group.Box), row, 0);
        grid->addWidget(group.Handle, row++, 1);
        grid->addWidget(new QLabel(QStringLiteral("アプリパスワード"), group.Box), row, 0);
        grid->addWidget(group.Password, row++, 1);
    } else {
        group.Token = MaskedBox(group.Box, name + QStringLiteral("Token"));
        grid->addWidget(new QLabel(QStringLiteral("アクセストークン"), group.Box), row, 0);
        grid->addWidget(group.Token, row++, 1);
    }
    // Only Misskey and Mastodon get a Visibility box, and only Misskey gets LocalOnly. For Bluesky
    // both stay null, which is why Refresh and Store touch them only for the other two groups.
    if (kind != TDestinationSet::dkBluesky) {
        const bool misskey = kind == TDestinationSet::dkMisskey;
        group.Visibility = new QComboBox(group.Box);
        group.Visibility->setObjectName(name + QStringLiteral("Visibility"));
        // Both arrays have the type const TVisibilityChoice[3], so the conditional yields an array
        // lvalue that the range-for can walk.
        for (const TVisibilityChoice& choice : misskey ? MisskeyVisibilities : MastodonVisibilities)
            group.Visibility->addItem(QString::fromUtf8(choice.Caption),
                                      QString::fromLatin1(choice.Value));
        auto* visibility = new QHBoxLayout;
        visibility->addWidget(group.Visibility);
        if (misskey) {
            group.LocalOnly = new QCheckBox(QStringLiteral("連合なし"), group.Box);
            group.LocalOnly->setObjectName(name + QStringLiteral("LocalOnly"));
            group.LocalOnly->setToolTip(
                QStringLiteral("ほかのサーバーには配信せず、このサーバーの中だけに投稿します"));
            visibility->addWidget(group.LocalOnly);
            connect(group.LocalOnly, &QCheckBox::toggled, this, [this] { Store(); });
        }
        visibility->addStretch(1);
        grid->addWidget(new QLabel(QStringLiteral("公開範囲"), group.Box), row, 0);
        grid->addLayout(visibility, row++, 1);
        if (!misskey) {
            auto* note = new QLabel(QStringLiteral("ボットには「未収載」での投稿を求めるサーバーが多くあります。"
                                                   "サーバーのルールを確かめてください。"),
                                    group.Box);
            note->setObjectName(name + QStringLiteral("VisibilityNote"));
            note->setWordWrap(true);
            grid->addWidget(note, row++, 1);
        }
        // This also fires when Refresh calls ShowVisibility. FRefreshing makes that Store return
        // at once.
        connect(group.Visibility, &QComboBox::currentIndexChanged, this, [this] { Store(); });
    }
    grid->addWidget(group.Test, row, 0);
    grid->addWidget(group.Result, row, 1);

    connect(group.Enabled, &QCheckBox::toggled, this, [this] { Store(); });
    // A token, handle or password counts once its box is left (or on Return
    // or "接続テスト"), never half typed.
    for (QLineEdit* box : {group.Token, group.Handle, group.Password})
        if (box)
            connect(box, &QLineEdit::editingFinished, this, [this, box] { Store({box}); });
    return group;
}

void TDestinationGroups::Refresh() {
    // setChecked and setCurrentIndex below emit toggled and currentIndexChanged, which call Store.
    // Without the flag, Store would read widgets that are only partly updated and write them back
    // as accounts.
    FRefreshing = true;
    const TDestinationAccounts& accounts = FDestinations.Accounts();
    Misskey.Enabled->setChecked(accounts.Misskey.Enabled);
    Misskey.Host->setText(FromUtf8(accounts.Misskey.Host));
    Misskey.Token->setText(FromUtf8(accounts.Misskey.Token));
    ShowVisibility(Misskey.Visibility, accounts.Misskey.Visibility);
    Misskey.LocalOnly->setChecked(accounts.Misskey.LocalOnly);
    Mastodon.Enabled->setChecked(accounts.Mastodon.Enabled);
    Mastodon.Host->setText(FromUtf8(accounts.Mastodon.Host));
    Mastodon.Token->setText(FromUtf8(accounts.Mastodon.Token));
    ShowVisibility(Mastodon.Visibility, accounts.Mastodon.Visibility);
    Bluesky.Enabled->setChecked(accounts.Bluesky.Enabled);
    Bluesky.Host->setText(FromUtf8(accounts.Bluesky.Host));
    Bluesky.Handle->setText(FromUtf8(accounts.Bluesky.Handle));
    Bluesky.Password->setText(FromUtf8(accounts.Bluesky.AppPassword));
    // The hosts just shown are the stored ones, so any earlier refusal reason no longer applies.
    for (const TGroup* group : {&Misskey, &Mastodon, &Bluesky})
        group->HostReason->clear();
    FRefreshing = false;
}

void TDestinationGroups::Store(std::initializer_list<const QLineEdit*> boxes) {
    if (FRefreshing)
        return;
    // Starts from the stored accounts, so the hosts and any box not named keep their stored
    // values. The switches and choices are always read from the widgets.
    TDestinationAccounts accounts = FDestinations.Accounts();
    const TDestinationAccounts before = accounts;
    accounts.Misskey.Enabled = Misskey.Enabled->isChecked();
    accounts.Misskey.Visibility = VisibilityOf(Misskey.Visibility);
    accounts.Misskey.LocalOnly = Misskey.LocalOnly->isChecked();
    accounts.Mastodon.Enabled = Mastodon.Enabled->isChecked();
    accounts.Mastodon.Visibility = VisibilityOf(Mastodon.Visibility);
    accounts.Bluesky.Enabled = Bluesky.Enabled->isChecked();
    const std::pair<const QLineEdit*, std::string*> fields[] = {
        {Misskey.Token, &accounts.Misskey.Token},
        {Mastodon.Token, &accounts.Mastodon.Token},
        {Bluesky.Handle, &accounts.Bluesky.Handle},
        {Bluesky.Password, &accounts.Bluesky.AppPassword}};
    // A named box is matched against the four text fields. TestClick passes null for fields a
    // group lacks (Misskey's Handle and Password), and null matches none of the entries.
    for (const QLineEdit* box : boxes)
        for (const auto& [field, value] : fields)
            if (field == box)
                *value = ToUtf8(box);
    // When nothing differs, neither SetAccounts nor FChanged runs, so leaving a box unedited
    // reports no change.
    if (accounts == before)
        return;
    FDestinations.SetAccounts(accounts);
    if (FChanged)
        FChanged();
}

TDestinationGroups::TGroup& TDestinationGroups::Group(TDestinationSet::TKind kind) {
    // Any kind other than the two tested maps to Bluesky.
    return kind == TDestinationSet::dkMisskey    ? Misskey
           : kind == TDestinationSet::dkMastodon ? Mastodon
                                                 : Bluesky;
}

bool TDestinationGroups::ApplyHost(TDestinationSet::TKind kind) {
    TGroup& group = Group(kind);
    const TServerName server = ReadServerName(group.Host->text().toStdString());
    // On refusal the reason shows, the box keeps what was typed and the stored host stays.
    if (!server.Ok) {
        group.HostReason->setText(FromUtf8(server.Reason));
        return false;
    }
    group.HostReason->clear();
    // The box is rewritten with the accepted form even when the stored host is unchanged, so the
    // user sees the form that will be used.
    group.Host->setText(FromUtf8(server.Host));
    TDestinationAccounts accounts = FDestinations.Accounts();
    std::string& host = HostOf(accounts, kind);
    // The host is unchanged, so the set is not written and FChanged is not called.
    if (host == server.Host)
        return true;
    host = server.Host;
    FDestinations.SetAccounts(accounts);
    if (FChanged)
        FChanged();
    return true;
}

void TDestinationGroups::TestClick(TDestinationSet::TKind kind) {
    TGroup& group = Group(kind);
    // TestClick is public, so a direct call while a check is running returns here rather than
    // starting a second one.
    if (!group.Test->isEnabled())
        return; // a test of this destination is running
    // The group's text boxes are stored first, then the host, so the check uses what the boxes
    // show. A refused host clears the old result and runs no check.
    Store({group.Token, group.Handle, group.Password});
    if (!ApplyHost(kind)) {
        group.Result->clear();
        return;
    }
    group.Test->setEnabled(false);
    group.Result->setText(QStringLiteral("…"));
    // CheckConnection is called directly. The button stays disabled and the "…" placeholder stays
    // until it returns.
    const TConnectionCheck check = FDestinations.CheckConnection(kind);
    group.Result->setText(FromUtf8(check.Text));
    group.Test->setEnabled(true);
}

} // namespace tobrel
