#pragma once
// Consumption tax, computed in one place for the whole system.
//
// The company keeps two rates (Global::gZeiritu up to and including the switch date
// Global::gZeiChangeDate, Global::gNewZeiritu after it). The partner's rounding unit
// (HsuType: 1 one yen, 2 ten yen, 3 a hundred yen, 4 a thousand yen; any other value counts
// as 1) and rounding method (Hsu: 1 truncate, 2 half away from zero, 3 up when a fraction
// remains; any other value leaves the amount unrounded) are passed in.
//
// Every intermediate value is Currency, so each quotient is rounded to four decimals
// (halves to even) before the next step, exactly as stored amounts are.
#include "runtime/Currency.h"
#include "runtime/Value.h"
#include <QDate>
#include <QDateTime>
#include <cstdint>

namespace tax {

// True when the date lies after the switch date. Only the calendar days are compared: a
// slip dated on the switch day takes the old rate whatever time of day either value carries.
bool IsNewRate(const QDate& date);
bool IsNewRate(const QDateTime& date);
bool IsNewRate(const Value& date);   // a value that is not a date counts as not new

// The rate in percent for the flag: gNewZeiritu when set, gZeiritu otherwise.
Currency rateFor(bool isNewRate);

// The tax on a tax-exclusive amount: amount x rate / 100, scaled down to the rounding unit,
// rounded by the method symmetrically about zero, scaled back.
// At 5 %: 1234 -> 61 / 62 / 62 (methods 1/2/3); ten-yen unit -> 60 / 60 / 70;
// -1234 -> -61 / -62 / -62.
Currency CalcZeigaku(bool isNewRate, Currency amount, int16_t unit, int16_t method);
// The same at a rate given by the caller (in percent): for runs that carry their own rates
// instead of reading the global ones.
Currency CalcZeigakuAt(Currency rate, Currency amount, int16_t unit, int16_t method);

// The tax-excluded base of a tax-inclusive amount, always in whole yen: base = amount x 100
// / (100 + rate); the unit only decides, on base / unit, whether method 3 adds 1; the result
// is the largest whole number not above base + addend (addend 0 / 0.5 / 1-when-fraction for
// methods 1 / 2 / 3). The caller takes amount - base as the tax.
// At 5 %: 1000 -> 952 / 952 / 953; -1000 -> -953 / -952 / -952; 1050 -> 1000 for all.
Currency CalcZeinuki(bool isNewRate, Currency amount, int16_t unit, int16_t method);

}
