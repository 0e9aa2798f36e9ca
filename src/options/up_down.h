#pragma once

#include <QWidget>

class QToolButton;

namespace tobrel {

// A pair of arrow buttons that steps a position between Min and Max, shown
// beside a read-only box that displays the value. It asks before it moves:
// ChangingEx carries the new position, and the owner sets the position it
// accepts with SetPosition.
class TUpDown : public QWidget {
    Q_OBJECT

public:
    TUpDown(int min, int max, QWidget* parent = nullptr);

    int Position() const { return FPosition; }
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    // Kept within Min..Max; emits nothing.
    void SetPosition(int position);

    // What a click would do, for keyboard use and tests.
    void StepUp();
    void StepDown();

    // The box that shows the value: its up and down arrow keys step too.
    void SetAssociate(QWidget* associate);

signals:
    void ChangingEx(int newValue);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateButtons();

    int FMin;
    int FMax;
    int FPosition;
    QToolButton* FUp;
    QToolButton* FDown;
    QWidget* FAssociate = nullptr;
};

} // namespace tobrel
