/*
 * Pins down how text becomes numbers and numbers become text. Reading gives an empty optional for
 * text that is not one whole number, whereas a readable value outside the target range is clamped.
 * Halves go to the even neighbour throughout, both for integers and for the fourth decimal of a
 * currency amount.
 */
#include "runtime/Convert.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Convert, ReadNumberAcceptsBlanksCommasSignAndExponent)
{
    struct Case { const char* text; double value; };
    const Case ok[] = {
        {" 1,234 ", 1234}, {"1,234.5", 1234.5}, {"-12", -12}, {"+5", 5}, {".5", 0.5},
        {"5.", 5}, {"1e3", 1000}, {"-1.5E-2", -0.015}, {"1,234,567", 1234567}, {"\t7\t", 7},
    };
    for (const auto& c : ok) {
        auto v = convert::readNumber(QString::fromUtf8(c.text));
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    }
    // Commas may not lead, trail or follow the decimal point, and full-width digits do not count
    // as digits.
    for (const char* t : {"", "   ", "-", ".", ",123", "123,", "12a", "12円", "1-2", "1.2.3",
                          "１２", "12.3,4", "1e", "abc", "1 2"})
        EXPECT_FALSE(convert::readNumber(QString::fromUtf8(t)).has_value()) << t;
}

TEST(Convert, ReadCurrencyIsExactAndClamps)
{
    // In units of 0.0001 the text is 12345678.5, and the half goes to the even 12345678, hence
    // 1234.5678.
    EXPECT_EQ(*convert::readCurrency(" 1,234.56785 "), *Currency::parse("1234.5678"));
    EXPECT_EQ(*convert::readCurrency("0.1"), *Currency::parse("0.1"));
    EXPECT_EQ(convert::readCurrency("-99,999,999,999,999,999")->raw(),
              std::numeric_limits<int64_t>::min());
    // An exponent is accepted here, and commas too, although Currency::parse refuses both.
    EXPECT_EQ(*convert::readCurrency("1.5e2"), Currency(150));
    EXPECT_FALSE(convert::readCurrency("12a").has_value());
}

TEST(Convert, IntegerConversionRoundsHalvesToEvenAndClamps)
{
    struct Case { double v; int32_t i32; int16_t i16; };
    // 32767.5 rounds to 32768, which fits 32 bits but is clamped to 32767 in 16. NaN becomes 0.
    const Case cases[] = {
        {2.5, 2, 2}, {3.5, 4, 4}, {-2.5, -2, -2}, {-3.5, -4, -4}, {0.5, 0, 0}, {1.5, 2, 2},
        {2.4999, 2, 2}, {32767.4, 32767, 32767}, {32767.5, 32768, 32767}, {-40000, -40000, -32768},
        {1e10, INT32_MAX, 32767}, {-1e10, INT32_MIN, -32768},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert::roundToInt32(c.v), c.i32) << c.v;
        EXPECT_EQ(convert::roundToInt16(c.v), c.i16) << c.v;
    }
    // The fit is judged after rounding: 32767.4 becomes 32767 and fits, 32767.5 becomes 32768 and
    // does not.
    EXPECT_TRUE(convert::fitsInt16(32767.4));
    EXPECT_FALSE(convert::fitsInt16(32767.5));
    EXPECT_FALSE(convert::fitsInt32(3e9));
    EXPECT_EQ(*convert::textToInt16(" 1,234 "), 1234);
    EXPECT_EQ(*convert::textToInt32("-2.5"), -2);
    EXPECT_FALSE(convert::textToInt32("12a").has_value());
}

TEST(Convert, NumberTextIsWhatStrWritesWithTheLeadingZeroKept)
{
    struct Case { double v; const char* text; };
    // Up to 15 significant digits are written, which turns 0.1 + 0.2 into 0.3. The exponent form
    // starts at 1E+15 and below 0.0001, and negative zero loses its sign.
    const Case cases[] = {
        {5, "5"}, {-12, "-12"}, {1.5, "1.5"}, {0.5, "0.5"}, {-0.5, "-0.5"}, {-0.0, "0"},
        {1e15, "1E+15"}, {123456789012345.0, "123456789012345"}, {0.0001, "0.0001"},
        {0.00001, "1E-05"}, {1.5e-5, "1.5E-05"}, {1.0 / 3, "0.333333333333333"},
        {0.1 + 0.2, "0.3"}, {-1234567.25, "-1234567.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert::numberText(c.v), QString::fromUtf8(c.text)) << c.v;
    // strText keeps a leading blank in the sign position of a number that is not negative.
    EXPECT_EQ(convert::strText(5), " 5");
    EXPECT_EQ(convert::strText(-5), "-5");
}
