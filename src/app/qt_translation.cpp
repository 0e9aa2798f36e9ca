/*
 * Loads Qt's Japanese base translation from the folder where this Qt keeps its translations,
 * installs it on the application and reports whether both steps worked.
 */
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tobrel {

bool InstallQtTranslation(QCoreApplication& app) {
    // Parented to app so it lives as long as the application; when loading or installing fails it
    // is deleted at once.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace tobrel
