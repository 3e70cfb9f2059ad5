#pragma once
// Qt's own dialogs (printer, file, standard buttons) in the user's language: Qt's translation
// file qtbase_<language>.qm from the folder Qt keeps its translations in (Debian package
// qt6-translations-l10n).
#include <QLocale>
#include <QString>
#include <memory>

class QTranslator;

namespace ui {

// The translation for the locale, or Japanese when the locale is "C" or Qt has no translation
// for it; nullptr when neither file is there (Qt's dialogs then stay in English). folder
// defaults to QLibraryInfo::path(QLibraryInfo::TranslationsPath).
std::unique_ptr<QTranslator> loadQtTranslation(const QLocale& locale, const QString& folder = QString());

// Start-up: installs loadQtTranslation(QLocale::system()) into the application, which keeps
// it. False when no file was found (not an error).
bool installQtTranslation();

}
