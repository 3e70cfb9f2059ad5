#pragma once
// The posting run: every pending sales and purchase line (ThiFlag = flag, -1 from the menu) of
// every office is carried into the product, customer and supplier ledgers, marked posted
// (ThiFlag 0), and the reversal rows (Dno < 0) of changed or deleted posted slips are purged.
//
//   posting::PostingContext ctx = posting::PostingContext::fromGlobals();
//   ctx.progress = [&](const QString& t) { ... };     // captions, may be empty
//   bool ok = posting::runPosting(ctx, -1);           // false: nothing changed, user told
//
// Whole or nothing: the run is one transaction through entry::saveWithRetry (BEGIN IMMEDIATE,
// so no other workstation saves a slip between the passes and the marking; a lock held
// elsewhere is waited out for a bounded time, captioned LockWaitCaption, and then told with
// PostingLockedMessage or the context's lockedMessage, Ledger.h). A damaged file (3343) rolls
// everything back and is told as dbAccess::damageMessage (the file and the way to the
// repair). Any other database error rolls everything back and is told as "エラー：" + number +
// help context (0) + description; every line then stays pending. A sum or balance that would
// leave the money range refuses the run the same way, told with the account, month and slip
// (OverflowGuard.h).
//
// The pending lines are read once and summed for every month, partner and office
// (LineSums.h); each pass writes from those sums, its statements running per pass (and per
// fiscal link of a balance or stock chain), never per line, partner or month. The results
// equal posting the months one by one:
//   1. "商品台帳処理中"  postProducts (below).
//   2. "売上伝票処理中"  buildCustomerAmounts, then PostTtoD (cash, month tax of every touched
//                       account by its tax notice through MonthTax, heads, sums, balances).
//   3. "仕入伝票処理中"  UpdateTsiD.
//   4. ThiFlag 0 on the pending Dud and Dsd lines; Dur, Dud, Dsr, Dsd rows with Dno < 0 deleted.
//
// The data-recovery rebuild may call the passes on their own inside its own transaction.
#include "dao/DbError.h"
#include "posting/Ledger.h"

#include <QtGlobal>
#include <cstdint>

class AfterWork_frm;

namespace posting {

// Where a run's time went, in nanoseconds (the benchmark's split; optional everywhere).
// aggregation: the statements that sum the pending lines (the steps captioned "…：Step 1" of
// the three passes); marking: ThiFlag 0 and the purge; writes: the rest (ledger rows).
struct RunSplit {
    qint64 aggregation = 0;
    qint64 writes = 0;
    qint64 marking = 0;
};

// The whole run as described above. True when it was committed.
bool runPosting(const PostingContext& ctx, int16_t flag, RunSplit* split = nullptr);

// The run's statements without the transaction (the caller's): passes, marking, purge. Throws
// dao::DbError.
void postAll(const PostingContext& ctx, int16_t flag, RunSplit* split = nullptr);

// Product ledger (Thi / ThiD) from the pending lines of Dud and Dsd, all months at once:
//  - a line's month is the calendar month of its date when on or after ctx.firstDay, else
//    the first fiscal month; a line without date is not posted here;
//  - per product (codes compared without case), office and month: SSuu/USuu = Σ Suu (Null 0,
//    every line kind), SGaku..SKGaku and UGaku..UKGaku = Σ UGaku of line kinds 0..3;
//  - a product and office without head gets one from Hin (Namae, HbnCode; none when Hin has
//    no such product) and thirteen zero month rows (those also without Hin);
//  - the month row adds the sums (STotal/UTotal by their parts), ZSuu and TSuu grow by the
//    net quantity; a missing month row receives nothing;
//  - stock chain: from the first fiscal month touched for the key, every later fiscal month
//    whose predecessor row exists takes TSuu = ZSuu = previous TSuu + own SSuu - own USuu and
//    KSuu 0 (Null counts 0); earlier months and row 13 are not touched;
//  - Thi.Zan = TSuu of the last fiscal month for the touched keys.
// Captions "商品台帳：Step 1", "商品台帳：Step 7 n / n" (new heads, when n > 0),
// "商品台帳：Step 8", "商品台帳：Step 8 p" per link.
void postProducts(const PostingContext& ctx, int16_t flag);
// The same for the lines of a scope. A rebuild scope takes the lines of its offices and
// product months (the month rule above), and first takes the rows' old movements out of
// those months (ZSuu and TSuu fall back to the month's opening), so the month is refilled
// rather than added to; its stock chain then runs for every product of its offices from its
// earliest fiscal month, and Zan is set for them all. Captions "売上伝票より集計中",
// "Step1" .. "Step3", "p Step8" per link.
void postProducts(const PostingContext& ctx, const LineScope& scope);

// Customer amount rows for PostTtoD (step 1 of Ledger.h's work rows): per header customer,
// destination (Null 0) and office and line billing month 1..13, the sums of UGaku of the
// pending lines by line kind 0..3, whatever the customer's tax notice (or a customer missing
// from Tor). Returns the rows written. Captions "得意先台帳：Step 1", "得意先台帳：Step 1 n / n".
// The same pass's cash sums stay in temp.CustomerLines for PostTtoD, which drops it.
int buildCustomerAmounts(const PostingContext& ctx, int16_t flag);
// The same for the lines of a scope (captions "売上伝票より集計中", "n / n Step1" for a rebuild).
int buildCustomerAmounts(const PostingContext& ctx, const LineScope& scope);

// The alert text of a failed run: "エラー：" + number + "0" + description.
QString runErrorText(int number, const QString& description);
// The same for an engine error; a damaged file (3343) as dbAccess::damageMessage tells it, a
// file that could not be written or read with "エラー：" + number + "0", a CR and the file and the
// cause in the program's words (dbAccess::fileTrouble). Call it after the run's transaction has ended.
QString runErrorText(const dao::DbError& e);
// The same for a run that is one transaction, told before its rollback: a file's failure ends with
// RunUndoneMessage ("データは元のままです。"), as the rollback leaves it.
QString wholeRunErrorText(const dao::DbError& e);
extern const QString RunUndoneMessage;

// Installs the run into AfterWork_frm (the menu's window): a context from the globals whose
// captions go to the window's progress line, each caption at most once and no more often than
// every 100 ms (the pass captions always).
void installPostingRun();

}
