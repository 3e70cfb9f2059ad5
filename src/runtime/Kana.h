#pragma once
// Readings are stored in half-width katakana. What an input method delivers (hiragana,
// full-width katakana, full-width letters and digits) is brought into that form before it is
// stored or compared with a stored reading.
#include <QString>

namespace kana {

// Hiragana and full-width katakana become half-width katakana (a voiced or semi-voiced kana
// becomes the base kana followed by ﾞ or ﾟ; small ヵ ヶ ゎ become ｶ ｹ ﾜ), the full-width
// forms of ASCII become ASCII, the ideographic blank a half-width blank, and 。「」、・ー
// ゛゜ their half-width forms. Every other character is kept.
QString toHalfWidth(const QString& text);
// The full-width forms of ASCII become ASCII and the ideographic blank a half-width blank, one
// character for one; every other character is kept (what a box for codes and numbers reads).
QString toAscii(const QString& text);

}
