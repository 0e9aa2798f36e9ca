#pragma once

// One group per further destination for the "投稿設定" page: Misskey,
// Mastodon and Bluesky, each with "有効", the server, the token (or the
// handle and the app password), masked, and "接続テスト", which shows the
// account or the error beside it. Every edit goes straight into the
// destination set's accounts; the changed callback tells the window that the
// settings changed.

#include <functional>

#include <QWidget>

#include "posting/destination_set.h"

class QCheckBox;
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
        QLineEdit* Token = nullptr;    // Misskey and Mastodon
        QLineEdit* Handle = nullptr;   // Bluesky
        QLineEdit* Password = nullptr; // Bluesky's app password
        QPushButton* Test = nullptr;
        QLabel* Result = nullptr;
    };
    TGroup Misskey;
    TGroup Mastodon;
    TGroup Bluesky;

    void TestClick(TDestinationSet::TKind kind);

private:
    TGroup MakeGroup(const QString& title, const QString& name, bool bluesky);
    void Store();

    TDestinationSet& FDestinations;
    std::function<void()> FChanged;
    bool FRefreshing = false;
};

} // namespace tobrel
