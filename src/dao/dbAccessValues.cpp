/*
 * Pure conversions that swap a Null or empty Value for a default and hand back other values
 * untouched.
 */
#include "dao/dbAccessValues.h"

namespace dbAccess {

Value nzStr(const Value& v)
{
    return v.isNull() ? Value(QString()) : v;
}

Value blankIfEmpty(const Value& v)
{
    if (v.isEmpty() || (v.isText() && v.toText().isEmpty()))
        return Value(QStringLiteral(" "));
    return v;
}

Value nzNum(const Value& v)
{
    return v.isNull() ? Value::int16(0) : v;
}

}
