/*
 * Shows, reads and checks dates held in text boxes, and works out fiscal years and billing
 * periods. The era setting is looked up at each call, and the same offset is subtracted for
 * display and added when reading, so a shown year reads back as itself. The box functions only
 * fetch texts and pass them to the text versions, which hold the rules. Reading is forgiving and
 * ends in makeDate, while the check passes the digits unclamped to the date parser; a caller that
 * must refuse bad input checks before it reads.
 */
#include "common/UtilityDates.h"

#include "dao/Recordset.h"
#include "runtime/Clock.h"
#include "runtime/Convert.h"
#include "runtime/Dates.h"
#include "common/Global.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace Utility {
namespace {

// Western year minus era year: 2024 - 1988 = 36. It is applied to every date, whatever era the
// date fell in.
constexpr int EraOffset = 1988;

bool eraMode() { return Global::gWareki == 1; }

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString boxText(const QLineEdit* box) { return box ? box->text() : QString(); }

void setBox(QLineEdit* box, const QString& text)
{
    if (box)
        box->setText(text);
}

}

int dispYear(const QDate& date)
{
    return eraMode() ? date.year() - EraOffset : date.year();
}

int dispYear(const QDateTime& date) { return dispYear(date.date()); }

QString nendoText()
{
    const int32_t nendo = Global::gNendo;
    if (eraMode())
        return QStringLiteral("H") + trimVar(Value(int(nendo - EraOffset))) + QStringLiteral("年");
    return trimVar(Value(int(nendo))) + QStringLiteral("年");
}

QString youbi(const QDate& date)
{
    static const char* const names[] = {"日曜", "月曜", "火曜", "水曜", "木曜", "金曜", "土曜"};
    const int w = dates::weekday(date);   // Sunday = 1
    // Guards the table access: a weekday number outside 1 to 7 has no name and gives an empty
    // text.
    if (w < 1 || w > 7)
        return QString();
    return QString::fromUtf8(names[w - 1]);
}

QString youbi(const QDateTime& date) { return youbi(date.date()); }

void showDate(const QDate& date, QLineEdit* yearBox, QLineEdit* monthBox, QLineEdit* dayBox,
              QLabel* weekdayLabel)
{
    // Without this, an invalid date would put meaningless numbers into the boxes, or leave the
    // previous date standing.
    if (!date.isValid()) {
        setBox(yearBox, QString());
        setBox(monthBox, QString());
        setBox(dayBox, QString());
        if (weekdayLabel)
            weekdayLabel->setText(QString());
        return;
    }
    // "###0" rather than "####": era year 0 (1988) must not show as an empty box, which
    // readDate would take for this year.
    setBox(yearBox, fmtRight(Value(dispYear(date)), QStringLiteral("###0")));
    setBox(monthBox, fmtRight(Value(date.month()), QStringLiteral("##")));
    setBox(dayBox, fmtRight(Value(date.day()), QStringLiteral("##")));
    if (weekdayLabel)
        weekdayLabel->setText(youbi(date));
}

void showDate(const QDateTime& date, QLineEdit* yearBox, QLineEdit* monthBox, QLineEdit* dayBox,
              QLabel* weekdayLabel)
{
    showDate(date.date(), yearBox, monthBox, dayBox, weekdayLabel);
}

QDate readDate(QLineEdit* yearBox, QLineEdit* monthBox, QLineEdit* dayBox)
{
    return readDateText(boxText(yearBox), boxText(monthBox), boxText(dayBox));
}

QDate readDateText(const QString& yText, const QString& mText, const QString& dText)
{
    const QDate today = Clock::today();

    // An empty year box is this year (written as the era year in era mode, so the offset
    // below brings it back).
    double year = hasValue(Value(yText)) ? valText(numericText(yText))
                                         : double(eraMode() ? today.year() - EraOffset : today.year());
    // Only an empty box takes the default 1. A typed "0" stays 0 here and becomes the current
    // month further down.
    double month = hasValue(Value(mText)) ? valText(numericText(mText)) : 1.0;
    double day = hasValue(Value(dText)) ? valText(numericText(dText)) : 1.0;
    if (eraMode())
        year += EraOffset;

    // The limits apply to the western year, after the era offset was added. Values stay double
    // until they are in range, so a long number typed into a box cannot overflow the integer
    // conversions below.
    if (year > 9999)
        year = today.year();
    if (month > 12)
        month = 12;
    if (day > 31)
        day = 31;
    if (year < 1)
        year = today.year();
    if (month < 1)
        month = today.month();
    if (day < 1)
        day = 1;

    // makeDate still expands a year of one or two digits (24 becomes 2024) and pulls a day the
    // month lacks back to its last day. An era year has passed 1988 by now and is no longer two
    // digits.
    return makeDate(convert::roundToInt32(year), convert::roundToInt16(month),
                    convert::roundToInt16(day));
}

