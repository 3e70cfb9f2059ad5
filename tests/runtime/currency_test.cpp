/*
 * Pins down a fixed-point amount held as a 64-bit count of 0.0001 units. Parsing, products and
 * quotients round to that unit with halves to even, while separate methods round to whole numbers
 * or to chosen decimals. Arithmetic that leaves the range throws, parsing returns an empty
 * optional, and conversion from double clamps.
 */
#include "runtime/Currency.h"

#include <functional>

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {
// Dereferences the result unchecked, so pass nothing but text that parse accepts.
Currency cur(const char* text) { return *Currency::parse(QString::fromUtf8(text)); }
}

TEST(Currency, ParseReadsExactDecimalsAndRoundsTheFifthHalfToEven)
{
    struct Case { const char* text; int64_t raw; };
    // raw is the value times 10000. 12.34567 gives 123456.7 and so 123457; 0.00005 is exactly half
    // a unit and goes to the even 0, 0.00015 is 1.5 units and goes to 2. 0.000050001 lies just
    // above the half and gives 1, so digits after the fifth decimal matter as well.
    const Case cases[] = {
        {"0", 0}, {"12", 120000}, {"-12", -120000}, {"+3", 30000}, {" 1.5 ", 15000},
        {".5", 5000}, {"5.", 50000}, {"12.34567", 123457}, {"0.00005", 0},
        {"0.00015", 2}, {"0.000050001", 1}, {"-0.00015", -2},
        {"922337203685477.5807", std::numeric_limits<int64_t>::max()},
        {"-922337203685477.5808", std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) {
        auto v = Currency::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->raw(), c.raw) << c.text;
    }
}

TEST(Currency, ParseRejectsWhatIsNotOneNumber)
{
    // 922337203685477.5808 is one unit above the maximum and is refused, not clamped; the same
    // digits with a minus sign are the valid minimum.
    for (const char* t : {"", " ", "-", ".", "1,234", "1.2.3", "1-2", "12a", "１２", "1e3",
                          "922337203685477.5808", "99999999999999999999"})
        EXPECT_FALSE(Currency::parse(QString::fromUtf8(t)).has_value()) << t;
}

TEST(Currency, ToStringDropsTrailingZeros)
{
    EXPECT_EQ(cur("1234.5").toString(), "1234.5");
    EXPECT_EQ(cur("-12").toString(), "-12");
    EXPECT_EQ(cur("0.5").toString(), "0.5");
    // The whole part is 0 and cannot carry the sign, which must be written all the same.
    EXPECT_EQ(cur("-0.0001").toString(), "-0.0001");
    EXPECT_EQ(Currency().toString(), "0");
    // The minimum has no positive counterpart in 64 bits, so its text cannot be made by simply
    // negating the raw value.
    EXPECT_EQ(Currency::fromRaw(std::numeric_limits<int64_t>::min()).toString(),
              "-922337203685477.5808");
}

TEST(Currency, ProductAndQuotientRoundToFourDecimalsHalfToEven)
{
    // 0.0001 * 0.5 = 0.00005 -> 0 (even); 0.0003 * 0.5 = 0.00015 -> 0.0002
    EXPECT_EQ((cur("0.0001") * cur("0.5")).raw(), 0);
    EXPECT_EQ((cur("0.0003") * cur("0.5")).raw(), 2);
    EXPECT_EQ((cur("-0.0003") * cur("0.5")).raw(), -2);
    // In raw units 12345000 * 800 / 10000 = 987600, which is 98.76 with nothing to round.
    EXPECT_EQ(cur("1234.5") * cur("0.08"), cur("98.76"));
    EXPECT_EQ(cur("10") / cur("3"), cur("3.3333"));
    EXPECT_EQ(cur("-20") / cur("3"), cur("-6.6667"));
    EXPECT_EQ(cur("0.0001") / cur("2"), cur("0"));       // 0.00005 -> even 0
    EXPECT_EQ(cur("0.0003") / cur("2"), cur("0.0002"));  // 0.00015 -> 0.0002
    // Large amounts stay exact through the 128-bit intermediate.
    EXPECT_EQ(cur("900000000000") * cur("1000"), cur("900000000000000"));
    // The dividend is 9e18 in raw units and an exact quotient needs it times 10000, far beyond the
    // 64-bit limit of about 9.2e18.
    EXPECT_EQ(cur("900000000000000") / cur("1000"), cur("900000000000"));
}

TEST(Currency, DivisionByZeroAndOverflowThrow)
{
    EXPECT_THROW(cur("1") / Currency(), std::domain_error);
    // Both results would be 9e15, roughly ten times the largest amount of about 9.2e14.
    EXPECT_THROW(cur("900000000000000") * cur("10"), std::overflow_error);
    EXPECT_THROW(cur("900000000000000") / cur("0.1"), std::overflow_error);
}

