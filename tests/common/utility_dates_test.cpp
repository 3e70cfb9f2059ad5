// Date boxes, the era year, the text styles, billing months and billing periods.
#include "runtime/Clock.h"
#include "common/Global.h"
#include "common/UtilityDates.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <utility>

// Readable dates in failure messages.
void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }

namespace {

// Fixes today at 15 June 2024 and the fiscal year 2024 from April; restores the globals.
class DatesTest : public ::testing::Test {
protected:
    // The clock is pinned by a member, so the fixed time holds from before SetUp until after
    // TearDown. A Clock::Scoped made inside a test nests in this one.
    DatesTest() : clock_(QDateTime(QDate(2024, 6, 15), QTime(10, 20, 30))) {}

    void SetUp() override
    {
        // The values go in by position, so their order must match the members of saved_. They are
        // taken before the lines below overwrite the globals.
        saved_ = {Global::gWareki, Global::gNendo, Global::gFirstMonth, Global::gLastMonth};
        // With 2 the year boxes take western years: the tests that leave it alone write "2024" and
        // read "24" as 2024. Tests that need 0 or 1 set it themselves.
        Global::gWareki = 2;
        setFiscalYear(2024, 4);
    }
    // Google Test runs this even when an ASSERT has ended the test early, so a failed test does
    // not pass its era setting or fiscal year on to the next one.
    void TearDown() override
    {
        Global::gWareki = saved_.wareki;
        Global::gNendo = saved_.nendo;
        Global::gFirstMonth = saved_.first;
        Global::gLastMonth = saved_.last;
    }

    static void setFiscalYear(int32_t nendo, int16_t firstMonth)
    {
        Global::gNendo = nendo;
        Global::gFirstMonth = firstMonth;
        // The last month is eleven after the first, wrapped into 1 to 12: from April 4 + 11 = 15
        // is above 12, so 4 - 1 = 3; from January 1 + 11 = 12 stays. firstMonth must be 1 to 12.
        Global::gLastMonth = int16_t(firstMonth + 11 > 12 ? firstMonth - 1 : firstMonth + 11);
    }

    // Sets all three boxes on each call, so no text is left over from an earlier read, valid or
    // showDate in the same test.
    QDate read(const QString& y, const QString& m, const QString& d)
    {
        year_.setText(y);
        month_.setText(m);
        day_.setText(d);
        return Utility::readDate(&year_, &month_, &day_);
    }
    // Takes the same input as read but asks isDateBoxes, which refuses a wrong date where readDate
    // corrects it.
    bool valid(const QString& y, const QString& m, const QString& d)
    {
        year_.setText(y);
        month_.setText(m);
        day_.setText(d);
        return Utility::isDateBoxes(&year_, &month_, &day_);
    }

