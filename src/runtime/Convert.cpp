/*
 * Reads numeric text and rounds, clamps or writes numbers. Text goes through normalise first,
 * which either yields one strict spelling or an empty string; readNumber then hands that to the
 * double parser and readCurrency to Currency's own parser, so plain money text never passes
 * through a double. The textTo functions chain readNumber with a rounding function. Nothing here
 * throws for bad text: failure comes back as nullopt.
 */
#include "runtime/Convert.h"

#include <cmath>
#include <limits>

namespace {
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Normalises numeric text to "[-]digits[.digits][e[-]digits]" without blanks or commas.
// Empty when the text is not a number.
QString normalise(const QString& text)
{
    QStringView s(text);
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    qsizetype i = 0;
    QString out;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        if (s[i] == u'-')
            out += u'-';
        ++i;
    }
    int digits = 0;
    // Commas only between digits of the whole part.
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            out += s[i];
            // A comma is dropped only with a digit before it and one right after, so ",5" and
            // "1,,2" stop the loop and are refused at the end. Group sizes are not checked: "1,23"
            // reads as 123.
            ++digits;
        } else if (s[i] == u',' && digits > 0 && i + 1 < s.size() && isDigit(s[i + 1])) {
            continue;
        } else {
            break;
        }
    }
    if (i < s.size() && s[i] == u'.') {
        out += u'.';
        ++i;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            out += s[i];
            ++digits;
        }
    }
    if (digits == 0)
        return QString();
    // The exponent letter may also be "d"; it is rewritten to a lower-case "e", which the double
    // parser understands and readCurrency searches for. "1D3" becomes "1e3".
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        ++i;
        QString exp = QStringLiteral("e");
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
            if (s[i] == u'-')
                exp += u'-';
            ++i;
        }
        int expDigits = 0;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            exp += s[i];
            ++expDigits;
        }
        if (expDigits == 0)
            return QString();
        out += exp;
    }
    if (i != s.size())
        return QString();
    return out;
}
}

namespace convert {

std::optional<double> readNumber(const QString& text)
{
    const QString n = normalise(text);
    if (n.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<Currency> readCurrency(const QString& text)
{
    const QString n = normalise(text);
    if (n.isEmpty())
        return std::nullopt;
    if (!n.contains(u'e')) {
        // The text is already a well-formed plain number here, so parse can fail only on range,
        // and the sign tells which end to clamp to.
        if (auto c = Currency::parse(n))
            return c;
        return Currency::fromRaw(n.startsWith(u'-') ? std::numeric_limits<int64_t>::min()
                                                    : std::numeric_limits<int64_t>::max());
    }
    // Exponent form: rare in typed text; the double is close enough to round from.
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return Currency::fromDouble(v);
}

int32_t roundToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);   // the default rounding mode: halves to even
    // Compared as doubles before the cast, because casting a double outside the integer's range is
    // undefined. Infinities end here too.
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

int16_t roundToInt16(double v)
{
    // Two clamps in a row give the same result as one, since the 16-bit range lies inside the
    // 32-bit one: 70000.5 rounds to 70000, then becomes 32767.
    return clampToInt16(roundToInt32(v));
}

int32_t clampToInt32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

int16_t clampToInt16(int64_t v)
{
    if (v > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    if (v < std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    return int16_t(v);
}

bool fitsInt16(double v)
{
    // Rounds before comparing, so the limits follow the conversion: 32767.4 fits, 32767.5 goes to
    // the even 32768 and does not, while -32768.5 goes to -32768 and does. Not-a-number fails both
    // comparisons.
    const double r = std::nearbyint(v);
    return r >= -32768.0 && r <= 32767.0;
}

bool fitsInt32(double v)
{
    const double r = std::nearbyint(v);
    return r >= -2147483648.0 && r <= 2147483647.0;
}

std::optional<int32_t> textToInt32(const QString& text)
{
    if (auto v = readNumber(text))
        return roundToInt32(*v);
    return std::nullopt;
}

std::optional<int16_t> textToInt16(const QString& text)
{
    if (auto v = readNumber(text))
        return roundToInt16(*v);
    return std::nullopt;
}

QString numberText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (v == 0)
        return QStringLiteral("0");   // also for -0
    // Fifteen digits hide binary noise: 0.1 + 0.2 is written "0.3".
    QString s = QString::asprintf("%.15g", v);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0)
        s[e] = u'E';
    return s;
}

QString strText(double v)
{
    const QString s = numberText(v);
    return s.startsWith(u'-') ? s : u' ' + s;
}

}
