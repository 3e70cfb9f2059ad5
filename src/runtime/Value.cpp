/*
 * Holds one value of a varying type and converts it on reading. The constructors set type_ and the
 * member that carries that type's content; every reader switches or tests on type_ first, since
 * the other members keep their defaults. Text is parsed only when it is read as something else,
 * through the convert and dates helpers, and dates become day serials when read as numbers. Reads
 * give a zero, an empty text or an invalid date where nothing fits, so callers that must tell
 * these apart have to check the type.
 */
#include "runtime/Value.h"

#include "runtime/Convert.h"
#include "runtime/Dates.h"

#include <cmath>

namespace {
// Day 0 of the serial numbers, so 2000-01-01 is day 36526.
const QDate kSerialEpoch(1899, 12, 30);

// Whole days count from the epoch and the time of day is the fraction: noon on 2000-01-01 gives
// 36526.5.
double dateSerial(const QDateTime& dt, bool withTime)
{
    double serial = double(kSerialEpoch.daysTo(dt.date()));
    if (withTime)
        serial += dt.time().msecsSinceStartOfDay() / 86400000.0;
    return serial;
}
}

Value Value::null()
{
    Value v;
    v.type_ = ValueType::Null;
    return v;
}

Value::Value(const QString& s) : type_(ValueType::Text), text_(s) {}
// Needed beside the QString constructor: without it a string literal would convert to bool, which
// C++ prefers to a class conversion.
Value::Value(const char* s) : type_(ValueType::Text), text_(QString::fromUtf8(s)) {}
Value::Value(int v) : type_(ValueType::Int32), int_(v) {}

// A named maker, because an int16_t passed to a constructor is promoted to int and would give
// Int32.
Value Value::int16(int16_t v)
{
    Value r;
    r.type_ = ValueType::Int16;
    r.int_ = v;
    return r;
}

Value Value::int32(int32_t v)
{
    return Value(int(v));
}

// int_ holds the scaled raw amount here, not units, so each reader must go through
// Currency::fromRaw.
Value::Value(Currency v) : type_(ValueType::Currency), int_(v.raw()) {}
Value::Value(double v) : type_(ValueType::Double), dbl_(v) {}

// An invalid date has no value to carry: it becomes Null.
Value::Value(const QDate& d)
{
    if (d.isValid()) {
        type_ = ValueType::Date;
        // hasTime_ stays false, which keeps this apart from a QDateTime at midnight both in toText
        // and in operator==.
        date_ = QDateTime(d, QTime(0, 0));
    } else {
        type_ = ValueType::Null;
    }
}

Value::Value(const QDateTime& dt)
{
    if (dt.isValid()) {
        type_ = ValueType::Date;
        date_ = dt;
        hasTime_ = true;
    } else {
        type_ = ValueType::Null;
    }
}

// True is stored as -1, so the numeric reads can use int_ as it stands.
Value::Value(bool b) : type_(ValueType::Bool), int_(b ? -1 : 0) {}

bool Value::isNumeric() const
{
    switch (type_) {
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Currency:
    case ValueType::Double:
    case ValueType::Bool:
        return true;
    default:
        return false;
    }
}

QString Value::toText() const
{
    switch (type_) {
    case ValueType::Empty:
    case ValueType::Null:
        return QString();
    case ValueType::Text:
        return text_;
    case ValueType::Int16:
    case ValueType::Int32:
        return QString::number(int_);
    case ValueType::Currency:
        return Currency::fromRaw(int_).toString();
    case ValueType::Double:
        return convert::numberText(dbl_);
    case ValueType::Bool:
        return int_ ? QStringLiteral("True") : QStringLiteral("False");
    case ValueType::Date:
        return hasTime_ ? date_.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                        : date_.date().toString(QStringLiteral("yyyy/MM/dd"));
    }
    // Reached only by a value outside the enumeration; leaving out a default lets compilers warn
    // when a new type has no case.
    return QString();
}

double Value::toDouble() const
{
    switch (type_) {
    case ValueType::Empty:
    case ValueType::Null:
        return 0;
    case ValueType::Text:
        return convert::readNumber(text_).value_or(0.0);
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Bool:
        return double(int_);
    case ValueType::Currency:
        return Currency::fromRaw(int_).toDouble();
    case ValueType::Double:
        return dbl_;
    case ValueType::Date:
        return dateSerial(date_, hasTime_);
    }
    return 0;
}

Currency Value::toCurrency() const
{
    switch (type_) {
    case ValueType::Empty:
    case ValueType::Null:
        return Currency();
    case ValueType::Text:
        return convert::readCurrency(text_).value_or(Currency());
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Bool:
        return Currency::fromUnits(int_);
    case ValueType::Currency:
        // Taken over raw, without a detour through double that could cost digits of a large
        // amount.
        return Currency::fromRaw(int_);
    case ValueType::Double:
        return Currency::fromDouble(dbl_);
    case ValueType::Date:
        return Currency::fromDouble(dateSerial(date_, hasTime_));
    }
    return Currency();
}

int32_t Value::toLong() const
{
    switch (type_) {
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Bool:
        return convert::clampToInt32(int_);
    case ValueType::Currency:
        // Rounded within Currency rather than as a double: 2.5 gives 2 and 3.5 gives 4.
        return convert::clampToInt32(Currency::fromRaw(int_).roundHalfEven());
    default:
        return convert::roundToInt32(toDouble());
    }
}

int16_t Value::toInt() const
{
    switch (type_) {
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Bool:
        // An Int32 may exceed the 16-bit range: 70000 gives 32767.
        return convert::clampToInt16(int_);
    case ValueType::Currency:
        return convert::clampToInt16(Currency::fromRaw(int_).roundHalfEven());
    default:
        return convert::roundToInt16(toDouble());
    }
}

bool Value::toBool() const
{
    // Other text falls through to the numeric read at the end: "5" is true, while "0" and "abc"
    // are false.
    if (type_ == ValueType::Text) {
        const QString t = text_.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    // Must come before the isNumeric test: a Double keeps its number in dbl_, and its int_ is 0.
    if (type_ == ValueType::Double)
        return dbl_ != 0;
    if (isNumeric())
        return int_ != 0;
    return toDouble() != 0;
}

QDate Value::toDate() const
{
    if (type_ == ValueType::Date)
        return date_.date();
    if (type_ == ValueType::Text)
        return dates::parseDateTime(text_).date();
    return QDate();
}

QDateTime Value::toDateTime() const
{
    if (type_ == ValueType::Date)
        return date_;
    if (type_ == ValueType::Text)
        return dates::parseDateTime(text_);
    return QDateTime();
}

bool Value::operator==(const Value& o) const
{
    // No conversion takes place: Int16 5 differs from Int32 5, and Empty from Null.
    if (type_ != o.type_)
        return false;
    switch (type_) {
    case ValueType::Empty:
    case ValueType::Null:
        return true;
    case ValueType::Text:
        return text_ == o.text_;
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Currency:
    case ValueType::Bool:
        return int_ == o.int_;
    case ValueType::Double:
        // Not-a-number is unequal even to itself, as in any double comparison.
        return dbl_ == o.dbl_;
    case ValueType::Date:
        return hasTime_ == o.hasTime_ && date_ == o.date_;
    }
    return false;
}
