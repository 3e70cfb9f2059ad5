#pragma once
// Posting every pending purchase line (ThiFlag = thiFlag) of every billing month, supplier and
// office into the supplier ledger, in one call. A line counts for its own supplier and office
// (Dsd.SirCode, Dsd.EigCode) and billing month (Dsd.Getudo 1..13; other months are not
// posted); its header (Dsr) tells only whether it is a cash purchase.
//
// Steps, all set-wise, with their captions:
//   "仕入先台帳：Step 1"              stray work rows deleted; amounts by line kind (step 1:
//   "仕入先台帳：Step 1 n / n"        Gaku/HGaku/NGaku/KGaku = sums of UGaku of kinds 0..3)
//   "仕入先台帳：Step 2 n / n"        month tax, per-invoice part at the old rate (MonthTax)
//   "仕入先台帳：Step 3 n / n"        ... at the new rate
//   "仕入先台帳：Step 4", "… Step 5"  ... line tax; inclusive lines
//   "仕入先台帳：Step 6"              cash purchases (header Kubun 1): Genkin = UGaku + ZeiGaku
//   "仕入先台帳：Step 7 n/n"          missing heads (when n > 0) and their thirteen months
//   "仕入先台帳：Step 8"              into the month: amounts and cash add, ZeiGaku := month tax
//   "仕入先台帳：Step 8 1" … "11"     the balance chain, then Zan and month 13
// The counted captions appear once, with the step's final count, and only when it is not 0.
// Work rows are deleted again at the end. Nothing commits: a failure throws dao::DbError and
// the caller rolls back.
#include "posting/Ledger.h"

namespace posting {

void UpdateTsiD(const PostingContext& ctx, int16_t thiFlag);
// The same for the slips of a scope (Ledger.h). A rebuild scope, after the rebuild has cleared
// its months, also adds the receipts or payments of its offices and months by kind, each to
// its own key (work rows of Ledger::ReceiptStep), walks the balance chain of every key of its
// offices, and shows the rebuild's captions.
void UpdateTsiD(const PostingContext& ctx, const LineScope& scope);

}
