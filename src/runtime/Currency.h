#pragma once
// Money and rates: exact signed 64-bit fixed point with four decimals (ten-thousandths).
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    // Whole units: Currency(5) is 5.0000.
    constexpr Currency(int units) : raw_(int64_t(units) * Scale) {}
    static constexpr Currency fromRaw(int64_t raw) { Currency c; c.raw_ = raw; return c; }
    // Whole units; outside the range throws std::overflow_error.
    static Currency fromUnits(int64_t units);
    // Rounds to four decimals, halves to even (the runtime's conversion of a double). The
    // double is read as its shortest decimal text, so 1.00005 is a half. Out of range clamps
    // to the range; not-a-number gives 0.
    static Currency fromDouble(double v);
    // Exact decimal text: optional blanks, sign, digits, one ".", digits; more than four
    // decimals are rounded half to even. No grouping commas. Nullopt when not a number or
    // out of range.
    static std::optional<Currency> parse(const QString& text);

    constexpr int64_t raw() const { return raw_; }
    double toDouble() const { return double(raw_) / Scale; }

    // Int: the greatest whole number not above the value. Fix: toward zero.
    Currency intFloor() const;
    Currency fix() const;
    // Halves to even, to a whole number (the runtime's CLng of a currency).
    int64_t roundHalfEven() const;
    // Halves away from zero to the given number of decimals (0..4); a result outside the
    // range throws std::overflow_error.
    Currency roundHalfAway(int decimals = 0) const;

    // Decimal text without trailing zeros, "." as point, "-" for negatives: 1234.5, -12, 0.5
    QString toString() const;

    // Sum, difference and negation are checked like the product: a result outside the range
    // throws std::overflow_error (never a wrapped figure).
    friend Currency operator+(Currency a, Currency b);
    friend Currency operator-(Currency a, Currency b);
    Currency operator-() const;
    // Product and quotient through 128-bit intermediates, rounded to four decimals
    // (halves to even). Division by zero throws std::domain_error; a result outside the range
    // throws std::overflow_error.
    friend Currency operator*(Currency a, Currency b);
    friend Currency operator/(Currency a, Currency b);
    // a * b / c as (a * b) / c rounds it, but the product is never held in 64 bits: only the
    // result has to lie in the range (std::overflow_error otherwise; c zero: domain_error).
    static Currency mulDiv(Currency a, Currency b, Currency c);
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    Currency& operator*=(Currency o) { return *this = *this * o; }
    Currency& operator/=(Currency o) { return *this = *this / o; }

    friend constexpr bool operator==(Currency, Currency) = default;
    friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) { return a.raw_ <=> b.raw_; }

private:
    int64_t raw_ = 0;
};
