/*
 * Turns a number into text in two steps: each number overload makes a plain decimal string, and
 * formatDecimal lays its digits out by the Mask that parseMask reads from the picture. Rounding,
 * carrying and grouping work on characters, so no binary arithmetic disturbs a digit. The mask is
 * parsed afresh on each call and nothing is kept between calls.
 */
#include "runtime/Format.h"

#include <charconv>
#include <cmath>

namespace {

bool isPlaceholder(QChar c) { return c == u'#' || c == u'0'; }

struct Mask {
    QString prefix, suffix;
    int minWhole = 0;      // whole-number digits always shown
    bool grouping = false;
    int maxDecimals = 0;
    int minDecimals = 0;
};

// The span from the first to the last placeholder, point or comma is the pattern. "#,##0.00" gives
// grouping, minWhole 1, and 2 for both minDecimals and maxDecimals.
Mask parseMask(const QString& mask)
{
    Mask m;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (isPlaceholder(c) || c == u'.' || c == u',') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // Without a pattern the digit counts stay 0, so the number follows the mask text rounded to a
    // whole.
    if (first < 0) {
        m.prefix = mask;
        return m;
    }
    m.prefix = mask.left(first);
    m.suffix = mask.mid(last + 1);
    const QString body = mask.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(u'.');
    const QString whole = point < 0 ? body : body.left(point);
    const QString frac = point < 0 ? QString() : body.mid(point + 1);
    m.grouping = whole.contains(u',');
    bool seenZero = false;
    for (QChar c : whole) {
        if (c == u'0')
            seenZero = true;
        // Once a 0 is seen, a later # counts too: "0##" shows at least three digits.
        if (seenZero && isPlaceholder(c))
            ++m.minWhole;
    }
    int pos = 0;
    for (QChar c : frac) {
        if (!isPlaceholder(c))
            continue;
        ++pos;
        // The last 0 decides, so "0.#0" shows at least two decimals.
        if (c == u'0')
            m.minDecimals = pos;
    }
    m.maxDecimals = pos;
    return m;
}

// Formats a plain decimal "[-]digits[.digits]".
QString formatDecimal(const QString& decimal, const QString& maskText)
{
    const Mask m = parseMask(maskText);
    bool negative = decimal.startsWith(u'-');
    const QString unsignedText = negative ? decimal.mid(1) : decimal;
    const qsizetype point = unsignedText.indexOf(u'.');
    QString whole = point < 0 ? unsignedText : unsignedText.left(point);
    QString frac = point < 0 ? QString() : unsignedText.mid(point + 1);

    // Round half away from zero at maxDecimals, working on the digits.
    QString digits = whole + frac.leftJustified(m.maxDecimals, u'0', true);
    // The first dropped digit alone decides: 2.675 at two decimals keeps 267, and the 5 makes it
    // 268.
    const bool roundUp = frac.size() > m.maxDecimals && frac[m.maxDecimals] >= u'5';
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        // The carry ran through nines only: 9.995 at two decimals goes from 999 to 000 to 1000,
        // split below into 10 and 00.
        if (i < 0)
            digits.prepend(u'1');
    }
    whole = digits.left(digits.size() - m.maxDecimals);
    frac = digits.right(m.maxDecimals);

    qsizetype lead = 0;
    while (lead < whole.size() && whole[lead] == u'0')
        ++lead;
    whole = whole.mid(lead);
    // Tested after rounding and before padding, so -0.004 with "0.00" counts as zero and loses its
    // sign.
    const bool zero = whole.isEmpty() && frac.count(u'0') == frac.size();
    if (zero)
        negative = false;   // no "-0"
    if (whole.size() < m.minWhole)
        whole = whole.rightJustified(m.minWhole, u'0');
    // Grouping follows padding, so added zeros are grouped as well: 5 with "0,000" gives 0,005.
    if (m.grouping && whole.size() > 3) {
        QString grouped;
        const qsizetype n = whole.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                grouped += u',';
            grouped += whole[i];
        }
        whole = grouped;
    }
    while (frac.size() > m.minDecimals && frac.endsWith(u'0'))
        frac.chop(1);

    QString out = m.prefix;
    if (negative)
        out += u'-';
    out += whole;
    if (!frac.isEmpty())
        out += u'.' + frac;
    out += m.suffix;
    return out;
}

}

namespace format {

QString number(Currency value, const QString& mask)
{
    return formatDecimal(value.toString(), mask);
}

QString number(double value, const QString& mask)
{
    if (!std::isfinite(value))
        return QString();
    char buf[400];
    // The fixed form keeps out exponents, which formatDecimal cannot read. The longest results,
    // some 330 characters for the tiniest values, fit the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return QString();
    return formatDecimal(QString::fromLatin1(buf, res.ptr - buf), mask);
}

}