    // Google Test builds a new fixture for each test, so the boxes start empty. They are widgets,
    // so a QApplication must exist before the fixture is constructed.
    QLineEdit year_, month_, day_;
    QLabel weekday_;

private:
    Clock::Scoped clock_;
    // Holds the four globals between SetUp and TearDown. The types are those setFiscalYear and the
    // tests write, so nothing is narrowed on the way back.
    struct {
        int16_t wareki;
        int32_t nendo;
        int16_t first, last;
    } saved_{};
};

TEST_F(DatesTest, EraYearIsWesternYearMinus1988)
{
    // Only the calendar year counts: 1 January 1989 is already year 1 and the day before is year
    // 0. nendoText treats gNendo the same way, 2024 - 1988 = 36, and puts an H in front.
    Global::gWareki = 1;
    EXPECT_EQ(Utility::dispYear(QDate(1989, 1, 1)), 1);
    EXPECT_EQ(Utility::dispYear(QDate(1988, 12, 31)), 0);
    EXPECT_EQ(Utility::dispYear(QDate(2024, 4, 1)), 36);
    EXPECT_EQ(Utility::nendoText(), QStringLiteral("H36年"));
    // With 0 the year is not converted, and nendoText leaves out the H.
    Global::gWareki = 0;
    EXPECT_EQ(Utility::dispYear(QDate(1988, 12, 31)), 1988);
    EXPECT_EQ(Utility::nendoText(), QStringLiteral("2024年"));
}

TEST_F(DatesTest, ShowDateWritesAlignedBoxesAndWeekday)
{
    // Month and day are padded with a blank to two places, so 4 becomes " 4". The year box is four
    // places wide, which shows only with a shorter era year.
    Utility::showDate(QDate(2024, 4, 1), &year_, &month_, &day_, &weekday_);
    EXPECT_EQ(year_.text(), QStringLiteral("2024"));
    EXPECT_EQ(month_.text(), QStringLiteral(" 4"));
    EXPECT_EQ(day_.text(), QStringLiteral(" 1"));
    EXPECT_EQ(weekday_.text(), QStringLiteral("月曜"));

    // This call goes through the QDateTime overload. 2024 - 1988 = 36 is padded to four places,
    // and 12 and 15 fill their boxes without a blank.
    Global::gWareki = 1;
    Utility::showDate(QDateTime(QDate(2024, 12, 15), QTime(9, 0)), &year_, &month_, &day_, &weekday_);
    EXPECT_EQ(year_.text(), QStringLiteral("  36"));
    EXPECT_EQ(month_.text(), QStringLiteral("12"));
    EXPECT_EQ(day_.text(), QStringLiteral("15"));
    EXPECT_EQ(weekday_.text(), QStringLiteral("日曜"));

    // Era year 0 is written, not left blank (a blank year box reads as this year).
    Utility::showDate(QDate(1988, 12, 31), &year_, &month_, &day_, &weekday_);
    EXPECT_EQ(year_.text(), QStringLiteral("   0"));

    // An invalid date clears the boxes, which still hold the text of the call before. The joined
    // text is empty only if all four widgets are.
    Utility::showDate(QDate(), &year_, &month_, &day_, &weekday_);
    EXPECT_EQ(year_.text() + month_.text() + day_.text() + weekday_.text(), QString());
}

TEST_F(DatesTest, WeekdayNamesRunFromSunday)
{
    // The index is the number of days after Sunday: i = 0 gives 7 April and i = 6 gives Saturday,
    // 13 April.
    const char* names[] = {"日曜", "月曜", "火曜", "水曜", "木曜", "金曜", "土曜"};
    for (int i = 0; i < 7; ++i)   // 2024-04-07 is a Sunday
        EXPECT_EQ(Utility::youbi(QDate(2024, 4, 7 + i)), QString::fromUtf8(names[i]));
}

// One row of the readDate table: the era setting, the raw text of the three boxes and the date
// they must give.
struct ReadCase {
    int wareki;
    const char *y, *m, *d;
    QDate expected;
};

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing row would be listed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << (c.wareki == 1 ? "era " : "") << "'" << c.y << "' '" << c.m << "' '" << c.d << "'";
}

// DatesTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface. Each row gets its own fixture, with the clock and the globals set anew.
class ReadDateTable : public DatesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadDateTable, DefaultsAndClamps)
{
    const ReadCase& c = GetParam();
    // Replaces the 2 from SetUp before the boxes are read, since the setting decides what the year
    // box means: "-8" is 1988 - 8 = 1980 with 1, while "-5" with 0 is out of range and falls back
    // to 2024.
    Global::gWareki = int16_t(c.wareki);
    // Numbers are rounded first and limited afterwards: "12.6" becomes 13 and then December, and
    // "4.5" becomes 4. The day is limited last, because its upper bound depends on the year and
    // month: day 30 of February 2024 gives the 29th.
    EXPECT_EQ(read(QString::fromUtf8(c.y), QString::fromUtf8(c.m), QString::fromUtf8(c.d)), c.expected)
        << "'" << c.y << "' '" << c.m << "' '" << c.d << "'";
}

