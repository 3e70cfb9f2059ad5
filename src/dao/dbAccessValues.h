#pragma once
// Null and blank conversions between database fields and screens: Null shows as "" or 0,
// empty text is stored as one blank.
#include "runtime/Value.h"

namespace dbAccess {

// "" for Null, else the value unchanged (an empty value stays empty).
Value nzStr(const Value& v);
// " " for the empty text or an empty value, else the value unchanged (Null stays Null).
Value blankIfEmpty(const Value& v);
// 0 (16-bit) for Null, else the value unchanged.
Value nzNum(const Value& v);

}
