/*
 * Parses date text and does calendar arithmetic. Both parsers match a pattern first and give the
 * captured parts to fromParts, which widens short years and checks that the day exists; a failure
 * at either stage returns an invalid value.
 */
#include "runtime/Dates.h"

#include <QRegularExpression>

namespace dates {

int expandTwoDigitYear(int year)
{
    if (year >= 0 && year <= 29)
        return 2000 + year;
    if (year >= 30 && year <= 99)
        return 1900 + year;
    return year;
}

namespace {
QDate fromParts(const QString& y, const QString& m, const QString& d)
{
    int year = y.toInt();
    // The number of digits written decides, not the value: "24" means 2024, but "0024" stays the
    // year 24.
    if (y.size() <= 2)
        year = expandTwoDigitYear(year);
    const int month = m.toInt();
    const int day = d.toInt();
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return QDate();
    return QDate(year, month, day);
}
}

QDate parseYmd(const QString& text)
{
    // The \2 demands the same separator twice, so "2024/4-1" is refused.
    static const QRegularExpression re(
        QStringLiteral("^[ \\t]*(\\d{1,4})([/-])(\\d{1,2})\\2(\\d{1,2})[ \\t]*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return QDate();
    return fromParts(m.captured(1), m.captured(3), m.captured(4));
}

QDateTime parseDateTime(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        "^[ \\t]*(\\d{1,4})([/-])(\\d{1,2})\\2(\\d{1,2})"
        "(?:(?:[ \\t]+|T)(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?[ \\t]*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return QDateTime();
    const QDate d = fromParts(m.captured(1), m.captured(3), m.captured(4));
    if (!d.isValid())
        return QDateTime();
    QTime t(0, 0);
    if (m.capturedLength(5) > 0) {
        t = QTime(m.captured(5).toInt(), m.captured(6).toInt(),
                  m.capturedLength(7) > 0 ? m.captured(7).toInt() : 0);
        // A bad time spoils the whole text instead of falling back to midnight: "2024/4/1 24:00"
        // is invalid.
        if (!t.isValid())
            return QDateTime();
    }
    return QDateTime(d, t);
}

QDate addMonths(const QDate& date, int months)
{
    if (!date.isValid())
        return QDate();
    // QDate::addMonths keeps the day when it can and otherwise takes the month's last day.
    return date.addMonths(months);
}

int weekday(const QDate& date)
{
    if (!date.isValid())
        return 0;
    // Qt counts Monday 1 to Sunday 7; the remainder turns Sunday into 0, so it becomes 1 and
    // Saturday 7.
    return date.dayOfWeek() % 7 + 1;
}

bool isLeapYear(int year)
{
    // 1900 is not a leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return isLeapYear(year) ? 29 : 28;
    default:
        return 0;
    }
}

}