// Today is 2024-06-15.
INSTANTIATE_TEST_SUITE_P(Boxes, ReadDateTable, ::testing::Values(
    ReadCase{0, "", "", "", QDate(2024, 1, 1)},          // empty: January 1st of this year
    ReadCase{0, "  ", " ", "", QDate(2024, 1, 1)},
    ReadCase{0, "2023", "13", "5", QDate(2023, 12, 5)},  // month above 12
    ReadCase{0, "2024", "4", "32", QDate(2024, 4, 30)},  // day 31 moved to the month's end
    ReadCase{0, "2023", "2", "29", QDate(2023, 2, 28)},
    ReadCase{0, "2024", "2", "30", QDate(2024, 2, 29)},
    ReadCase{0, "2023", "0", "5", QDate(2023, 6, 5)},    // "0" is this month, "" is January
    ReadCase{0, "2023", "abc", "5", QDate(2023, 6, 5)},
    ReadCase{0, "2023", "-3", "5", QDate(2023, 6, 5)},
    ReadCase{0, "2023", "4", "0", QDate(2023, 4, 1)},
    ReadCase{0, "2023", "4", "-7", QDate(2023, 4, 1)},
    ReadCase{0, "10000", "4", "1", QDate(2024, 4, 1)},   // year out of range: this year
    ReadCase{0, "0", "4", "1", QDate(2024, 4, 1)},
    ReadCase{0, "-5", "4", "1", QDate(2024, 4, 1)},
    ReadCase{0, "２０２３", "4", "1", QDate(2024, 4, 1)},  // full-width digits are no digits
    ReadCase{0, "2023年", " 4月", "1日", QDate(2023, 4, 1)},
    ReadCase{0, "2023", "4.5", "2.5", QDate(2023, 4, 2)},  // halves to even
    ReadCase{0, "2023", "12.6", "31.4", QDate(2023, 12, 31)},
    // one- and two-digit western years: 0-29 are 2000-2029, 30-99 are 1930-1999
    ReadCase{0, "24", "4", "1", QDate(2024, 4, 1)},
    ReadCase{0, "5", "4", "1", QDate(2005, 4, 1)},
    ReadCase{0, "29", "4", "1", QDate(2029, 4, 1)},
    ReadCase{0, "30", "4", "1", QDate(1930, 4, 1)},
    ReadCase{0, "99", "4", "1", QDate(1999, 4, 1)},
    ReadCase{0, "100", "4", "1", QDate(100, 4, 1)},
    // era years
    ReadCase{1, "36", "4", "1", QDate(2024, 4, 1)},
    ReadCase{1, "", "", "", QDate(2024, 1, 1)},
    ReadCase{1, "1", "1", "8", QDate(1989, 1, 8)},
    ReadCase{1, "0", "12", "31", QDate(1988, 12, 31)},
    ReadCase{1, "-8", "5", "1", QDate(1980, 5, 1)},
    ReadCase{1, "8100", "1", "1", QDate(2024, 1, 1)}));  // 10088: out of range

TEST_F(DatesTest, EraYearRoundTripsThroughTheBoxes)
{
    for (int wareki : {1, 0}) {
        Global::gWareki = int16_t(wareki);
        // The dates lie on both sides of the era's first year. With 1 they become era years such
        // as 0 for 1988, -13 for 1975, 31 for 2019 and 112 for 2100, and adding 1988 must bring
        // each one back.
        for (QDate d : {QDate(1989, 1, 8), QDate(1988, 12, 31), QDate(1975, 3, 31),
                        QDate(2019, 5, 1), QDate(2024, 2, 29), QDate(2100, 12, 31)}) {
            Utility::showDate(d, &year_, &month_, &day_, &weekday_);
            EXPECT_EQ(Utility::readDate(&year_, &month_, &day_), d) << "wareki " << wareki;
            // readDate would quietly replace text it can't use, so isDateBoxes is asked as well:
            // what showDate writes must pass the strict check too.
            EXPECT_TRUE(Utility::isDateBoxes(&year_, &month_, &day_)) << "wareki " << wareki;
        }
    }
}

