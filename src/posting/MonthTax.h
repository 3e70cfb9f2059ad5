#pragma once
// The consumption tax of one ledger account and billing month, recomputed from all of its
// lines with a positive slip number (posted and pending; reversal rows, Dno < 0, stay out).
// The posting writes it into work rows that replace the month's ZeiGaku (Ledger.h), so one
// run or several give the same tax, and a deleted slip leaves the tax of what remains.
//
// Accounts: customer (TorCode, NouCode, EigCode): the sales lines (Dud) whose header (Dur, on
// Dno and EigCode) has that customer, destination (Null as 0) and office; the customer row
// NouCode 0 counts its own slips only. Supplier (SirCode, EigCode): the purchase lines (Dsd)
// of that supplier and office; the header (Dsr) is read only for the transaction type.
//
// The tax of an account whose partner is in its master (Tor / Sir) with notice Zeituuchi:
//   notice 1 (per invoice): CalcZeigaku(old rate, sum of UGaku of the exclusive lines,
//       ZeiFlag 1, dated up to and including the switch date)          -> part InvoiceOld
//     + CalcZeigaku(new rate, the same sum of the later ones)          -> part InvoiceNew
//     each rounded once by the partner's HsuType and Hsu; customers count cash and credit
//     slips, suppliers credit slips only (a purchase line without header counts neither);
//   any other notice (2, 3, 4, Null, ...): the sum of ZeiGaku stored on lines with ZeiFlag 1
//     or 4                                                              -> part LineTax
//   every notice: + the sum of ZeiGaku stored on inclusive lines, ZeiFlag 2 -> part Inclusive.
// A partner missing from its master: the inclusive part only. ZeiFlag 3 never adds tax.
// A line dated Null counts as dated up to the switch date (a pending one is refused first).
#include "posting/Ledger.h"

#include <array>

namespace posting::MonthTax {

// Makes CalcZeigaku(newRate, amount, unit, method) callable in ctx.db's SQL: tax::CalcZeigakuAt
// with ctx.newZeiritu when newRate is nonzero, else ctx.zeiritu; amount and result are
// Currency raw values, Null amounts count 0. Called by every function below.
void registerFunction(const PostingContext& ctx);

// The four parts; the value is the work-row step (Ledger.h).
enum class Part : int16_t { InvoiceOld = 2, InvoiceNew = 3, LineTax = 4, Inclusive = 5 };

// Inserts one part's work rows for every account and month that has a work row of another
// step than the tax parts and the sums (steps 1, 6, 7 ...): one row per account and month with
// lines for the part (the invoice parts only where such lines exist). Returns rows inserted.
int insertWorkRows(const PostingContext& ctx, LedgerKind kind, Part part);
// All four parts, from one pass over the lines; the rows inserted per part, in Part order.
// With `scanned`, a table the caller already grouped by account and month (key columns, g and
// scanColumns) takes the place of that pass.
std::array<int, 4> insertAllWorkRows(const PostingContext& ctx, LedgerKind kind,
                                     const QString& scanned = QString());
// The columns of that pass over lines `l` (headers `h`, joined to scanMaster's `p`), bound to
// scanParams; an aggregate list for a GROUP BY of account and month.
QString scanColumns(LedgerKind kind);
// A day's slips touch a month or two (a billing month and the next, or month 13): the lines of
// their accounts' months are then found from each account by index (accountLines). Over more
// months the touched months are read whole.
bool fewMonths(int months);
// The lines (alias l) of positive slip number of the accounts' months `accounts` (key columns, g),
// as a FROM clause that finds them from each account by index, never from the month of every
// account: a customer's slips (customerSlips, alias h), then each slip's lines of the month
// (slipLines); a supplier's lines of the month (Dsd_SupplierMonth: the line holds the account).
QString accountLines(LedgerKind kind, const QString& accounts);
// The slips of positive number of the customer accounts' months `accounts` (TorCode, NouCode,
// EigCode, g), from each account's slips of the office (Dur_Bill: the header holds the account):
// columns g, EigCode, Dno, TorCode, NouCode. A destination 0 account takes the slips without
// destination (Null) too.
QString customerSlips(const QString& accounts);
// `slips` (a FROM item named h with columns g, EigCode, Dno) joined to each slip's lines of the
// month, l, through the month index (Dud_Month).
QString slipLines(const QString& slips);
// The months' lines of the accounts (key columns, g) come in too, posted ones included: a value
// the tax reads from them that another program changed since is refused (LineValues.h). Columns
// the tax does not read (a posted line's quantity, kind, date, product) are the rebuild's to check.
void refuseForeignLines(const dao::Database& db, LedgerKind kind, const QString& accounts);
QString scanMaster(LedgerKind kind);
dao::Params scanParams(const PostingContext& ctx);
void insertWorkRows(const PostingContext& ctx, LedgerKind kind);

// The month tax of one account and billing month as a value, by the same statements.
Currency of(const PostingContext& ctx, const LedgerKey& key, int16_t month);

}
