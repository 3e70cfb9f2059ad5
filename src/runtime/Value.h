#pragma once
// The dynamic field value of the classic runtime: what a database field, a text box's text or
// an expression yields.
#include "runtime/Currency.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>

enum class ValueType { Empty, Null, Text, Int16, Int32, Currency, Double, Date, Bool };

class Value {
public:
    Value() = default;                      // Empty: never assigned
    static Value null();                    // Null: a database field without a value
    Value(const QString& s);
    Value(const char* s);                   // UTF-8
    Value(int v);                           // 32-bit integer
    static Value int16(int16_t v);
    static Value int32(int32_t v);
    Value(Currency v);
    Value(double v);
    Value(const QDate& d);                  // a date without a time of day (invalid: Null)
    Value(const QDateTime& dt);             // a date with a time of day (invalid: Null)
    Value(bool b);

    ValueType type() const { return type_; }
    bool isNull() const { return type_ == ValueType::Null; }
    bool isEmpty() const { return type_ == ValueType::Empty; }
    bool isText() const { return type_ == ValueType::Text; }
    bool isNumeric() const;                 // Int16, Int32, Currency, Double, Bool
    bool isDate() const { return type_ == ValueType::Date; }
    bool hasTime() const { return type_ == ValueType::Date && hasTime_; }

    // Text form: Null and Empty give ""; numbers as Utility::trimVar writes them without the
    // leading blank (5, -12, 1.5, 0.5); True/False as "True"/"False"; a date as yyyy/MM/dd
    // (with " hh:mm:ss" when it carries a time).
    QString toText() const;
    // Numeric reads. Null and Empty read 0; text is read as a number when it is one (blanks
    // and thousands commas allowed) and 0 otherwise; True is -1.
    double toDouble() const;
    Currency toCurrency() const;            // rounded to four decimals
    int32_t toLong() const;                 // halves to even, clamped to the 32-bit range
    int16_t toInt() const;                  // halves to even, clamped to the 16-bit range
    bool toBool() const;                    // nonzero / "True" (any case)
    QDate toDate() const;                   // invalid QDate when not a date
    QDateTime toDateTime() const;

    // Same type and same content (Null == Null).
    bool operator==(const Value& o) const;

private:
    ValueType type_ = ValueType::Empty;
    QString text_;
    int64_t int_ = 0;        // Int16, Int32, Bool (0 / -1), Currency raw
    double dbl_ = 0;
    QDateTime date_;
    bool hasTime_ = false;
};
