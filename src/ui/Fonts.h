#pragma once
// The classic Japanese font names and the IPA fonts that stand in for them.
//
// Screens name their fonts as designed ("ＭＳ ゴシック", "ＭＳ 明朝", "ＭＳ Ｐゴシック",
// "ＭＳ Ｐ明朝"); setupFonts(), called once at start (before the first window), makes Qt
// substitute IPAGothic, IPAMincho, IPAPGothic and IPAPMincho for them. The program's default
// font becomes "ＭＳ Ｐゴシック" 9 points, the classic forms' default.
#include <QFont>
#include <QString>

namespace ui {

namespace font {
inline const QString Gothic = QStringLiteral("ＭＳ ゴシック");
inline const QString Mincho = QStringLiteral("ＭＳ 明朝");
inline const QString PGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString PMincho = QStringLiteral("ＭＳ Ｐ明朝");
}

void setupFonts();
// Only the substitutions of setupFonts (for drawing off-screen, e.g. printing in tests).
void substituteClassicFonts();

// A font by its classic name and size in points.
QFont classicFont(const QString& family, double points);

// Gives a screen control's font the family its design names. The Mincho stand-ins have one thin
// weight: a number box drawn in it beside Gothic captions reads as disabled, so on screen a
// Mincho family is drawn at a heavier weight (printing keeps its own fonts).
void setScreenFamily(QFont& f, const QString& family);

}
