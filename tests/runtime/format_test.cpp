/*
 * Checks how format::number turns a number into text under a digit mask. The tests feed it
 * Currency values, parsed from text by cur(), as well as plain doubles, and compare the whole
 * resulting string. Together they pin down grouping, zero padding, sign, rounding and literal
 * characters.
 */
#include "runtime/Format.h"

#include <gtest/gtest.h>

namespace {
// The parse result is dereferenced unchecked, so t must be text that Currency::parse accepts.
Currency cur(const char* t) { return *Currency::parse(QString::fromUtf8(t)); }
}

TEST(Format, MasksOfTheScreens)
{
    struct Case { const char* value; const char* mask; const char* text; };
    // A # shows no digit for a leading zero, so 0 under #### is empty, while a 0 forces one, so 7
    // under 00 is 07. Digits beyond the mask are kept: 123 under 00 stays 123.
    const Case cases[] = {
        {"5", "####", "5"}, {"0", "####", ""}, {"0", "###,###,###", ""},
        {"0", "##0.00", "0.00"}, {"7", "00", "07"}, {"123", "00", "123"},
        {"12", "#####0", "12"}, {"0", "#####0", "0"},
        {"-1234", "##,##0", "-1,234"}, {"-12345", "##,##0", "-12,345"},
        {"1234567", "##,###,##0", "1,234,567"}, {"123456789", "###,###,###", "123,456,789"},
        {"1234.5", "#,###,##0.00", "1,234.50"}, {"123456.78", "##,##0.00", "123,456.78"},
        {"1234567890", "##,##0", "1,234,567,890"}, {"100000", "######", "100000"},
        {"0.5", "##0.00", "0.50"}, {"-0.5", "##0.00", "-0.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format::number(cur(c.value), QString::fromUtf8(c.mask)), QString::fromUtf8(c.text))
            << c.value << " " << c.mask;
}

TEST(Format, HalvesRoundAwayFromZero)
{
    // 2.5 and 3.5 together rule out rounding halves to even, which would give 2 and 4.
    EXPECT_EQ(format::number(cur("2.5"), "##"), "3");
    EXPECT_EQ(format::number(cur("-2.5"), "##"), "-3");
    EXPECT_EQ(format::number(cur("3.5"), "##"), "4");
    EXPECT_EQ(format::number(cur("1.005"), "##0.00"), "1.01");
    EXPECT_EQ(format::number(cur("1.0049"), "##0.00"), "1.00");
    EXPECT_EQ(format::number(cur("999.995"), "##0.00"), "1000.00");
    EXPECT_EQ(format::number(cur("99999.5"), "##,##0"), "100,000");
    // A value that rounds to zero carries no sign.
    EXPECT_EQ(format::number(cur("-0.4"), "###"), "");
    EXPECT_EQ(format::number(cur("-0.004"), "##0.00"), "0.00");
}

TEST(Format, DoublesRoundFromTheirWrittenDecimal)
{
    // The double nearest to 2.675 lies just below it, so rounding the binary value would give
    // 2.67.
    EXPECT_EQ(format::number(2.675, "##0.00"), "2.68");
    EXPECT_EQ(format::number(1.005, "##0.00"), "1.01");
    EXPECT_EQ(format::number(-1234.5, "##,##0"), "-1,235");
    EXPECT_EQ(format::number(1e20, "###,###"), "100,000,000,000,000,000,000");
    EXPECT_EQ(format::number(1.0 / 0.0, "###"), "");
}

TEST(Format, OptionalDecimalsAndLiterals)
{
    EXPECT_EQ(format::number(cur("1.5"), "0.##"), "1.5");
    EXPECT_EQ(format::number(cur("1"), "0.0#"), "1.0");
    EXPECT_EQ(format::number(cur("0.25"), "#.##"), ".25");
    EXPECT_EQ(format::number(cur("5"), "#,##0円"), "5円");
}
