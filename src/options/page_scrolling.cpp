#include "options/page_scrolling.h"

#include <QLayout>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tobrel {

namespace {

// The rows a page shows at the least.
constexpr int MinimumRows = 5;

} // namespace

TPageScrollArea::TPageScrollArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int TPageScrollArea::ScrollBarRoom() const {
    // A scroll bar drawn over the contents while it scrolls takes no room.
    if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, verticalScrollBar()))
        return 0;
    return verticalScrollBar()->sizeHint().width();
}

QSize TPageScrollArea::sizeHint() const {
    // QScrollArea caps its hint at a size of its own; a page wants all of itself.
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) +
           QSize(frame + ScrollBarRoom(), frame);
}

QSize TPageScrollArea::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    const int width = widget() ? widget()->minimumSizeHint().width() : 0;
    return QSize(width + frame + ScrollBarRoom(),
                 MinimumRows * fontMetrics().lineSpacing() + frame);
}

void MakePagesScrollable(QTabWidget* tabs) {
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        if (PageScrollArea(page) || !page->layout())
            continue;
        auto* contents = new QWidget;
        contents->setObjectName(page->objectName() + QStringLiteral("Contents"));
        // Setting the page's layout on the contents moves its controls there.
        contents->setLayout(page->layout());
        auto* area = new TPageScrollArea(page);
        area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
        area->setWidget(contents);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(area);
    }
}

TPageScrollArea* PageScrollArea(QWidget* page) {
    if (!page || !page->layout() || page->layout()->count() != 1)
        return nullptr;
    return dynamic_cast<TPageScrollArea*>(page->layout()->itemAt(0)->widget());
}

} // namespace tobrel
