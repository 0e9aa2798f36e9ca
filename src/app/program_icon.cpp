/*
 * Loads the program's icon and emblem from the compiled-in Qt resources, registering those
 * resources once, on first use.
 */
#include "app/program_icon.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this global helper.
static void InitProgramResources() {
    Q_INIT_RESOURCE(tobrel);
}

namespace tobrel {

namespace {

void EnsureResources() {
    // A function-local static runs the registration exactly once, even when several threads get
    // here first.
    static const bool done = [] {
        InitProgramResources();
        return true;
    }();
    (void)done;
}

} // namespace

QIcon ProgramIcon() {
    EnsureResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/tobrel/tobrel-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap ProgramEmblem() {
    EnsureResources();
    return QPixmap(QStringLiteral(":/tobrel/emblem.png"));
}

} // namespace tobrel
