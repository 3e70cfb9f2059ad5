#pragma once
// Text lengths and cuts in CP932 (Shift_JIS) bytes, and conversion to and from CP932.
#include <QByteArray>
#include <QString>

namespace cp932 {

// Bytes of one character: ASCII and half-width katakana (U+FF61..U+FF9F) count 1, every
// other character 2 (also one without a CP932 form, such as an emoji).
int charBytes(char32_t ch);
int byteLength(const QString& text);
// The longest start of the text that fits in n bytes, never splitting a character: a
// two-byte character that would straddle the limit is left out entirely.
QString leftBytes(const QString& text, int n);

// Conversion through iconv's "CP932" (which, unlike "SHIFT_JIS", maps ①, ㈱, ～ and －).
// A character without a CP932 form becomes "?"; an invalid byte sequence becomes U+FFFD.
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);

}
