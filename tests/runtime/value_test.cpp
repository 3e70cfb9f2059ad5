/*
 * Pins down how a Value holding one of several kinds reads back as text, number, currency, bool or
 * date, and when two Values are equal. Reads of unsuitable contents give zero, empty text or an
 * invalid date, and numbers out of range stop at the limit of the target type. Equality is
 * stricter than the reads: it compares the kind as well as the contents.
 */
#include "runtime/Value.h"

#include <gtest/gtest.h>

TEST(Value, KindsAndNullRules)
{
    EXPECT_TRUE(Value().isEmpty());
    EXPECT_TRUE(Value::null().isNull());
    EXPECT_EQ(Value::null().toText(), "");
    EXPECT_EQ(Value().toText(), "");
    EXPECT_EQ(Value::null().toDouble(), 0);
    EXPECT_EQ(Value::null().toLong(), 0);
    EXPECT_EQ(Value().toCurrency(), Currency());
    EXPECT_TRUE(Value(Currency(3)).isNumeric());
    EXPECT_TRUE(Value(true).isNumeric());
    // Numeric describes the kind held, not whether the text could be read as a number.
    EXPECT_FALSE(Value("5").isNumeric());
    // An invalid date turns into Null, so it does not stay behind as a date kind.
    EXPECT_TRUE(Value(QDate()).isNull());
}

TEST(Value, TextOfEachKind)
{
    EXPECT_EQ(Value(5).toText(), "5");
    EXPECT_EQ(Value(-12).toText(), "-12");
    EXPECT_EQ(Value::int16(-7).toText(), "-7");
    EXPECT_EQ(Value(1.5).toText(), "1.5");
    EXPECT_EQ(Value(0.5).toText(), "0.5");
    EXPECT_EQ(Value(-0.25).toText(), "-0.25");
    EXPECT_EQ(Value(1e16).toText(), "1E+16");
    // The sum is 0.30000000000000004 as a double; the text form uses fewer digits, which hides the
    // binary error.
    EXPECT_EQ(Value(0.1 + 0.2).toText(), "0.3");
    EXPECT_EQ(Value(*Currency::parse("1234.5")).toText(), "1234.5");
    EXPECT_EQ(Value(true).toText(), "True");
    EXPECT_EQ(Value(false).toText(), "False");
    EXPECT_EQ(Value(QDate(2024, 4, 1)).toText(), "2024/04/01");
    EXPECT_EQ(Value(QDateTime(QDate(2024, 4, 1), QTime(9, 5, 7))).toText(), "2024/04/01 09:05:07");
    EXPECT_EQ(Value("ｱｲｳ").toText(), "ｱｲｳ");
}

TEST(Value, NumericReadsOfText)
{
    EXPECT_EQ(Value(" 1,234 ").toDouble(), 1234);
    EXPECT_EQ(Value("-12.5").toDouble(), -12.5);
    EXPECT_EQ(Value("abc").toDouble(), 0);
    // The whole text has to be a number; the leading 12 is not picked out.
    EXPECT_EQ(Value("12a").toLong(), 0);
    // Halves go to the even neighbour here, so 2.5 gives 2 and 3.5 gives 4, unlike format::number,
    // which rounds them away from zero.
    EXPECT_EQ(Value("2.5").toLong(), 2);
    EXPECT_EQ(Value("3.5").toInt(), 4);
    // toInt has a 16-bit range and clamps to it instead of wrapping.
    EXPECT_EQ(Value("40000").toInt(), 32767);
    EXPECT_EQ(Value("-40000").toInt(), -32768);
    EXPECT_EQ(Value("1,234.56789").toCurrency(), *Currency::parse("1234.5679"));
    EXPECT_EQ(Value("99999999999999999999").toCurrency().raw(), INT64_MAX);
}

TEST(Value, NumericReadsOfNumbers)
{
    // True counts as -1, not as the 1 of C++.
    EXPECT_EQ(Value(true).toLong(), -1);
    EXPECT_EQ(Value(2.5).toLong(), 2);
    EXPECT_EQ(Value(-2.5).toLong(), -2);
    EXPECT_EQ(Value(1e12).toLong(), INT32_MAX);
    EXPECT_EQ(Value(*Currency::parse("3.5")).toInt(), 4);
    EXPECT_EQ(Value(*Currency::parse("100000")).toInt(), 32767);
    EXPECT_EQ(Value(1.23456).toCurrency(), *Currency::parse("1.2346"));
    EXPECT_EQ(Value(7).toCurrency(), Currency(7));
}

TEST(Value, BoolAndDateReads)
{
    EXPECT_TRUE(Value("True").toBool());
    EXPECT_FALSE(Value("false").toBool());
    EXPECT_TRUE(Value(5).toBool());
    EXPECT_FALSE(Value(0.0).toBool());
    EXPECT_FALSE(Value::null().toBool());
    EXPECT_EQ(Value("2024/2/29").toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(Value("2024-02-29").toDate(), QDate(2024, 2, 29));
    EXPECT_FALSE(Value("2023/2/29").toDate().isValid());
    EXPECT_EQ(Value("2024-04-01 10:20:30").toDateTime(),
              QDateTime(QDate(2024, 4, 1), QTime(10, 20, 30)));
    EXPECT_FALSE(Value(5).toDate().isValid());
    // Dates count in days from 1899-12-30, so 1900-01-01 is day 2.
    EXPECT_EQ(Value(QDate(1900, 1, 1)).toDouble(), 2);
}

TEST(Value, EqualityNeedsTheSameKind)
{
    EXPECT_EQ(Value::null(), Value::null());
    EXPECT_EQ(Value(), Value());
    EXPECT_FALSE(Value::null() == Value());
    EXPECT_FALSE(Value("") == Value());
    // The same number held as a 16-bit, a 32-bit or a floating value is three different Values.
    EXPECT_FALSE(Value(5) == Value::int16(5));
    EXPECT_FALSE(Value(5) == Value(5.0));
    EXPECT_EQ(Value("a"), Value("a"));
    EXPECT_FALSE(Value(QDate(2024, 1, 1)) == Value(QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
}