TEST(Currency, SumDifferenceNegationAndRoundingOutsideTheRangeThrow)
{
    const Currency top = Currency::fromRaw(std::numeric_limits<int64_t>::max());
    const Currency bottom = Currency::fromRaw(std::numeric_limits<int64_t>::min());
    const Currency tiny = Currency::fromRaw(1);
    struct Case {
        const char* what;
        // The expression is wrapped in a function so that it throws inside EXPECT_THROW and not
        // while the table is built.
        std::function<Currency()> f;
    };
    // Negating the minimum lands one unit above the maximum. Rounding can leave the range too: the
    // top ends in 477.5807 and would become 478, and the floor of the bottom would become -478. In
    // the last case max / 1000 times 10000 is ten times the limit.
    const Case overflowing[] = {
        {"top + tiny", [&] { return top + tiny; }},
        {"bottom - tiny", [&] { return bottom - tiny; }},
        {"tiny - bottom", [&] { return tiny - bottom; }},
        {"-bottom", [&] { return -bottom; }},
        {"+= ", [&] { Currency c = top; c += tiny; return c; }},
        {"-= ", [&] { Currency c = bottom; c -= tiny; return c; }},
        {"two 15-digit amounts", [&] { return cur("900000000000000") + cur("900000000000000"); }},
        {"round top", [&] { return top.roundHalfAway(0); }},
        {"floor bottom", [&] { return bottom.intFloor(); }},
        {"units", [&] { return Currency::fromUnits(std::numeric_limits<int64_t>::max() / 1000); }},
    };
    for (const Case& c : overflowing)
        EXPECT_THROW(c.f(), std::overflow_error) << c.what;
    // The limits themselves are valid results. The order counts: top + tiny first would throw.
    EXPECT_EQ(top - tiny + tiny, top);
    EXPECT_EQ(bottom + tiny - tiny, bottom);
    EXPECT_EQ(-top, Currency::fromRaw(-std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(cur("-1.5").roundHalfAway(0), cur("-2"));
}

TEST(Currency, IntFloorsAndFixTruncates)
{
    // The two differ only for negative amounts with a fraction: intFloor takes -2.3 to -3, fix
    // takes -2.7 to -2.
    EXPECT_EQ(cur("2.7").intFloor(), cur("2"));
    EXPECT_EQ(cur("-2.3").intFloor(), cur("-3"));
    EXPECT_EQ(cur("-2").intFloor(), cur("-2"));
    EXPECT_EQ(cur("2.7").fix(), cur("2"));
    EXPECT_EQ(cur("-2.7").fix(), cur("-2"));
}

TEST(Currency, RoundingToWholeAndToDecimals)
{
    // roundHalfEven gives a plain integer, roundHalfAway an amount. -2.5 becomes -2 with the first
    // and -3 with the second.
    EXPECT_EQ(cur("2.5").roundHalfEven(), 2);
    EXPECT_EQ(cur("3.5").roundHalfEven(), 4);
    EXPECT_EQ(cur("-2.5").roundHalfEven(), -2);
    EXPECT_EQ(cur("-2.5001").roundHalfEven(), -3);
    EXPECT_EQ(cur("2.5").roundHalfAway(), cur("3"));
    EXPECT_EQ(cur("-2.5").roundHalfAway(), cur("-3"));
    EXPECT_EQ(cur("-2.4999").roundHalfAway(), cur("-2"));
    // 1.005 is held exactly as 10050 units, so this is a true half and goes up to 1.01. As a
    // binary double it would lie slightly below.
    EXPECT_EQ(cur("1.005").roundHalfAway(2), cur("1.01"));
    EXPECT_EQ(cur("1.2345").roundHalfAway(4), cur("1.2345"));
}

TEST(Currency, FromDoubleRoundsTheWrittenDecimalHalfToEven)
{
    EXPECT_EQ(Currency::fromDouble(1.5), cur("1.5"));
    EXPECT_EQ(Currency::fromDouble(0.1 + 0.2), cur("0.3"));
    // The nearest double to 1.00005 is not an exact half, so the rounding has to work on the
    // decimal text of the value: 1.00005 goes to the even 1.0000 and 1.00015 to 1.0002.
    EXPECT_EQ(Currency::fromDouble(1.00005), cur("1"));
    EXPECT_EQ(Currency::fromDouble(1.00015), cur("1.0002"));
    EXPECT_EQ(Currency::fromDouble(-12.34567), cur("-12.3457"));
    // Too large a double is clamped and NaN becomes zero, unlike the arithmetic above, which
    // throws.
    EXPECT_EQ(Currency::fromDouble(1e300).raw(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Currency::fromDouble(std::numeric_limits<double>::quiet_NaN()), Currency());
}