TEST_F(DatesTest, IsDateBoxesNeedsAnExistingDate)
{
    // Nothing is corrected here, unlike in readDate: 29 February 2023 is refused, not moved to the
    // 28th, and month 13 is refused, not taken as December.
    EXPECT_TRUE(valid("2024", "2", "29"));
    EXPECT_FALSE(valid("2023", "2", "29"));
    EXPECT_FALSE(valid("2024", "4", "31"));
    EXPECT_FALSE(valid("2024", "13", "1"));
    EXPECT_FALSE(valid("2024", "", "1"));       // an empty box is "0"
    EXPECT_FALSE(valid("2024", "4", ""));
    EXPECT_TRUE(valid("2024年", "4月", "1日"));  // only the digits count
    // Two-digit years as readDate reads them: "00" is 2000 (a leap year, unlike 1900).
    EXPECT_TRUE(valid("00", "2", "29"));
    // The short year is completed before the leap year is judged: 24 becomes 2024 and has a 29
    // February, 23 becomes 2023 and has none.
    EXPECT_TRUE(valid("24", "2", "29"));
    EXPECT_FALSE(valid("23", "2", "29"));

    // From here the year box counts from 1988, so 36 must be tested as 2024. Read as a short
    // western year it would be 1936.
    Global::gWareki = 1;
    EXPECT_TRUE(valid("36", "2", "29"));        // 2024
    EXPECT_FALSE(valid("35", "2", "29"));       // 2023
    // This is the padded form that showDate writes, so the blanks must not count against the date.
    EXPECT_TRUE(valid("  36", " 2", "29"));
}

TEST_F(DatesTest, MakeDateMovesFromJanuary)
{
    // The results are those of taking the day in January and moving on by month - 1 months: 31
    // January 2023 plus one month stops at 28 February.
    EXPECT_EQ(Utility::makeDate(2023, 2, 31), QDate(2023, 2, 28));
    EXPECT_EQ(Utility::makeDate(2024, 2, 31), QDate(2024, 2, 29));
    EXPECT_EQ(Utility::makeDate(2024, 4, 31), QDate(2024, 4, 30));
    // A month outside 1 to 12 runs into the neighbouring year: 15 January 2024 plus 12 months is
    // January 2025, and minus one month is December 2023. readDate instead limits month 13 to
    // December.
    EXPECT_EQ(Utility::makeDate(2024, 13, 15), QDate(2025, 1, 15));
    EXPECT_EQ(Utility::makeDate(2024, 0, 15), QDate(2023, 12, 15));
    EXPECT_EQ(Utility::makeDate(24, 4, 1), QDate(2024, 4, 1));
    // January has days 1 to 31, so a day of 0 or 32 gives an invalid date whatever the month is.
    EXPECT_FALSE(Utility::makeDate(2024, 4, 0).isValid());
    EXPECT_FALSE(Utility::makeDate(2024, 4, 32).isValid());
}

TEST_F(DatesTest, DaysInMonth)
{
    // 1900 divides by 100 but not by 400 and is a common year; 2000 divides by 400 and is a leap
    // year.
    EXPECT_EQ(Utility::daysInMonth(1900, 2), 28);
    EXPECT_EQ(Utility::daysInMonth(2000, 2), 29);
    EXPECT_EQ(Utility::daysInMonth(2024, 2), 29);
    EXPECT_EQ(Utility::daysInMonth(2023, 2), 28);
    EXPECT_EQ(Utility::daysInMonth(2024, 4), 30);
    EXPECT_EQ(Utility::daysInMonth(2024, 12), 31);
    // A month outside 1 to 12 has no days; it does not run into the next year as in makeDate.
    EXPECT_EQ(Utility::daysInMonth(2024, 13), 0);
    EXPECT_EQ(Utility::daysInMonth(2024, 0), 0);
}

