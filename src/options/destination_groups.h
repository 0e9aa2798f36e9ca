#pragma once

// One group per further destination for the "投稿設定" page: Misskey,
// Mastodon and Bluesky, each with "有効", the server, the token (or the
// handle and the app password), masked, the 公開範囲 of Misskey (with 連合なし)
// and Mastodon, and "接続テスト", which shows the account or the error beside
// it. The boxes take effect when they lose focus, on Return or on
// "接続テスト", never per keystroke; the server box only in a form it takes
// (stored as host[:port]), otherwise the reason shows beside it and the
// server in use stays. The switches and choices count at once. The edits go
// into the destination set's accounts; the changed callback tells the window
// that the settings changed.

#include <functional>
#include <initializer_list>

#include <QWidget>

#include "posting/destination_set.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tobrel {

class TDestinationGroups : public QWidget {
public:
    TDestinationGroups(TDestinationSet& destinations, QWidget* parent = nullptr);

    void SetChanged(std::function<void()> changed) { FChanged = std::move(changed); }
    // Shows the accounts as the set holds them now (after reading the settings).
    void Refresh();

    // The controls of one destination's group.
    struct TGroup {
        QGroupBox* Box = nullptr;
        QCheckBox* Enabled = nullptr;
        QLineEdit* Host = nullptr;
        QLabel* HostReason = nullptr; // why the server box was refused
        QLineEdit* Token = nullptr;    // Misskey and Mastodon
        QLineEdit* Handle = nullptr;   // Bluesky
        QLineEdit* Password = nullptr; // Bluesky's app password
        QComboBox* Visibility = nullptr; // Misskey and Mastodon: 公開範囲
        QCheckBox* LocalOnly = nullptr;  // Misskey: 連合なし
        QPushButton* Test = nullptr;
        QLabel* Result = nullptr;
    };
    TGroup Misskey;
    TGroup Mastodon;
    TGroup Bluesky;

    void TestClick(TDestinationSet::TKind kind);

private:
    TGroup MakeGroup(const QString& title, const QString& name, TDestinationSet::TKind kind);
    TGroup& Group(TDestinationSet::TKind kind);
    // Takes the switches and the boxes named (those left, or those of a
    // "接続テスト") into the accounts; the other boxes wait until they are left.
    void Store(std::initializer_list<const QLineEdit*> boxes = {});
    // Takes the server box into the account; false when it is refused.
    bool ApplyHost(TDestinationSet::TKind kind);

    TDestinationSet& FDestinations;
    std::function<void()> FChanged;
    bool FRefreshing = false;
};

} // namespace tobrel
