#pragma once
// Value tests, text-box helpers, numeric text and product-code forms: how every screen moves
// values between fields, boxes and labels.
#include "runtime/Currency.h"
#include "runtime/Value.h"
#include <QString>
#include <cstdint>
#include <optional>

class QLineEdit;

namespace Utility {

// Not Null and not blank after trimming half-width blanks ("0" and 0 have a value). The
// full-width blank is text like any other: a box holding only "　" has a value.
bool hasValue(const Value& v);

// Leading and trailing half-width blanks removed; a full-width blank is text like any other.
QString trimBlanks(const QString& s);
// A field's text with Null read as "".
QString fieldText(const Value& v);

// A box's length limit in CP932 bytes (ui/TextLimit.h: held however the user's text arrives;
// Qt's own maxLength counts characters and would cut text set by the program). 0: no limit.
void setMaxBytes(QLineEdit* box, int bytes);
int maxBytes(const QLineEdit* box);
// A box that holds a code (a product's, a partner's): its whole length must show, which the
// check that every screen's texts fit their controls measures with a code of that many digits.
void markCodeBox(QLineEdit* box);
bool isCodeBox(const QLineEdit* box);

// Focuses the box and selects its whole text.
void selectAllText(QLineEdit* box);
// The box's text cut to its byte limit without splitting a character (the box is unchanged).
QString cutToMaxLength(const QLineEdit* box);
// When the target has no value, copies the source's text into it, cut to the target's limit.
void fillIfEmpty(const QLineEdit* source, QLineEdit* target);

// The decimal text of a number, trimmed: 5 -> "5", -12 -> "-12", 1.5 -> "1.5", 0.5 -> "0.5"
// (the leading zero is kept). Numeric text is read as its number first ("012" -> "12",
// " 1,234 " -> "1234"); other text is returned trimmed. Null gives "", an empty value "0".
QString trimVar(const Value& number);

// The digits, "." and "-" of the text in their order; "0" when there are none.
QString numericText(const QString& text);
// The digits of the text in their order; "0" when there are none.
QString digitsOnly(const QString& text);
// The leading number of the retained characters (digits, ".", "-"): an optional "-", digits,
// one ".", digits; 0 when nothing is readable ("1-2" -> 1, "1.2.3" -> 1.2, "¥-12.5" -> -12.5).
double valText(QStringView text);

// Typed text to currency: 0 when valText is 0; else the retained characters read exactly,
// further decimals rounded half to even. Where the retained characters are not one number
// ("1-2", "1.2.3") their leading number is taken, as valText reads it; a number beyond the
// currency range clamps to the range. Never throws.
Currency toCur(const QString& text);
// Typed text to a 16-bit / 32-bit integer: 0 when valText is 0; else the text itself read by
// the runtime's conversion (blanks around and thousands commas accepted), halves to even.
// Text the conversion cannot read ("12a", "12円", "1-2") gives its leading number as valText
// reads it, rounded the same way; a value outside the type's range is clamped to it
// (toInt("40000") is 32767). Never throws.
int16_t toInt(const QString& text);
int32_t toLng(const QString& text);
// toCur and toLng for values that are stored: nullopt where the conversion would have to
// clamp (the text lies outside the type's range), so the caller refuses instead.
std::optional<Currency> readCur(const QString& text);
std::optional<int32_t> readLng(const QString& text);

// The stored form of a product code: a code of digits and blanks becomes its number with
// leading zeros to 13 characters ("123" -> "0000000000123", "" -> thirteen zeros); any other
// code is returned unchanged. An empty variable is set to "0". A number of more than 13
// significant digits keeps all of them (never cut).
QString padCode13(QString& code);
QString padCode13(const Value& code);
// The displayed form: a code of digits and blanks loses its leading zeros, in the caller's
// variable as well; nothing left gives "0" (and the variable holds "0"). A leading blank
// stops the removal; any other code is returned unchanged.
QString stripZeros(QString& code);
QString stripZeros(const Value& code);

// The number formatted by the mask and right-aligned in the mask's width. A text wider than
// the mask is returned whole: every digit and the sign are kept. Null formats as blanks;
// text that is not a number is aligned as it is.
QString fmtRight(const Value& number, const QString& mask);
// The same for printed columns, which never run wider than their mask: a text wider than the
// mask becomes the mask's width of "*" (1200 in "###" prints "***"), never its cut digits.
QString fmtRightFit(const Value& number, const QString& mask);

}
