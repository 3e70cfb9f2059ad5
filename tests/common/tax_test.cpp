// Consumption tax: both calculations for every unit and method, positive and negative
// amounts, and the switch date.
#include "common/Global.h"
#include "common/tax.h"

#include <gtest/gtest.h>

namespace {

Currency cur(const char* text) { return *Currency::parse(QString::fromLatin1(text)); }

// Old rate 3 %, new rate 5 %: the worked examples use 5 %, so they pass the new-rate flag.
class TaxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedOld_ = Global::gZeiritu;
        savedNew_ = Global::gNewZeiritu;
        Global::gZeiritu = Currency(3);
        Global::gNewZeiritu = Currency(5);
    }
    void TearDown() override
    {
        Global::gZeiritu = savedOld_;
        Global::gNewZeiritu = savedNew_;
    }

private:
    Currency savedOld_, savedNew_;
};

struct Case {
    const char* amount;
    int16_t unit;
    int16_t method;
    const char* expected;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.amount << " unit " << c.unit << " method " << c.method;
}

class ZeigakuTable : public TaxTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ZeigakuTable, TaxOnExclusiveAmountAtFivePercent)
{
    const Case& c = GetParam();
    EXPECT_EQ(tax::CalcZeigaku(true, cur(c.amount), c.unit, c.method), cur(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Examples, ZeigakuTable, ::testing::Values(
    // one yen: t = 61.7
    Case{"1234", 1, 1, "61"}, Case{"1234", 1, 2, "62"}, Case{"1234", 1, 3, "62"},
    // an exact half goes away from zero, a whole tax stays for method 3
    Case{"1230", 1, 1, "61"}, Case{"1230", 1, 2, "62"}, Case{"1230", 1, 3, "62"},
    Case{"1000", 1, 3, "50"},
    // returns: symmetric about zero
    Case{"-1234", 1, 1, "-61"}, Case{"-1234", 1, 2, "-62"}, Case{"-1234", 1, 3, "-62"},
    Case{"-1230", 1, 2, "-62"}, Case{"-1000", 1, 3, "-50"},
    // ten yen: 6.17 tens
    Case{"1234", 2, 1, "60"}, Case{"1234", 2, 2, "60"}, Case{"1234", 2, 3, "70"},
    Case{"1300", 2, 2, "70"}, Case{"-1300", 2, 2, "-70"},
    Case{"-1234", 2, 1, "-60"}, Case{"-1234", 2, 2, "-60"}, Case{"-1234", 2, 3, "-70"},
    // a hundred yen: 617.25 -> 6.1725 hundreds; 650 -> 6.5
    Case{"12345", 3, 1, "600"}, Case{"12345", 3, 2, "600"}, Case{"12345", 3, 3, "700"},
    Case{"13000", 3, 2, "700"}, Case{"-13000", 3, 2, "-700"}, Case{"-12345", 3, 3, "-700"},
    Case{"-12345", 3, 1, "-600"},
    // a thousand yen: 5 -> 0.005 thousands; 1500 -> 1.5
    Case{"100", 4, 1, "0"}, Case{"100", 4, 2, "0"}, Case{"100", 4, 3, "1000"},
    Case{"30000", 4, 1, "1000"}, Case{"30000", 4, 2, "2000"}, Case{"30000", 4, 3, "2000"},
    Case{"-30000", 4, 1, "-1000"}, Case{"-30000", 4, 2, "-2000"}, Case{"-30000", 4, 3, "-2000"},
    // the quotient is currency: 0.05 / 1000 = 0.00005 rounds to 0, which has no fraction
    Case{"1", 4, 3, "0"},
    // an unknown method leaves the tax unrounded; an unknown unit counts as one yen
    Case{"1234", 1, 0, "61.7"}, Case{"1234", 2, 9, "61.7"}, Case{"-1234", 1, 0, "-61.7"},
    Case{"1234", 0, 2, "62"}, Case{"1234", 5, 1, "61"}, Case{"1234", -1, 3, "62"},
    // amounts with a fraction: 61.725
    Case{"1234.5", 1, 1, "61"}, Case{"1234.5", 1, 2, "62"}, Case{"1234.5", 1, 3, "62"}));

TEST_F(TaxTest, ZeigakuOfZeroIsZeroForEveryUnitAndMethod)
{
    for (int16_t unit = 0; unit <= 5; ++unit)
        for (int16_t method = 0; method <= 4; ++method)
            EXPECT_EQ(tax::CalcZeigaku(true, Currency(0), unit, method), Currency(0))
                << "unit " << unit << " method " << method;
}

TEST_F(TaxTest, FlagChoosesTheRate)
{
    // 1234 at 3 % = 37.02
    EXPECT_EQ(tax::CalcZeigaku(false, Currency(1234), 1, 1), Currency(37));
    EXPECT_EQ(tax::CalcZeigaku(false, Currency(1234), 1, 3), Currency(38));
    EXPECT_EQ(tax::CalcZeinuki(false, Currency(1030), 1, 1), Currency(1000));

    Global::gZeiritu = Currency(8);
    Global::gNewZeiritu = Currency(10);
    // 98.72 and 123.4
    EXPECT_EQ(tax::CalcZeigaku(false, Currency(1234), 1, 2), Currency(99));
    EXPECT_EQ(tax::CalcZeigaku(true, Currency(1234), 1, 2), Currency(123));
    EXPECT_EQ(tax::CalcZeinuki(true, Currency(1100), 1, 3), Currency(1000));
    EXPECT_EQ(tax::CalcZeinuki(false, Currency(1000), 1, 1), Currency(925));   // 925.9259
}

class ZeinukiTable : public TaxTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ZeinukiTable, BaseOfInclusiveAmountAtFivePercent)
{
    const Case& c = GetParam();
    EXPECT_EQ(tax::CalcZeinuki(true, cur(c.amount), c.unit, c.method), cur(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Examples, ZeinukiTable, ::testing::Values(
    // a whole base stays for every unit and method
    Case{"1050", 1, 1, "1000"}, Case{"1050", 1, 2, "1000"}, Case{"1050", 1, 3, "1000"},
    Case{"1050", 2, 3, "1000"}, Case{"1050", 3, 3, "1000"}, Case{"1050", 4, 3, "1000"},
    Case{"1050", 4, 0, "1000"},
    // base 952.381
    Case{"1000", 1, 1, "952"}, Case{"1000", 1, 2, "952"}, Case{"1000", 1, 3, "953"},
    Case{"1000", 1, 0, "952"}, Case{"1000", 0, 3, "953"},
    // negative: toward minus infinity after the addend
    Case{"-1000", 1, 1, "-953"}, Case{"-1000", 1, 2, "-952"}, Case{"-1000", 1, 3, "-952"},
    // base exactly 100.5: method 2 rounds the half up, toward plus infinity
    Case{"105.525", 1, 1, "100"}, Case{"105.525", 1, 2, "101"},
    Case{"-105.525", 1, 1, "-101"}, Case{"-105.525", 1, 2, "-100"},
    // base exactly 952: whole in yen, but 95.2 tens, 9.52 hundreds, 0.952 thousands, so
    // method 3 adds 1 there; the base itself stays in yen
    Case{"999.6", 1, 3, "952"}, Case{"999.6", 2, 3, "953"}, Case{"999.6", 3, 3, "953"},
    Case{"999.6", 4, 3, "953"}, Case{"999.6", 2, 1, "952"}, Case{"999.6", 2, 2, "952"},
    Case{"-999.6", 1, 3, "-952"}, Case{"-999.6", 2, 3, "-951"},
    Case{"1000", 2, 1, "952"}, Case{"1000", 2, 2, "952"}, Case{"1000", 2, 3, "953"},
    Case{"1000", 3, 1, "952"}, Case{"1000", 3, 2, "952"}, Case{"1000", 3, 3, "953"},
    Case{"1000", 4, 2, "952"}, Case{"-1000", 2, 1, "-953"}, Case{"-1000", 3, 2, "-952"},
    Case{"-1000", 4, 1, "-953"}, Case{"-1000", 4, 3, "-952"},
    // the base travels through the unit as currency: 999.9996 / 1000 rounds to 1.0000
    Case{"1049.9996", 1, 1, "999"}, Case{"1049.9996", 4, 1, "1000"},
    // near the top of the range: amount x 100 alone would leave it
    Case{"9999989990000", 1, 1, "9523799990476"}, Case{"922337203685477", 1, 1, "878416384462359"}));

TEST_F(TaxTest, TaxOnTheLargestAmountStaysInTheRange)
{
    EXPECT_EQ(tax::CalcZeigaku(true, cur("922337203685477"), 1, 1), cur("46116860184273"));
    EXPECT_EQ(tax::CalcZeigaku(true, cur("-922337203685477"), 1, 1), cur("-46116860184273"));
}

TEST_F(TaxTest, NewRateStartsTheDayAfterTheSwitchDate)
{
    const QDate saved = Global::gZeiChangeDate;
    Global::gZeiChangeDate = QDate(2019, 9, 30);

    EXPECT_FALSE(tax::IsNewRate(QDate(2019, 9, 29)));
    EXPECT_FALSE(tax::IsNewRate(QDate(2019, 9, 30)));
    EXPECT_TRUE(tax::IsNewRate(QDate(2019, 10, 1)));
    // A time of day does not count: the switch day keeps the old rate to its end.
    EXPECT_FALSE(tax::IsNewRate(QDateTime(QDate(2019, 9, 30), QTime(23, 59, 59))));
    EXPECT_TRUE(tax::IsNewRate(QDateTime(QDate(2019, 10, 1), QTime(0, 0))));
    EXPECT_FALSE(tax::IsNewRate(Value(QDateTime(QDate(2019, 9, 30), QTime(18, 0)))));
    EXPECT_TRUE(tax::IsNewRate(Value(QDate(2019, 10, 1))));
    EXPECT_FALSE(tax::IsNewRate(Value::null()));

    Global::gZeiChangeDate = saved;
}

}
