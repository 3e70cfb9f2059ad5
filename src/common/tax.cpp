#include "common/tax.h"

#include "common/Global.h"

namespace tax {
namespace {

// 10, 100 or 1000 for the units 2, 3, 4; 1 (no scaling) for 1 and anything else.
Currency unitDivisor(int16_t unit)
{
    switch (unit) {
    case 2: return Currency(10);
    case 3: return Currency(100);
    case 4: return Currency(1000);
    default: return Currency(1);
    }
}

bool hasFraction(Currency c) { return c.fix() != c; }

}

bool IsNewRate(const QDate& date)
{
    return date > Global::gZeiChangeDate;
}

bool IsNewRate(const QDateTime& date)
{
    return IsNewRate(date.date());
}

bool IsNewRate(const Value& date)
{
    if (!date.isDate())
        return false;
    return IsNewRate(date.toDate());
}

Currency rateFor(bool isNewRate)
{
    return isNewRate ? Global::gNewZeiritu : Global::gZeiritu;
}

Currency CalcZeigaku(bool isNewRate, Currency amount, int16_t unit, int16_t method)
{
    return CalcZeigakuAt(rateFor(isNewRate), amount, unit, method);
}

Currency CalcZeigakuAt(Currency rate, Currency amount, int16_t unit, int16_t method)
{
    const Currency divisor = unitDivisor(unit);
    Currency t = Currency::mulDiv(amount, rate, Currency(100));
    if (divisor != Currency(1))
        t = t / divisor;

    switch (method) {
    case 1:
        t = t.fix();
        break;
    case 2:
        t = t > Currency(0) ? (t + Currency::fromRaw(5000)).fix()
                            : (t - Currency::fromRaw(5000)).fix();
        break;
    case 3:
        if (hasFraction(t))
            t = t > Currency(0) ? t.fix() + Currency(1) : t.fix() - Currency(1);
        break;
    default:
        break;
    }

    if (divisor != Currency(1))
        t = t * divisor;
    return t;
}

Currency CalcZeinuki(bool isNewRate, Currency amount, int16_t unit, int16_t method)
{
    const Currency divisor = unitDivisor(unit);
    // amount x 100 leaves the range long before the base does (an inclusive line near the
    // top of the amounts): the product is held wider.
    Currency base = Currency::mulDiv(amount, Currency(100), Currency(100) + rateFor(isNewRate));
    // The unit is looked at only for method 3's addend; the value travels through the
    // division and back as currency, like every other intermediate.
    if (divisor != Currency(1))
        base = base / divisor;

    Currency addend;
    switch (method) {
    case 2: addend = Currency::fromRaw(5000); break;
    case 3: addend = hasFraction(base) ? Currency(1) : Currency(0); break;
    default: break;
    }

    if (divisor != Currency(1))
        base = base * divisor;
    return (base + addend).intFloor();
}

}