bool isDateBoxes(QLineEdit* yearBox, QLineEdit* monthBox, QLineEdit* dayBox)
{
    return isDateText(boxText(yearBox), boxText(monthBox), boxText(dayBox));
}

bool isDateText(const QString& yText, const QString& mText, const QString& dText)
{
    // Nothing is clamped here: 30 February fails, although readDateText would turn it into the
    // last day of February. In era mode the offset is added before the parser sees the year, so 36
    // arrives as 2024 and is not taken for a two-digit year.
    QString y;
    if (eraMode())
        y = trimVar(Value(valText(numericText(yText)) + EraOffset));
    else
        y = digitsOnly(yText);
    const QString m = digitsOnly(mText);
    const QString d = digitsOnly(dText);
    return dates::parseYmd(y + QLatin1Char('/') + m + QLatin1Char('/') + d).isValid();
}

QDate makeDate(int year, int16_t month, int16_t day)
{
    // Checked first because January, the starting month below, has 31 days: every day that passes
    // forms a valid start date.
    if (day < 1 || day > 31)
        return QDate();
    const int y = dates::expandTwoDigitYear(year);
    if (y < 1 || y > 9999)
        return QDate();
    // For 2023, 2, 31 this starts at 31 January and moves one month, ending on 28 February. The
    // month is not checked, so 13 runs on into January of the next year.
    return dates::addMonths(QDate(y, 1, day), month - 1);
}

int16_t daysInMonth(int16_t year, int16_t month)
{
    return int16_t(dates::daysInMonth(year, month));
}

QString dateText(const QDate& date, int16_t style)
{
    if (!date.isValid())
        return QString();
    const QString y = trimVar(Value(dispYear(date)));
    const QString mm = twoDigits(date.month());
    const QString dd = twoDigits(date.day());
    switch (style) {
    // The only style that ignores the era setting; its year is padded to four digits.
    case -1:
        return QStringLiteral("%1/%2/%3").arg(date.year(), 4, 10, QLatin1Char('0')).arg(mm, dd);
    case 0:
        return y + QLatin1Char('/') + mm + QLatin1Char('/') + dd;
    case 1:
        return y + QStringLiteral("年") + mm + QStringLiteral("月") + dd + QStringLiteral("日 (")
             + youbi(date) + QLatin1Char(')');
    case 2:
        return mm + QLatin1Char('/') + dd;
    case 3:
        return dd;
    case 4:
        return mm + dd;
    default:
        return QString();
    }
}

QString dateText(const QDateTime& date, int16_t style) { return dateText(date.date(), style); }

