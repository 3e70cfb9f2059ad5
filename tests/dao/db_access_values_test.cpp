/*
 * Checks the helpers that replace Null or empty text with a default, and that other values pass
 * through them unchanged.
 */
#include "dao/dbAccessValues.h"

#include <gtest/gtest.h>

TEST(DbAccessValues, NullReadsAsEmptyTextOrZero)
{
    EXPECT_EQ(dbAccess::nzStr(Value::null()), Value(""));
    EXPECT_TRUE(dbAccess::nzStr(Value()).isEmpty());
    EXPECT_EQ(dbAccess::nzStr(Value(0)), Value(0));
    EXPECT_EQ(dbAccess::nzNum(Value::null()), Value::int16(0));
    // Empty text is not Null, so nzNum returns it as it is, not as 0.
    EXPECT_EQ(dbAccess::nzNum(Value("")), Value(""));
    EXPECT_EQ(dbAccess::nzNum(Value(2.5)), Value(2.5));
}

TEST(DbAccessValues, EmptyTextIsStoredAsOneBlank)
{
    EXPECT_EQ(dbAccess::blankIfEmpty(Value("")), Value(" "));
    EXPECT_EQ(dbAccess::blankIfEmpty(Value()), Value(" "));
    EXPECT_EQ(dbAccess::blankIfEmpty(Value(" ")), Value(" "));
    // Null stays Null here; only empty text becomes a blank.
    EXPECT_EQ(dbAccess::blankIfEmpty(Value::null()), Value::null());
    EXPECT_EQ(dbAccess::blankIfEmpty(Value("A")), Value("A"));
    EXPECT_EQ(dbAccess::blankIfEmpty(Value(0)), Value(0));
}
