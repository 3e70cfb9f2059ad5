#pragma once
// Dates in three text boxes, the Japanese era year, the six date text styles, and computing
// with closing days: the billing month (Getudo) of a date, a partner's closing day and the
// date range of a billing month.
//
// Globals read: gWareki (1 = years shown and typed as era years, i.e. western year - 1988),
// gNendo, gFirstMonth, gLastMonth (the fiscal year), gSime (company closing day).
// "Today" and "now" come from the program's clock (runtime/Clock.h).
//
// A closing day is 1 to 31; 31 means the end of the month. A date whose day is after the
// closing day belongs to the following billing month.
//
// Years of one or two digits (1 to 99) are read the way the runtime's date parser reads
// them: 0-29 as 2000-2029, 30-99 as 1930-1999 (dates::expandTwoDigitYear). This holds for
// readDate, makeDate and isDateBoxes alike, so a date the slip screen accepts is the date
// it reads.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;

namespace Utility {

// The year as shown: the era year (year - 1988, for every date) when gWareki is 1, else the
// western year. 1989-01-01 -> 1, 1988-12-31 -> 0.
int dispYear(const QDate& date);
int dispYear(const QDateTime& date);

// The fiscal-year label: "H36年" (gWareki 1) or "2024年".
QString nendoText();

// "日曜" ... "土曜", Sunday first; "" for an invalid date.
QString youbi(const QDate& date);
QString youbi(const QDateTime& date);

// Writes the date into the three boxes (year "###0" - era year 0 shows as "0" -, month and
// day "##", right-aligned as Utility::fmtRight does) and its weekday name into the label (a QLabel or the caption
// control ui/Lintel, which is one; it may be null). An invalid date empties the boxes and
// the label.
void showDate(const QDate& date, QLineEdit* yearBox, QLineEdit* monthBox, QLineEdit* dayBox,
              QLabel* weekdayLabel);
void showDate(const QDateTime& date, QLineEdit* yearBox, QLineEdit* monthBox, QLineEdit* dayBox,
              QLabel* weekdayLabel);

// The date the three boxes mean, read forgivingly; never fails.
//  - an empty year box is this year, an empty month or day box 1;
//  - the year is an era year when gWareki is 1 (1988 is added);
//  - clamps, in this order: year > 9999 -> this year; month > 12 -> 12; day > 31 -> 31;
//    year < 1 -> this year; month < 1 -> this month; day < 1 -> 1;
//  - a day the month lacks becomes its last day (month 4, day "32" -> 30 April).
// So an empty month box reads as January, but "0" or letters read as the current month.
QDate readDate(QLineEdit* yearBox, QLineEdit* monthBox, QLineEdit* dayBox);

// True when the boxes, read strictly, form an existing date: the year box's digits (or the
// era year + 1988 when gWareki is 1), the digits of the month and day boxes.
bool isDateBoxes(QLineEdit* yearBox, QLineEdit* monthBox, QLineEdit* dayBox);

// The same two readings on the boxes' texts, for logic that holds the texts without the
// boxes (a slip's lines and totals are worked out apart from its screen).
QDate readDateText(const QString& yearText, const QString& monthText, const QString& dayText);
bool isDateText(const QString& yearText, const QString& monthText, const QString& dayText);

// The day of January of the year, moved forward by month - 1 months; a day the target month
// lacks becomes its last day (2023, 2, 31 -> 2023-02-28). The day must lie in 1..31 (an
// invalid QDate otherwise, as for a year outside 1..9999 after the two-digit reading).
QDate makeDate(int year, int16_t month, int16_t day);

// Days of the month (Gregorian leap years); 0 for a month outside 1..12.
int16_t daysInMonth(int16_t year, int16_t month);

// The date in one of six text styles (Y is the shown year as dispYear writes it):
//  -1 "2024/04/01" (western year), 0 "Y/04/01", 1 "Y年04月01日 (月曜)", 2 "04/01", 3 "01",
//  4 "0401"; any other style "".
QString dateText(const QDate& date, int16_t style);
QString dateText(const QDateTime& date, int16_t style);

// Now as 14 digits: yyyyMMddhhmmss (read once, so the parts belong to one moment).
QString timeStamp();

// The billing month of the date y/m/d for the closing day: "1".."12" when the billing month
// lies inside the fiscal year; "13" when it lies after it while the date is still inside
// it; "RangeOver" otherwise, and for a date that does not exist.
// Fiscal year 2024 from April, closing day 20: 2024-03-25 "4", 2024-03-15 "RangeOver",
// 2025-03-20 "3", 2025-03-25 "13", 2025-04-01 "RangeOver".
QString getGetudo(int closingDay, int year, int month, int16_t day);

// The first day of the open fiscal year gNendo: the month and day the company's period starts
// on (sKai, Com.SKai as "yyyymmdd") in the year gNendo, a month's last day staying its last
// day. The plain layout's one Com holds the latest year's period whichever year is open, so
// its year is never taken. When sKai is no date: the first of gFirstMonth in gNendo.
QDate fiscalFirstDay(const QString& sKai);

// A partner's closing day: kind "TOR" reads Tor.Sime; any other kind reads Sir, taking its
// Sime when SimeFlag is 2, else the company's gSime. A missing partner gives 0; a Null Sime
// reads as 0.
int16_t getSime(const QString& kind, int32_t code);

// The first and last date of the billing month (year, month) for the closing day: from the
// day after the previous month's closing day to the month's closing day (closing day 20,
// April 2024: 2024-03-21 .. 2024-04-20; 31: the calendar month). A closing day that a month
// lacks (29 or 30 around February) stands for that month's last day, so consecutive
// billing months always meet without gap or overlap (closing day 30, March 2023:
// 2023-03-01 .. 2023-03-30).
// A month outside 1..12 or a closing day outside 1..31 forms no period: both outputs are
// left as they were and the result is false.
bool closingPeriod(int16_t year, int16_t month, int16_t closingDay, QDate& startDate,
                   QDate& endDate);
bool closingPeriod(int16_t year, int16_t month, int16_t closingDay, QDateTime& startDate,
                   QDateTime& endDate);

// The next month number: "4" -> "5", "12" -> "1", "" -> "1" (the value + 1, 13 becoming 1).
QString nextMonth(const QString& month);

}
