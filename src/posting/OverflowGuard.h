#pragma once
// The money-range guard of the posting run and the rebuild. SQLite's "+" on integers that
// overflow gives a REAL without error, and its SUM raises a bare "integer overflow": a run over
// a slip with amounts near the top of the range would either store a REAL (or a wrong value)
// in the ledgers or fail with an engine error that names no slip.
//
//   posting::guardOverflow(ctx, LineScope::pending(-1), [&] { postAll(ctx, -1); });
//
// Inside the caller's transaction: after `work`, the rows of Thi, ThiD, Tto, TtoD, Tsi and TsiD
// (those matching `rows`, a condition on their EigCode, when given) that hold a REAL in an
// amount, quantity or balance and did not before (no writer ever stores one: money is a 64-bit
// integer) refuse the run. So does a run stopped by SUM's overflow or by a tax product out of
// range. The refusal throws entry::SaveRefused with LedgerOverflow::message: the account and
// the earliest fiscal month that became REAL, or else the account and month whose lines of
// the scope are largest, and the slip of the largest such line. The caller rolls back. Any
// other failure passes unchanged. Two reads of the ledger tables, no cost per written row.
#include "posting/Ledger.h"

#include <functional>

namespace posting {

void guardOverflow(const PostingContext& ctx, const LineScope& scope, const std::function<void()>& work,
                   const QString& rows = QString());

}
