#pragma once

class QCoreApplication;

namespace tobrel {

// Qt's own words (the buttons of its dialogs, the context menus of text
// boxes) in Japanese, as the rest of the windows: Qt's translation of its
// base module, from where this Qt keeps its translations (Debian's package
// of Qt 6 translations). Without it they stay in English. Returns whether it
// was loaded; the translator belongs to app.
bool InstallQtTranslation(QCoreApplication& app);

} // namespace tobrel
