/*
 * Loads Qt's own German qtbase translation from Qt's translation directory and installs it on the
 * running application, returning false when there is no application or the file cannot be loaded.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zevlo {

bool InstallGermanQtTranslations() {
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Parented to the application so it lives as long as the application; on load failure it is
    // deleted at once.
    auto* translator = new QTranslator(app);
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace zevlo
