/*
 * Checks calendar arithmetic, date parsing and the replaceable clock. Adding months moves the day
 * back to the month end where needed, but parsing refuses a day that does not exist. Invalid input
 * shows in the result, as 0 or as an invalid date, and raises no exception.
 */
#include "runtime/Clock.h"
#include "runtime/Dates.h"

#include <gtest/gtest.h>

TEST(Dates, DaysInMonth)
{
    struct Case { int y, m, days; };
    // 1900 is no leap year, as a century must be divisible by 400, while 2000 is one. A month
    // outside 1 to 12 has 0 days.
    const Case cases[] = {
        {1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2024, 4, 30},
        {2024, 12, 31}, {2024, 13, 0}, {2024, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dates::daysInMonth(c.y, c.m), c.days) << c.y << "/" << c.m;
}

TEST(Dates, AddMonthsClampsTheDayToTheMonthEnd)
{
    EXPECT_EQ(dates::addMonths(QDate(2024, 1, 31), 1), QDate(2024, 2, 29));
    EXPECT_EQ(dates::addMonths(QDate(2023, 1, 31), 1), QDate(2023, 2, 28));
    EXPECT_EQ(dates::addMonths(QDate(2024, 3, 31), -1), QDate(2024, 2, 29));
    EXPECT_EQ(dates::addMonths(QDate(2024, 2, 29), 12), QDate(2025, 2, 28));
    // November plus 3 crosses the year end to February 2025, where day 30 becomes 28.
    EXPECT_EQ(dates::addMonths(QDate(2024, 11, 30), 3), QDate(2025, 2, 28));
    EXPECT_EQ(dates::addMonths(QDate(2024, 1, 15), 0), QDate(2024, 1, 15));
}

TEST(Dates, WeekdayStartsWithSunday)
{
    EXPECT_EQ(dates::weekday(QDate(2024, 4, 7)), 1);   // Sunday
    EXPECT_EQ(dates::weekday(QDate(2024, 4, 1)), 2);   // Monday
    EXPECT_EQ(dates::weekday(QDate(2024, 4, 6)), 7);   // Saturday
    // An invalid date gives 0, which lies outside the 1 to 7 of real weekdays.
    EXPECT_EQ(dates::weekday(QDate()), 0);
}

TEST(Dates, ParseYmd)
{
    struct Case { const char* text; QDate date; };
    // Two-digit years split at 30: 29 is read as 2029 and 30 as 1930. With four digits, 0100 is
    // the year 100. Both separators must be the same, and nothing may follow the day.
    const Case cases[] = {
        {"2024/2/29", QDate(2024, 2, 29)}, {" 2024-04-01 ", QDate(2024, 4, 1)},
        {"24/4/1", QDate(2024, 4, 1)}, {"29/1/1", QDate(2029, 1, 1)}, {"30/1/1", QDate(1930, 1, 1)},
        {"99/12/31", QDate(1999, 12, 31)}, {"0100/1/1", QDate(100, 1, 1)},
        {"2023/2/29", QDate()}, {"2024/4/31", QDate()}, {"2024/13/1", QDate()},
        {"2024/0/1", QDate()}, {"2024/04-01", QDate()}, {"abc", QDate()}, {"", QDate()},
        {"2024/4/1x", QDate()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dates::parseYmd(QString::fromUtf8(c.text)), c.date) << c.text;
    EXPECT_EQ(dates::parseDateTime("2024/4/1 7:05"), QDateTime(QDate(2024, 4, 1), QTime(7, 5)));
    EXPECT_FALSE(dates::parseDateTime("2024/4/1 25:00").isValid());
}

TEST(Clock, ScopedSourceFixesTodayAndRestores)
{
    {
        // A scope replaces the time source until it ends. Scopes nest, so leaving the inner one
        // must bring back the outer time and not the system clock.
        Clock::Scoped outer(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        EXPECT_EQ(Clock::today(), QDate(2001, 2, 3));
        EXPECT_EQ(Clock::now().time(), QTime(4, 5, 6));
        {
            Clock::Scoped inner(QDate(2024, 2, 29));
            EXPECT_EQ(Clock::today(), QDate(2024, 2, 29));
        }
        EXPECT_EQ(Clock::today(), QDate(2001, 2, 3));
    }
    // With no scope left the real clock is read, so this relies on the machine's date being later
    // than 2020.
    EXPECT_GT(Clock::today().year(), 2020);
}
