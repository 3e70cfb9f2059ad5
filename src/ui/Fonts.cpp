/*
 * Registers the font substitutions, sets the application font, and builds or adjusts single fonts
 * by family name.
 */
#include "ui/Fonts.h"

#include <QApplication>

namespace ui {

void setupFonts()
{
    substituteClassicFonts();
    QApplication::setFont(classicFont(font::PGothic, 9));
}

void substituteClassicFonts()
{
    QFont::insertSubstitution(font::Gothic, QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(font::Mincho, QStringLiteral("IPAMincho"));
    QFont::insertSubstitution(font::PGothic, QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(font::PMincho, QStringLiteral("IPAPMincho"));
}

QFont classicFont(const QString& family, double points)
{
    QFont f(family);
    f.setPointSizeF(points);
    return f;
}

void setScreenFamily(QFont& f, const QString& family)
{
    f.setFamily(family);
    // Other families keep the weight f came with, so a font already made bold stays bold when it
    // changes to Gothic.
    if (family == font::Mincho || family == font::PMincho)
        f.setWeight(QFont::Bold);
}

}
