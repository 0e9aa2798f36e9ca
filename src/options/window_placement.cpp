#include "options/window_placement.h"

#include <algorithm>

namespace tobrel {

TWindowPlacement PlaceWindow(const QRect& available, QPoint wanted, QSize size, QSize minimum,
                             const QMargins& frame) {
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize room = available.size() - extra;
    size = size.boundedTo(room).expandedTo(minimum);
    const QSize outer = size + extra;

    if (!available.intersects(QRect(wanted, outer)))
        wanted = QPoint(available.left() + (available.width() - outer.width()) / 2,
                        available.top() + (available.height() - outer.height()) / 2);
    // Right and bottom edges in first, then the left and top ones, so that a
    // window larger than the area keeps its title bar on the screen.
    const int right = available.left() + available.width() - outer.width();
    const int bottom = available.top() + available.height() - outer.height();
    wanted.setX(std::max(std::min(wanted.x(), right), available.left()));
    wanted.setY(std::max(std::min(wanted.y(), bottom), available.top()));
    return {wanted, size};
}

} // namespace tobrel