TEST_F(DatesTest, DateTextStyles)
{
    const QDate d(2024, 4, 1);
    Global::gWareki = 1;
    // The styles begin at -1, so style s is found at index s + 1. Style -1 keeps the western year
    // even in era mode, while styles 0 and 1 follow gWareki.
    const char* era[] = {"2024/04/01", "36/04/01", "36年04月01日 (月曜)", "04/01", "01", "0401"};
    for (int style = -1; style <= 4; ++style)
        EXPECT_EQ(Utility::dateText(d, int16_t(style)), QString::fromUtf8(era[style + 1]));
    // The values just outside -1 to 4 give empty text.
    EXPECT_EQ(Utility::dateText(d, 5), QString());
    EXPECT_EQ(Utility::dateText(d, -2), QString());

    // With 0 style 0 gives the same text as style -1. The last check takes the QDateTime overload,
    // whose time of day does not appear.
    Global::gWareki = 0;
    EXPECT_EQ(Utility::dateText(d, 0), QStringLiteral("2024/04/01"));
    EXPECT_EQ(Utility::dateText(QDateTime(d, QTime(8, 0)), 1), QStringLiteral("2024年04月01日 (月曜)"));
}

TEST_F(DatesTest, TimeStampHasFourteenDigits)
{
    {
        // The inner clock ends with its block, before the second one is made, so the two fixed
        // times do not overlap.
        Clock::Scoped at(QDateTime(QDate(2006, 12, 5), QTime(14, 30, 5)));
        EXPECT_EQ(Utility::timeStamp(), QStringLiteral("20061205143005"));
    }
    // Month, day, hour, minute and second have one digit each, so a missing zero would show: the
    // text must still be 4 + 5 * 2 = 14 characters long.
    Clock::Scoped at(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(Utility::timeStamp(), QStringLiteral("20240102030405"));
}

// One row of the getGetudo table: fiscal year, its first month, closing day and date. The expected
// text is an unpadded month, "13" or "RangeOver".
struct GetudoCase {
    int nendo, firstMonth, closingDay;
    QDate date;
    const char* expected;
};

// Names the fiscal year, closing day and date of a failing row. The expected value is left out
// because the failed comparison prints it anyway.
void PrintTo(const GetudoCase& c, std::ostream* os)
{
    *os << c.nendo << " from " << c.firstMonth << ", closing " << c.closingDay << ", "
        << c.date.toString(Qt::ISODate).toStdString();
}

class GetudoTable : public DatesTest, public ::testing::WithParamInterface<GetudoCase> {};

TEST_P(GetudoTable, BillingMonth)
{
    const GetudoCase& c = GetParam();
    // Replaces the fiscal year from April 2024 that SetUp chose; TearDown still restores the
    // values saved before it.
    setFiscalYear(c.nendo, int16_t(c.firstMonth));
    EXPECT_EQ(Utility::getGetudo(c.closingDay, c.date.year(), c.date.month(), int16_t(c.date.day())),
              QString::fromLatin1(c.expected))
        << c.date.toString(Qt::ISODate).toStdString() << " closing " << c.closingDay;
}

// A date after the closing day counts for the next month, and that month is then looked up in the
// fiscal year. With closing day 20, 25 March 2024 becomes April, the first month, while 15 March
// stays in March and lies before the year. 25 March 2025 becomes April 2025, which is past the
// end, but the date itself is still inside, so it gets 13.
INSTANTIATE_TEST_SUITE_P(FiscalYears, GetudoTable, ::testing::Values(
    // fiscal year 2024 from April (2024-04 .. 2025-03), closing day 20
    GetudoCase{2024, 4, 20, QDate(2024, 3, 25), "4"},
    GetudoCase{2024, 4, 20, QDate(2024, 3, 15), "RangeOver"},
    GetudoCase{2024, 4, 20, QDate(2024, 3, 20), "RangeOver"},
    GetudoCase{2024, 4, 20, QDate(2024, 5, 20), "5"},     // the closing day keeps its month
    GetudoCase{2024, 4, 20, QDate(2024, 5, 21), "6"},
    GetudoCase{2024, 4, 20, QDate(2024, 12, 25), "1"},    // across the calendar year
    GetudoCase{2025, 4, 20, QDate(2024, 12, 25), "RangeOver"},
    GetudoCase{2024, 4, 20, QDate(2025, 3, 20), "3"},
    GetudoCase{2024, 4, 20, QDate(2025, 3, 25), "13"},    // after the year, date inside it
    GetudoCase{2024, 4, 20, QDate(2025, 3, 31), "13"},
    GetudoCase{2024, 4, 20, QDate(2025, 4, 1), "RangeOver"},
    // closing day 31: every date keeps its own month
    GetudoCase{2024, 4, 31, QDate(2024, 4, 1), "4"},
    GetudoCase{2024, 4, 31, QDate(2025, 3, 31), "3"},
    GetudoCase{2024, 4, 31, QDate(2024, 2, 29), "RangeOver"},
    GetudoCase{2024, 4, 31, QDate(2024, 3, 31), "RangeOver"},
    // closing day 0: every date belongs to the next month
    GetudoCase{2024, 4, 0, QDate(2024, 3, 1), "4"},
    GetudoCase{2024, 4, 0, QDate(2024, 4, 1), "5"},
    GetudoCase{2024, 4, 0, QDate(2025, 2, 28), "3"},
    GetudoCase{2024, 4, 0, QDate(2025, 3, 1), "13"},
    GetudoCase{2024, 4, 0, QDate(2024, 2, 29), "RangeOver"},
    // fiscal year from January: December after the closing day is 13
    GetudoCase{2024, 1, 20, QDate(2023, 12, 25), "1"},
    GetudoCase{2024, 1, 20, QDate(2024, 12, 20), "12"},
    GetudoCase{2024, 1, 20, QDate(2024, 12, 25), "13"},
    GetudoCase{2024, 1, 20, QDate(2025, 1, 5), "RangeOver"},
    GetudoCase{2024, 1, 31, QDate(2024, 12, 31), "12"}));

TEST_F(DatesTest, GetudoOfADateThatDoesNotExistIsRangeOver)
{
    EXPECT_EQ(Utility::getGetudo(20, 2024, 2, 30), QStringLiteral("RangeOver"));
    // Month 13 must not be carried over: as 1 January 2025 it would lie inside this fiscal year
    // and give "1".
    EXPECT_EQ(Utility::getGetudo(20, 2024, 13, 1), QStringLiteral("RangeOver"));
}

// One row of the closingPeriod table. Both start and end belong to the period.
struct PeriodCase {
    int year, month, closingDay;
    QDate start, end;
};

void PrintTo(const PeriodCase& c, std::ostream* os)
{
    *os << c.year << "/" << c.month << " closing " << c.closingDay;
}

class PeriodTable : public DatesTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PeriodTable, ClosingPeriod)
{
    const PeriodCase& c = GetParam();
    QDate start, end;
    // An ASSERT, because start and end mean nothing when closingPeriod returns false.
    ASSERT_TRUE(Utility::closingPeriod(int16_t(c.year), int16_t(c.month), int16_t(c.closingDay), start, end));
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
}

