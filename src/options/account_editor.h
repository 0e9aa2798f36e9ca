#pragma once

// The settings of one further account on the "投稿設定" page: "有効", the
// server, the keys of its service as the service table lists them (a token
// or a handle and an app password, masked where secret; choices such as
// the 公開範囲; switches such as 連合なし) and "接続テスト", which shows the
// account or the error beside it. The boxes take effect when they lose
// focus, on Return or on "接続テスト", never per keystroke; the server box
// only in a form it takes (stored as host[:port]), otherwise the reason
// shows beside it and the server in use stays; so does a box whose key the
// service checks (a webhook's address, a bot token). A service without a
// server of its own (Discord, the webhook) shows no server box. The switches
// and choices count at once. The edits go into the destination set's accounts; the
// changed callback tells the page.

#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include <QWidget>

#include "services/destination_set.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tobrel {

struct TService;

class TAccountEditor : public QWidget {
public:
    explicit TAccountEditor(TDestinationSet& destinations, QWidget* parent = nullptr);

    void SetChanged(std::function<void()> changed) { FChanged = std::move(changed); }
    // Shows the account of that name ("Misskey.2") with its service's boxes.
    void ShowAccount(const std::string& name);
    const std::string& AccountName() const { return FName; }
    // Shows the account as the set holds it now.
    void Refresh();
    // The control of one of the service's keys ("Token", "Visibility"); null
    // for a key the service does not have.
    QWidget* Field(const std::string& key) const;

    QLabel* Title;        // "Misskey.2"
    QCheckBox* Enabled;   // "有効"
    QLabel* HostLabel;    // "サーバー", shown where the service has a server of its own
    QLineEdit* Host;      // "サーバー"
    QLabel* HostReason;   // why the server box was refused
    QPushButton* Test;    // "接続テスト"
    QLabel* Result;       // the account, or the error

    void TestClick();

private:
    void Build(const TService& service);
    // Takes the switches, the choices and the boxes named (those left, or
    // those of a "接続テスト") into the account; the other boxes wait until
    // they are left.
    void Store(std::initializer_list<const QLineEdit*> boxes = {});
    // Takes the server box into the account; false when it is refused.
    bool ApplyHost();
    // Whether a box's value of that key is taken; shows or clears the reason.
    bool Accepted(const TService* service, const std::string& key, const std::string& value);

    TDestinationSet& FDestinations;
    std::function<void()> FChanged;
    std::string FName;
    std::string FService;
    QGridLayout* FGrid;
    std::map<std::string, QWidget*> FFields;
    // Why a box's value was refused, by key, for the keys the service checks.
    std::map<std::string, QLabel*> FReasons;
    std::vector<QWidget*> FServiceWidgets; // built for the service shown
    bool FRefreshing = false;
};

} // namespace tobrel
