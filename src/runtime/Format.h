#pragma once
// Number formatting by picture mask: "#" a digit shown only when significant, "0" a digit
// always shown, "," thousands grouping (anywhere among the whole-number placeholders), "."
// the decimal point. Halves are rounded away from zero. The result is never cut: a number
// wider than the mask keeps every digit and its sign. Characters of the mask before the
// first or after the last placeholder are copied as they are.
#include "runtime/Currency.h"
#include <QString>

namespace format {

QString number(Currency value, const QString& mask);
// A double is formatted from its shortest decimal text, so 2.675 rounds to 2.68 with "0.00".
// Not-a-number and infinities give "".
QString number(double value, const QString& mask);

}
