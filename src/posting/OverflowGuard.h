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
// integer) refuse the run. So does a run stopped by a sum out of range. The refusal throws
// entry::SaveRefused with LedgerOverflow::message: the account and month where a figure left
// the range, the earliest fiscal month of a RangeLeft thrown by the sums worked out in C++
// and of the rows that became REAL (failing that, the account and month whose lines of the
// scope are largest), and the slip: the line that made a sum leave, else the largest line of
// the scope in that account and month. Where is always told by the C++ sums (SQLite's SUM says
// only that it overflowed), so LineSums::setEnabled changes nothing in it. The caller rolls
// back. Any other failure passes unchanged. One read of the ledger tables after a run that
// stores no REAL (no cost per written row); otherwise the work is undone under a savepoint and
// done again between a read before and one after.
#include "posting/Ledger.h"
#include "slips/LedgerOverflow.h"

#include <functional>
#include <stdexcept>

namespace posting {

// A sum worked out in C++ that left the range, with the account and month it belongs to (and
// the slip when one line made it leave). SQLite's SUM only says that something overflowed.
class RangeLeft : public std::overflow_error {
public:
    explicit RangeLeft(const LedgerOverflow::Place& where) : std::overflow_error("currency overflow"), place(where) {}
    LedgerOverflow::Place place;
};

// The place of a ledger key of `kind` (key columns as Ledger::tables gives them) and month.
LedgerOverflow::Place placeOf(LedgerKind kind, const std::vector<int64_t>& key, int64_t month);

void guardOverflow(const PostingContext& ctx, const LineScope& scope, const std::function<void()>& work,
                   const QString& rows = QString());

}
