#pragma once

#include <QIcon>
#include <QPixmap>

namespace tobrel {

// The program's icon in all its sizes, and the 48 x 48 emblem of the start window.
QIcon ProgramIcon();
QPixmap ProgramEmblem();

} // namespace tobrel
