/*
 * A two-arrow stepper that never moves itself when clicked. A click, or an up or down key in the
 * associated widget, emits ChangingEx with the proposed position. Only SetPosition, called by the
 * owner, changes the position and updates which arrows are enabled.
 */
#include "options/up_down.h"

#include <algorithm>

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tobrel {

namespace {

QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // With auto-repeat, a held button emits clicked again and again. Each repeat proposes the same
    // FPosition + 1 until the owner calls SetPosition.
    button->setAutoRepeat(true);
    button->setFixedSize(18, 12);
    // The arrows take no focus, so clicking one leaves keyboard focus in the associated box.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TUpDown::TUpDown(int min, int max, QWidget* parent)
    : QWidget(parent), FMin(min), FMax(max), FPosition(min) {
    FUp = MakeArrow(Qt::UpArrow, this);
    FDown = MakeArrow(Qt::DownArrow, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FUp);
    layout->addWidget(FDown);
    setFixedSize(18, 24);
    connect(FUp, &QToolButton::clicked, this, &TUpDown::StepUp);
    connect(FDown, &QToolButton::clicked, this, &TUpDown::StepDown);
    UpdateButtons();
}

void TUpDown::SetPosition(int position) {
    // For example, with min 0 and max 7, SetPosition(9) stores 7 and disables the up arrow.
    FPosition = std::clamp(position, FMin, FMax);
    UpdateButtons();
}

void TUpDown::StepUp() {
    if (FPosition < FMax)
        emit ChangingEx(FPosition + 1);
}

void TUpDown::StepDown() {
    if (FPosition > FMin)
        emit ChangingEx(FPosition - 1);
}

void TUpDown::SetAssociate(QWidget* associate) {
    // The filter is removed from the previous box, so only the current box steps the control.
    if (FAssociate)
        FAssociate->removeEventFilter(this);
    FAssociate = associate;
    if (FAssociate)
        FAssociate->installEventFilter(this);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FAssociate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up) {
            StepUp();
            // Returning true consumes the key, so the box does not also handle it.
            return true;
        }
        if (key == Qt::Key_Down) {
            StepDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::UpdateButtons() {
    FUp->setEnabled(FPosition < FMax);
    FDown->setEnabled(FPosition > FMin);
}

} // namespace tobrel
