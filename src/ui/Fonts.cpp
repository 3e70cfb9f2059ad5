#include "ui/Fonts.h"

#include <QApplication>

namespace ui {

void setupFonts()
{
    QFont::insertSubstitution(font::Gothic, QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(font::Mincho, QStringLiteral("IPAMincho"));
    QFont::insertSubstitution(font::PGothic, QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(font::PMincho, QStringLiteral("IPAPMincho"));
    QApplication::setFont(classicFont(font::PGothic, 9));
}

QFont classicFont(const QString& family, double points)
{
    QFont f(family);
    f.setPointSizeF(points);
    return f;
}

}
