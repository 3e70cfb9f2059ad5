#pragma once
// The money-range guard of the posting run and the rebuild. SQLite's "+" on integers that
// overflow gives a REAL without error, and its SUM raises a bare "integer overflow": a run over
// a slip with amounts near the top of the range would either store a REAL (or a wrong value)
// in the ledgers or fail with an engine error that names no slip.
//
//   posting::guardOverflow(ctx, LineScope::pending(-1), [&] { postAll(ctx, -1); });
//
// Inside the caller's transaction, for the time of `work`, temporary triggers on Thi, ThiD,
// Tto, TtoD, Tsi and TsiD stop any statement that writes a REAL into one of their amounts,
// quantities or balances (no writer ever stores a REAL there: money is a 64-bit integer). A
// run stopped that way, by SUM's overflow or by a tax product out of range throws
// entry::SaveRefused with LedgerOverflow::message: the account and month of the row that
// overflowed, or else the account and month whose lines of the scope are largest, and the
// slip of the largest such line. The caller rolls back. Any other failure passes unchanged.
// The triggers are dropped when `work` returns; a failure leaves them to the rollback.
#include "posting/Ledger.h"

#include <functional>

namespace posting {

void guardOverflow(const PostingContext& ctx, const LineScope& scope, const std::function<void()>& work);

}
