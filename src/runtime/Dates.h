#pragma once
// Date primitives: the y/m/d text parser, month arithmetic, weekday numbers and month lengths.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace dates {

// A year written with one or two digits, as the runtime's date parser reads it: 0-29 are
// 2000-2029, 30-99 are 1930-1999. Other years are returned unchanged.
int expandTwoDigitYear(int year);

// "y/m/d" (also "y-m-d"), blanks around allowed; the year has 1 to 4 digits (one or two
// digits go through expandTwoDigitYear), month and day 1 or 2 digits. An invalid QDate when
// the text is not such a date or the date does not exist ("2023/2/29").
QDate parseYmd(const QString& text);
// parseYmd followed by an optional time of day ("2024/04/01 13:05:09", "2024-04-01T13:05",
// seconds optional). A date alone gives midnight. Invalid when either part is.
QDateTime parseDateTime(const QString& text);

// Moves a date by whole months; a day that the target month lacks becomes that month's last
// day (2024-01-31 + 1 month = 2024-02-29).
QDate addMonths(const QDate& date, int months);
// Sunday = 1 ... Saturday = 7; 0 for an invalid date.
int weekday(const QDate& date);
// Days of the month in the Gregorian calendar; 0 for a month outside 1..12.
int daysInMonth(int year, int month);
bool isLeapYear(int year);

}