// A period ends on the closing day, or on the month's last day if that comes first, and starts the
// day after the previous month's end by the same rule. For February 2023 with closing day 30,
// January closes on the 30th, so the period runs from 31 January to 28 February. March then starts
// on the 1st.
INSTANTIATE_TEST_SUITE_P(Months, PeriodTable, ::testing::Values(
    PeriodCase{2024, 2, 31, QDate(2024, 2, 1), QDate(2024, 2, 29)},
    PeriodCase{2023, 2, 31, QDate(2023, 2, 1), QDate(2023, 2, 28)},
    PeriodCase{2024, 4, 31, QDate(2024, 4, 1), QDate(2024, 4, 30)},
    PeriodCase{2024, 1, 15, QDate(2023, 12, 16), QDate(2024, 1, 15)},
    PeriodCase{2024, 4, 20, QDate(2024, 3, 21), QDate(2024, 4, 20)},
    PeriodCase{2024, 3, 28, QDate(2024, 2, 29), QDate(2024, 3, 28)},
    // a closing day the month lacks closes on its last day
    PeriodCase{2023, 3, 28, QDate(2023, 3, 1), QDate(2023, 3, 28)},
    PeriodCase{2023, 3, 29, QDate(2023, 3, 1), QDate(2023, 3, 29)},
    PeriodCase{2024, 3, 29, QDate(2024, 3, 1), QDate(2024, 3, 29)},
    PeriodCase{2023, 3, 30, QDate(2023, 3, 1), QDate(2023, 3, 30)},
    PeriodCase{2023, 2, 30, QDate(2023, 1, 31), QDate(2023, 2, 28)},
    PeriodCase{2024, 2, 30, QDate(2024, 1, 31), QDate(2024, 2, 29)},
    PeriodCase{2023, 2, 29, QDate(2023, 1, 30), QDate(2023, 2, 28)},
    PeriodCase{2024, 5, 30, QDate(2024, 5, 1), QDate(2024, 5, 30)},   // after April 30
    PeriodCase{2024, 7, 30, QDate(2024, 7, 1), QDate(2024, 7, 30)}));

