/*
 * Finds Qt's own translation file and installs it; installQtTranslation hands the system locale to
 * loadQtTranslation and passes what it finds to the application.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

std::unique_ptr<QTranslator> loadQtTranslation(const QLocale& locale, const QString& folder)
{
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    // The "C" locale names no language, so it goes straight to the Japanese file.
    if (locale.language() != QLocale::C
        && translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
        return translator;
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), dir))
        return translator;
    return nullptr;
}

bool installQtTranslation()
{
    std::unique_ptr<QTranslator> translator = loadQtTranslation(QLocale::system());
    if (!translator)
        return false;
    QTranslator* kept = translator.release();
    // installTranslator takes no ownership; as the application's child the translator outlives
    // this function and is deleted with the application.
    kept->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(kept);
    return true;
}

}
