// Qt's own dialogs speak the user's language, Japanese by default; a missing file is no error.
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Asks the translator directly, without installing it, so the result depends on the loaded file
// alone.
QString printCaption(const QTranslator& t)
{
    return t.translate("QPrintDialog", "Print");
}

}

TEST(QtTranslation, TheLocalesLanguageJapaneseWhenNoneIsSetOrItHasNoTranslation)
{
    // The C locale and Swahili fall back to Japanese; the German row proves that the fallback does
    // not replace a language that has a translation.
    struct Case {
        QLocale locale;
        QString print;
    } cases[] = {
        {QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("印刷")},
        {QLocale::c(), QStringLiteral("印刷")},
        {QLocale(QLocale::Swahili, QLocale::Kenya), QStringLiteral("印刷")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Drucken")},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QTranslator> t = ui::loadQtTranslation(c.locale);
        // The caption check dereferences the pointer, so a null result must stop here.
        ASSERT_TRUE(t) << c.locale.name().toStdString();
        EXPECT_EQ(printCaption(*t), c.print) << c.locale.name().toStdString();
    }
}

TEST(QtTranslation, InstalledItTranslatesQtsOwnTexts)
{
    std::unique_ptr<QTranslator> t = ui::loadQtTranslation(QLocale(QLocale::Japanese, QLocale::Japan));
    ASSERT_TRUE(t);
    // Installing does not pass ownership: t has to outlive its use by the application.
    QCoreApplication::installTranslator(t.get());
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("印刷"));
    // Removed again so that later tests see the source texts, which the last check confirms.
    QCoreApplication::removeTranslator(t.get());
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Print"));
}

TEST(QtTranslation, AMissingFileIsNoError)
{
    // Two ways to have no file: a directory that exists but is empty, and a path below it that
    // does not exist. Both give a null pointer.
    QTemporaryDir empty;
    EXPECT_FALSE(ui::loadQtTranslation(QLocale(QLocale::Japanese, QLocale::Japan), empty.path()));
    EXPECT_FALSE(ui::loadQtTranslation(QLocale::c(), empty.path() + QStringLiteral("/none")));
}
