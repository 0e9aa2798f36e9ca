#pragma once

// Where a window goes on a screen: inside the screen's available area (the
// part no panel covers), whatever place the settings remember.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tobrel {

struct TWindowPlacement {
    QPoint Position; // the frame's top-left corner (QWidget::move)
    QSize Size;      // the window without its frame (QWidget::resize)
    bool operator==(const TWindowPlacement&) const = default;
};

// A window of size (its frame adds frame around it) wanted with its frame's
// top-left corner at wanted, on a screen whose available area is available.
// The size shrinks to what the area holds, never below minimum (a window
// still larger than the area keeps its top-left corner inside it). A place
// that leaves part of the frame outside the area moves in just enough; a
// place outside the area altogether centres the window in it.
TWindowPlacement PlaceWindow(const QRect& available, QPoint wanted, QSize size, QSize minimum,
                             const QMargins& frame);

} // namespace tobrel
