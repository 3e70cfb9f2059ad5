#pragma once
// Rebuilding ledger months from the slips, the master reflection and the repair of empty
// amounts: the data-recovery screen's work, without widgets, for the screen (TipsMenu_frm)
// and the year-end.
//
// A rebuild gives exactly what the daily posting gives. It runs the posting passes
// (PostingRun.h, PostTtoD.h, UpdateTsiD.h) over a rebuild scope (Ledger.h LineScope) instead
// of the pending lines: per ledger it clears the scope's months of the scope's offices and
// refills them from every line with a positive slip number, every receipt and payment of those
// months and offices, with the posting's month tax, cash, heads and thirteen months for keys
// that lack them; then it walks the balance chain (and the product stock) of every key of the
// offices once, after all months. No posting flag changes.
//
//   posting::PostingContext ctx = posting::PostingContext::fromGlobals();
//   ctx.progress = [&](const QString& t) { ... };          // captions, may be empty
//   bool ok = posting::runRebuild(ctx, {Global::gEigCode},
//                                 posting::rangeMonths(4, 3), posting::RebuildLedgers::All);
//
// runRebuild and AfterNenjiKosin first run the posting run (runPosting(ctx, -1), its own
// transaction): when that fails nothing is rebuilt. The rebuild itself is one transaction
// (entry::saveWithRetry): a failure rolls back every month and ledger and is told in the
// alert window as "エラー：" + number + "0" + description (a sum beyond the money range: the
// account, month and slip, OverflowGuard.h; a damaged file: dbAccess::damageMessage), a lock
// held elsewhere after the wait as RebuildLockedMessage (both steps; or the context's
// lockedMessage); they return false then.
#include "posting/Ledger.h"

#include <cstdint>
#include <vector>

namespace posting {

// Which ledgers a rebuild writes; the screen's mode words "ALL", "THI", "TTO", "TSI".
enum class RebuildLedgers { All, Products, Customers, Suppliers };

// The months of a range in the order the month loop takes them: first, first + 1, ... last,
// 12 followed by 1 (so 11..2 is 11, 12, 1, 2 and 4..3 all twelve). Months outside 1..12
// give an empty list.
std::vector<int16_t> rangeMonths(int16_t first, int16_t last);

// The rebuild's statements without a transaction or the posting run (the caller's): throws
// dao::DbError. Products in each month of `months` by the calendar month of the line date
// (before the fiscal year: the first fiscal month); customers and suppliers by billing month.
void rebuildLedgers(const PostingContext& ctx, const std::vector<int16_t>& offices,
                    const std::vector<int16_t>& months, RebuildLedgers which);

// The posting run, then rebuildLedgers in one transaction. True when both committed.
bool runRebuild(const PostingContext& ctx, const std::vector<int16_t>& offices,
                const std::vector<int16_t>& months, RebuildLedgers which);

// The year-end's rebuild: all three ledgers of the first fiscal month (ctx.firstMonth) of the
// given offices, as runRebuild (posting run first, one transaction, failures told in the alert
// window). True when committed; false: the ledgers are as they were (the posting run may have
// committed on its own).
bool AfterNenjiKosin(const PostingContext& ctx, const std::vector<int16_t>& offices);

// Master reflection into the ledger heads of every office, one transaction each (throw
// dao::DbError, nothing changed):
//  reflectHin: Thi.HinNamae, HbnCode from Hin (heads whose product exists);
//  reflectTor: Tto rows whose customer exists with an existing category: TbnCode, Sime,
//    TbnNamae, TorNamae; then every destination row's NouNamae as Utility::getNouLabel (" "
//    for a destination that no longer exists);
//  reflectSir: Tsi rows whose supplier exists with an existing category: SbnCode, SbnNamae,
//    SirNamae, Sime by the new-head rule (Sir.Sime when SimeFlag is 2, else ctx.sime).
void reflectHin(const PostingContext& ctx);
void reflectTor(const PostingContext& ctx);
void reflectSir(const PostingContext& ctx);

// Every Null quantity and amount (and Zenkaigaku) of every month row of ThiD, TtoD and TsiD,
// of every office and Getudo, becomes 0; heads and keys untouched. One transaction; throws
// dao::DbError.
void zeroNullDaichou(const dao::Database& db);

}
