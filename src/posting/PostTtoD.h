#pragma once
// Finishing the customer ledger for every (customer, billing month) pair of a posting run at
// once, after the work-row builder of the customers' tax notices.
//
// Before the call (inside the caller's transaction): the caller has deleted stray work rows
// (Ledger::deleteWorkRows) and its builder has written, for every pending sales line with
// ThiFlag = thiFlag, amount rows of step 1: Getudo = Ledger::workGetudo(line Getudo, 1), key
// (header Dur.TorCode, Dur.NouCode Null as 0, Dur.EigCode), Gaku/HGaku/NGaku/KGaku = the sums
// of UGaku of line kinds 0/1/2/3 (every office, reversal rows included). The builder writes no
// tax, cash or sum rows: PostTtoD computes those itself.
//
// PostTtoD(ctx, thiFlag), all set-wise:
//  1. "得意先台帳：Step 6". Cash slips: a step-6 row per header customer, destination, office
//     and line month, Genkin = sum of UGaku + ZeiGaku of the pending lines of cash headers
//     (Dur.Kubun 1). A cash sale so enters both as a sale and as cash received. When
//     buildCustomerAmounts went first, its pass (temp.CustomerLines) holds these sums.
//  2. Every destination touched makes its customer row (T, 0, E) touched for that month
//     (step-7 row): the customer row's head and months are made when missing, whatever the
//     destination's SeiFlag.
//  3. The month tax (MonthTax) of every touched account and month: tax rows 2-5.
//  4. Sum rows per key and month; missing heads (Ledger::insertMissingHeads, caption
//     "得意先台帳：Step 7 n/n" when n > 0) and their thirteen months.
//  5. "得意先台帳：Step 9". Into the month: amounts and cash add, ZeiGaku := the month tax.
//  6. Customer rows: a separately billed destination (Nou.SeiFlag 2) is a billing account of
//     its own and stays in its own rows. The customer row's month receives, besides its own
//     slips, the amounts and cash of its destinations billed through it (SeiFlag 1, or missing
//     from Nou), and its ZeiGaku becomes its own slips' month tax + SumNouZeigaku.
//  7. The balance chain of every touched key ("得意先台帳：Step 9 1" ... "11"), Zan, month 13.
//  8. Deletes every work row.
// Receipts are not posted here (Daichou posts them at entry). Nothing commits: a failure
// throws dao::DbError and the caller rolls back.
#include "posting/Ledger.h"

namespace posting {

void PostTtoD(const PostingContext& ctx, int16_t thiFlag);
// The same for the slips of a scope (Ledger.h). A rebuild scope, after the rebuild has cleared
// its months, also adds the receipts or payments of its offices and months by kind, each to
// its own key (work rows of Ledger::ReceiptStep), walks the balance chain of every key of its
// offices, and shows the rebuild's captions.
void PostTtoD(const PostingContext& ctx, const LineScope& scope);

// Sum of ZeiGaku of the month rows (Getudo = month) of the customer's destinations at the
// office that are billed through it (NouCode not 0, Nou.SeiFlag not 2; a destination missing
// from Nou counts). 0 when there are none.
Currency SumNouZeigaku(const PostingContext& ctx, int32_t torCode, int16_t month, int16_t eigCode);

}
