#pragma once

// Pages that scroll: every page of the options window keeps its controls in
// a scroll area of its own, so the window can be smaller than its tallest
// page (a laptop screen) and every control can still be reached.

#include <QScrollArea>

class QTabWidget;

namespace tobrel {

// A page's scroll area. It asks for the whole page's size, so that on a
// screen with room the page shows without scrolling, and at least for the
// page's width and a few rows. Either way it keeps room beside the page for
// the scroll bar it shows on a screen too low for the page: a page scrolls
// up and down, never sideways.
class TPageScrollArea : public QScrollArea {
public:
    explicit TPageScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // The width of the vertical scroll bar beside the page.
    int ScrollBarRoom() const;
};

// Puts the controls of every page of tabs into a scroll area on that page:
// the page's layout moves onto a widget inside the area. The pages stay the
// tabs' widgets, so selecting a page works as before.
void MakePagesScrollable(QTabWidget* tabs);

// The scroll area on a page made scrollable; null for any other widget.
TPageScrollArea* PageScrollArea(QWidget* page);

} // namespace tobrel
