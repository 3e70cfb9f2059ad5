#pragma once
// The runtime's conversions between numbers and text: reading numeric text (surrounding
// blanks and thousands commas accepted), integer conversion with halves to even, and the
// decimal text the runtime's Str writes.
#include "runtime/Currency.h"
#include <QString>
#include <cstdint>
#include <optional>

namespace convert {

// Numeric text as the runtime reads it: blanks around the number, a sign, digits with
// thousands commas between them, one ".", digits, an optional exponent ("1E3"). Nullopt
// when the text is not such a number (empty, letters, "1-2", "12a").
std::optional<double> readNumber(const QString& text);
// The same text read exactly as currency, further decimals rounded half to even. Nullopt when
// not a number; a number outside the currency range clamps to the range.
std::optional<Currency> readCurrency(const QString& text);

// Integer conversion of a number: halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), clamped
// to the type's range; not-a-number gives 0.
int32_t roundToInt32(double v);
int16_t roundToInt16(double v);
int32_t clampToInt32(int64_t v);
int16_t clampToInt16(int64_t v);
bool fitsInt16(double v);   // true when the rounded value lies in the 16-bit range
bool fitsInt32(double v);

// Integer conversion of numeric text (readNumber, then halves to even, clamped). Nullopt when
// the text is not a number.
std::optional<int32_t> textToInt32(const QString& text);
std::optional<int16_t> textToInt16(const QString& text);

// Decimal text of a number as the runtime's Str writes it, without Str's leading blank:
// up to 15 significant digits, "." as point, no trailing zeros, exponent form outside
// 1E-04 .. 1E+15 ("1E+16", "1.5E-05"). A fraction below 1 keeps its leading zero ("0.5",
// "-0.25"), unlike Str's ".5": the text is read back by people and by other programs.
QString numberText(double v);
// The same with Str's leading blank for numbers that are not negative (" 5", "-5").
QString strText(double v);

}
