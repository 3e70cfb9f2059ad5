/*
 * Does the arithmetic, rounding and text conversion of a 64-bit count of ten-thousandths. Products
 * and quotients are formed in 128 bits, rounded once by divHalfEven and brought back through
 * checked, which throws when the result does not fit; sums, differences and fromUnits use the
 * compiler's overflow checks instead. Text is read by parsePlain, which fromDouble also uses, so a
 * double and its written form round alike. Parsing reports failure by its return value, arithmetic
 * by exceptions.
 */
#include "runtime/Currency.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
using i128 = __int128;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// n / d rounded to the nearest integer, halves to even.
i128 divHalfEven(i128 n, i128 d)
{
    i128 q = n / d;
    i128 r = n % d;
    if (r == 0)
        return q;
    // Taken from the operands because the quotient may be 0 and carry no sign: -6000 / 10000 has q
    // = 0 and r = -6000, and must become -1. On an exact half only an odd q moves: 25000 / 10000
    // stays 2, 35000 / 10000 becomes 4.
    const bool negative = (n < 0) != (d < 0);
    const i128 absR2 = (r < 0 ? -r : r) * 2;
    const i128 absD = d < 0 ? -d : d;
    if (absR2 > absD || (absR2 == absD && (q % 2 != 0)))
        q += negative ? -1 : 1;
    return q;
}

int64_t checked(i128 v)
{
    if (v > kMax || v < kMin)
        throw std::overflow_error("currency overflow");
    return int64_t(v);
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
}

namespace currency_detail {
// Reads sign, digits, "." and digits (all ASCII) into ten-thousandths, rounding further
// decimals half to even. False when there is no digit, a stray character or the value is
// out of range.
bool parsePlain(QStringView s, int64_t& out)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    i128 whole = 0;
    int digits = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value; the ASCII test ends the number there.
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) {
        whole = whole * 10 + (s[i].unicode() - '0');
        // Stops long digit strings before the 128-bit accumulator could overflow; the exact range
        // is tested once the decimals and sign are in.
        if (whole > i128(kMax))
            return false;
        ++digits;
    }
    i128 frac = 0;         // the first four decimals
    int fracDigits = 0;
    bool restNonZero = false;
    int fifth = -1;        // the fifth decimal, deciding the rounding
    if (i < s.size() && s[i] == u'.') {
        ++i;
        for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) {
            const int d = s[i].unicode() - '0';
            if (fracDigits < 4)
                frac = frac * 10 + d;
            else if (fracDigits == 4)
                fifth = d;
            else if (d != 0)
                restNonZero = true;
            ++fracDigits;
            ++digits;
        }
    }
    if (digits == 0 || i != s.size())
        return false;
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    i128 raw = whole * Currency::Scale + frac;
    // Rounds the magnitude, so both signs behave alike. 1.00005 gives raw 10000, even, and stays;
    // 1.00015 gives 10001, odd, and becomes 10002; 1.000051 has a non-zero rest and goes up to
    // 10001.
    if (fifth > 5 || (fifth == 5 && (restNonZero || raw % 2 != 0)))
        ++raw;
    if (negative)
        raw = -raw;
    // Tested after the sign is applied, because the lowest value has a magnitude one greater than
    // the highest: -922337203685477.5808 is accepted, its positive twin is not.
    if (raw > kMax || raw < kMin)
        return false;
    out = int64_t(raw);
    return true;
}
}

Currency Currency::fromDouble(double v)
{
    // Out of range clamps to the range; not-a-number reads 0 (a conversion never throws).
    if (std::isnan(v))
        return Currency();
    if (v >= 922337203685477.5807)
        return fromRaw(kMax);
    if (v <= -922337203685477.5808)
        return fromRaw(kMin);
    // The shortest text that reads back as the same double, so 1.00005 rounds as written.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    int64_t raw = 0;
    // A tiny value such as 1e-300 needs more fixed digits than the buffer holds; scaling and
    // rounding the double then gives 0.
    if (res.ec != std::errc() ||
        !currency_detail::parsePlain(QString::fromLatin1(buf, res.ptr - buf), raw))
        return fromRaw(int64_t(std::nearbyint(v * Scale)));
    return fromRaw(raw);
}