TEST_F(DatesTest, ClosingPeriodWithoutAPeriodLeavesTheOutputs)
{
    // Neither date is a bound of the periods asked for, so a write to an output before the refusal
    // would show.
    const QDate keepStart(2000, 1, 1), keepEnd(2000, 1, 2);
    // Closing days must be 1 to 31 and months 1 to 12. Closing day 0 is refused here although
    // getGetudo accepts it, and {13, 31} checks the month together with the whole-month closing
    // day.
    const std::pair<int, int> cases[] = {{4, 0}, {4, 32}, {4, -1}, {13, 20}, {0, 20}, {13, 31}};
    for (auto [month, closingDay] : cases) {
        QDate start = keepStart, end = keepEnd;
        EXPECT_FALSE(Utility::closingPeriod(2024, int16_t(month), int16_t(closingDay), start, end))
            << month << " " << closingDay;
        EXPECT_EQ(start, keepStart);
        EXPECT_EQ(end, keepEnd);
    }
}

// For every closing day, the billing periods of a calendar year follow each other without
// gap or overlap, and each date of a period has that period's billing month.
TEST_F(DatesTest, BillingPeriodsTileTheYearAndAgreeWithGetudo)
{
    // A common year and a leap year, so closing days 28 to 31 meet both lengths of February.
    for (int year : {2023, 2024}) {
        // With a fiscal year from January the expected billing month is simply the loop's month.
        // Dates of the previous December, such as 21 December 2023 for closing day 20, must give
        // 1.
        setFiscalYear(year, 1);
        for (int c = 1; c <= 31; ++c) {
            // Stays invalid until the first period is known, so the comparison with the day before
            // starts in February. It is reset for each closing day.
            QDate previousEnd;
            for (int month = 1; month <= 12; ++month) {
                QDate start, end;
                ASSERT_TRUE(Utility::closingPeriod(int16_t(year), int16_t(month), int16_t(c), start, end));
                if (previousEnd.isValid()) {
                    ASSERT_EQ(start, previousEnd.addDays(1)) << year << "/" << month << " closing " << c;
                }
                // Were start after end, the loop below would run zero times and the period would
                // pass without a single date checked.
                ASSERT_LE(start, end);
                for (QDate d = start; d <= end; d = d.addDays(1))
                    ASSERT_EQ(Utility::getGetudo(c, d.year(), d.month(), int16_t(d.day())),
                              QString::number(month))
                        << d.toString(Qt::ISODate).toStdString() << " closing " << c;
                previousEnd = end;
            }
        }
    }
}

TEST_F(DatesTest, NextMonth)
{
    // The result has no padding, and December wraps to 1. Empty or unreadable text counts as month
    // 0, so the next month is 1.
    EXPECT_EQ(Utility::nextMonth(QStringLiteral("4")), QStringLiteral("5"));
    EXPECT_EQ(Utility::nextMonth(QStringLiteral("12")), QStringLiteral("1"));
    EXPECT_EQ(Utility::nextMonth(QStringLiteral(" 11")), QStringLiteral("12"));
    EXPECT_EQ(Utility::nextMonth(QString()), QStringLiteral("1"));
    EXPECT_EQ(Utility::nextMonth(QStringLiteral("abc")), QStringLiteral("1"));
}

}