QString timeStamp()
{
    return Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString getGetudo(int closingDay, int year, int month, int16_t day)
{
    static const QString rangeOver = QStringLiteral("RangeOver");
    // The year is taken literally, without the two-digit expansion that makeDate does.
    const QDate date(year, month, day);
    if (!date.isValid())
        return rangeOver;

    int billYear = year;
    int billMonth = month;
    // The month advances only when the day lies after the closing day. With closing day 20, 25
    // December becomes month 13, which turns into January of the next year. With closing day 31 it
    // never advances.
    if (closingDay < day && ++billMonth > 12) {
        billMonth = 1;
        ++billYear;
    }

    const int64_t nendo = Global::gNendo;
    const int first = Global::gFirstMonth;
    const int last = Global::gLastMonth;
    // Year and month are joined into one number, so periods compare correctly across a year
    // change: 202412 is less than 202501.
    const int64_t b = int64_t(billYear) * 100 + billMonth;
    const int64_t s = nendo * 100 + first;
    // A last month not after the first lies in the next calendar year. For 2024, April to March
    // gives 202404 to 202503, and January to December gives 202401 to 202412.
    const int64_t e = last > first ? nendo * 100 + last : (nendo + 1) * 100 + last;

    if (s <= b && b <= e)
        return QString::number(billMonth);

    // Dates after the last closing day but still inside the fiscal year get "13". With closing day
    // 20 and a year ending in March 2025, 25 March has billing month 202504, past 202503, yet is
    // not after 31 March. The test b >= s keeps out dates billed before the year began.
    const int lastYear = int(e / 100);
    const QDate fiscalEnd(lastYear, last, std::max(1, dates::daysInMonth(lastYear, last)));
    if (b >= s && fiscalEnd.isValid() && date <= fiscalEnd)
        return QStringLiteral("13");
    return rangeOver;
}

QDate fiscalFirstDay(const QString& sKai)
{
    const QDate start = QDate::fromString(sKai.trimmed(), QStringLiteral("yyyyMMdd"));
    const int year = Global::gNendo;
    // Without a readable period start, the fiscal year begins on the first of gFirstMonth; if that
    // is no month either, the result is an invalid date.
    if (!start.isValid()) {
        if (Global::gFirstMonth < 1 || Global::gFirstMonth > 12)
            return {};
        return QDate(year, Global::gFirstMonth, 1);
    }
    const QDate month(year, start.month(), 1);
    // When gNendo forms no valid date, the period start is returned with its own year.
    if (!month.isValid())
        return start;
    // A start on the month's last day stays on the last day: 28 February 2023 becomes 29 February
    // in 2024.
    const int day = start.day() == start.daysInMonth() ? month.daysInMonth() : std::min(start.day(), month.daysInMonth());
    return QDate(year, start.month(), day);
}

int16_t getSime(const QString& kind, int32_t code)
{
    const dao::Database& db = dbAccess::gDB;
    if (kind == QLatin1String("TOR")) {
        const Value sime = db.scalar(QStringLiteral("SELECT Sime FROM Tor WHERE Code = ?"),
                                     {Value(int(code))});
        return sime.toInt();   // no row or Null: 0
    }
    dao::Recordset rs = db.openRecordset(
        QStringLiteral("SELECT Sime, SimeFlag FROM Sir WHERE Code = ?"), {Value(int(code))});
    if (rs.eof())
        return 0;
    // Only SimeFlag 2 makes the supplier's own closing day count; for any other value the
    // company's is returned below.
    if (rs[QStringLiteral("SimeFlag")].toInt() == 2)
        return rs[QStringLiteral("Sime")].toInt();
    return Global::gSime;
}

bool closingPeriod(int16_t year, int16_t month, int16_t closingDay, QDate& startDate,
                   QDate& endDate)
{
    if (month < 1 || month > 12 || closingDay < 1 || closingDay > 31)
        return false;
    // The period begins in the previous month, which for January is December of the year before.
    const int prevYear = month == 1 ? year - 1 : year;
    const int prevMonth = month == 1 ? 12 : month - 1;
    // A closing day the month lacks closes on its last day.
    const QDate prevClose(prevYear, prevMonth,
                          std::min<int>(closingDay, dates::daysInMonth(prevYear, prevMonth)));
    // Both ends are shortened in the same way, so periods join up. For closing day 30 and March
    // 2023, the previous close is 28 February and the start 1 March.
    const QDate close(year, month, std::min<int>(closingDay, dates::daysInMonth(year, month)));
    if (!prevClose.isValid() || !close.isValid())
        return false;
    // The outputs are written only after both closing dates proved valid, so a false result leaves
    // them untouched.
    startDate = prevClose.addDays(1);
    endDate = close;
    return true;
}

bool closingPeriod(int16_t year, int16_t month, int16_t closingDay, QDateTime& startDate,
                   QDateTime& endDate)
{
    QDate s, e;
    if (!closingPeriod(year, month, closingDay, s, e))
        return false;
    // Both ends are set to midnight, so a time later on the closing day compares as after endDate.
    startDate = QDateTime(s, QTime(0, 0));
    endDate = QDateTime(e, QTime(0, 0));
    return true;
}

QString nextMonth(const QString& month)
{
    // The sum is formed in int, so adding 1 cannot overflow the 16-bit value.
    int n = int(convert::roundToInt16(valText(month))) + 1;
    if (n == 13)
        n = 1;
    return trimVar(Value(n));
}

}