std::optional<Currency> Currency::parse(const QString& text)
{
    QStringView s(text);
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    int64_t raw = 0;
    if (!currency_detail::parsePlain(s, raw))
        return std::nullopt;
    return fromRaw(raw);
}

Currency Currency::intFloor() const
{
    // Division truncates toward zero, so a negative value with a remainder needs one step down:
    // -1.5 is raw -15000, q = -1, result -2. Near the minimum that step can leave the range, and
    // fromUnits throws.
    int64_t q = raw_ / Scale;
    if (raw_ % Scale != 0 && raw_ < 0)
        --q;
    return fromUnits(q);
}

Currency Currency::fix() const
{
    return fromRaw(raw_ / Scale * Scale);
}

int64_t Currency::roundHalfEven() const
{
    return int64_t(divHalfEven(raw_, Scale));
}

Currency Currency::roundHalfAway(int decimals) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    int64_t unit = 1;
    for (int k = decimals; k < 4; ++k)
        unit *= 10;
    // The remainder keeps the sign of the value, hence the two tests below. For 1.235 to two
    // decimals, unit is 100 and r is 50, so 12350 becomes 12400, or 1.24; -1.235 becomes -1.24.
    // The 128-bit base lets checked see an overflow instead of a wrapped sum.
    const int64_t r = raw_ % unit;
    i128 base = i128(raw_) - r;
    if (r * 2 >= unit)
        base += unit;
    else if (r * 2 <= -unit)
        base -= unit;
    return fromRaw(checked(base));
}

QString Currency::toString() const
{
    const bool negative = raw_ < 0;
    // Negated as unsigned, since the magnitude of the lowest value does not fit a signed 64-bit
    // integer.
    const uint64_t mag = negative ? uint64_t(0) - uint64_t(raw_) : uint64_t(raw_);
    QString s = QString::number(mag / uint64_t(Scale));
    uint64_t frac = mag % uint64_t(Scale);
    if (frac != 0) {
        // The padding restores lost zeros: for 1.005 frac is 50, padded to "0050" and trimmed to
        // "005".
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return negative ? u'-' + s : s;
}

Currency operator*(Currency a, Currency b)
{
    // The raw product carries the scale twice, so one factor is divided out: 1.5 * 2.5 is 15000 *
    // 25000 / 10000 = 37500, or 3.75. Division multiplies by it first for the same reason.
    return Currency::fromRaw(checked(divHalfEven(i128(a.raw_) * b.raw_, Currency::Scale)));
}

Currency operator/(Currency a, Currency b)
{
    if (b.raw_ == 0)
        throw std::domain_error("division by zero");
    return Currency::fromRaw(checked(divHalfEven(i128(a.raw_) * Currency::Scale, b.raw_)));
}

Currency operator+(Currency a, Currency b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a.raw_, b.raw_, &r))
        throw std::overflow_error("currency overflow");
    return Currency::fromRaw(r);
}

Currency operator-(Currency a, Currency b)
{
    int64_t r = 0;
    if (__builtin_sub_overflow(a.raw_, b.raw_, &r))
        throw std::overflow_error("currency overflow");
    return Currency::fromRaw(r);
}

Currency Currency::operator-() const
{
    // Goes through the checked subtraction, so negating the lowest value throws.
    return Currency() - *this;
}

Currency Currency::fromUnits(int64_t units)
{
    int64_t r = 0;
    if (__builtin_mul_overflow(units, Scale, &r))
        throw std::overflow_error("currency overflow");
    return fromRaw(r);
}

Currency Currency::mulDiv(Currency a, Currency b, Currency c)
{
    if (c.raw_ == 0)
        throw std::domain_error("division by zero");
    // Not passed to checked: 1000000000 * 1000000 is beyond the currency range, yet dividing by
    // 1000000 brings it back. Multiplying by Scale again still fits in 128 bits.
    const i128 product = divHalfEven(i128(a.raw_) * b.raw_, Scale);
    return fromRaw(checked(divHalfEven(product * Scale, c.raw_)));
}
