#pragma once
// The customer and supplier ledgers as receipts and payments move them, and the amount
// records the posting run and the ledger rebuilds fill.
//
// Ledger tables: customer head Tto (TorCode, NouCode, EigCode) with month rows TtoD
// (..., Getudo); supplier head Tsi (SirCode, EigCode) with month rows TsiD. NouCode 0 is the
// customer as a whole. Month rows 1..12 are calendar months, 13 the period after the fiscal
// year; negative Getudo are work rows of a posting run and never touched here.
//
// Balances: the fiscal months are walked from the first to the last (12 is followed by 1);
// a month's balance is Zenkaigaku + KTotal + ZeiGaku - NTotal (Null as 0) and becomes the
// next month's Zenkaigaku. The first month's Zenkaigaku is the opening balance and is only
// read. The head's Zan is the last month's balance; month 13's Zenkaigaku is set to Zan (so
// Zan never includes month 13).
//
// Nothing here opens or commits a transaction: the caller runs the posting inside its own,
// so a failure anywhere leaves the ledgers as they were. Database errors throw dao::DbError;
// a month amount or a balance that would leave the money range throws entry::SaveRefused
// with LedgerOverflow::message (account and month) before it is written.
#include "dao/Database.h"
#include "runtime/Currency.h"

#include <QString>
#include <cstdint>

namespace Daichou {

// The thirteen amounts of a ledger month row, in the order of its columns.
struct LedgerAmounts {
    Currency Gaku;       // sales (supplier ledger: purchases)
    Currency HGaku;      // returns
    Currency NGaku;      // discounts
    Currency KGaku;      // expenses
    Currency ZeiGaku;    // consumption tax
    Currency KTotal;     // Gaku + HGaku + NGaku + KGaku
    Currency Genkin;     // receipt/payment kind 1, cash
    Currency Kogite;     // kind 2, cheque
    Currency Furikomi;   // kind 3, bank transfer
    Currency Tegata;     // kind 4, bill
    Currency Sousai;     // kind 5, offset
    Currency Chousei;    // kind 6, adjustment
    Currency NTotal;     // Genkin + ... + Chousei
};

// One product's amounts of one month, by line kind.
struct ThiWorkRec {
    Currency SGaku;      // purchases (purchase line kind 0)
    Currency SHGaku;     // purchase returns (1)
    Currency SNGaku;     // purchase discounts (2)
    Currency SKGaku;     // purchase expenses (3)
    Currency UGaku;      // sales (sales line kind 0)
    Currency UHGaku;     // sales returns (1)
    Currency UNGaku;     // sales discounts (2)
    Currency UKGaku;     // sales expenses (3)
};

void ClearAmounts(LedgerAmounts& amounts);
void ClearThiRec(ThiWorkRec& rec);

// The slot of a receipt/payment kind 1..6 (Genkin ... Chousei); nullptr for any other kind.
Currency* kindSlot(LedgerAmounts& amounts, int kind);

// Which ledger, and the key of one head there. For the supplier ledger nouCode is unused.
enum class LedgerKind { Customer, Supplier };
struct LedgerKey {
    LedgerKind kind = LedgerKind::Customer;
    int32_t code = 0;      // TorCode or SirCode
    int32_t nouCode = 0;   // customer ledger only
    int16_t eigCode = 0;
};

// A customer receipt (or its reversal, the amounts negated): posted into the ledger of
// (torCode, nouCode, eigCode), and, for a destination billed through its customer
// (seiFlag not 2), into the customer's own rows (torCode, 0, eigCode) as well.
// Only Genkin ... Chousei of the amounts are read.
void PostTtoNyukin(int32_t torCode, int32_t nouCode, const LedgerAmounts& amounts,
                   const QString& getudo, int16_t eigCode, int16_t seiFlag);

// Posts into one ledger on dbAccess::gDB: ledger kind "TTO" is the customer ledger, any other
// text the supplier ledger. Creates the head row (from the partner's master) and the thirteen
// month rows (amounts and Zenkaigaku 0) when missing, adds the six kind amounts into month
// getudo ("1".."13"), sets the month's NTotal to their sum (Null amounts become 0), then
// recomputes the balances.
// A billing month outside 1..13 is refused with dao::DbError 3421 before anything is written.
void PostDaichou(const QString& kind, int32_t code, int32_t nouCode, const LedgerAmounts& amounts,
                 const QString& getudo, int16_t eigCode, int16_t seiFlag);

// The balance walk of one key over the fiscal months firstMonth .. lastMonth: writes each
// later month's Zenkaigaku, the head's Zan (when the head exists) and month 13's Zenkaigaku.
// Month rows that are missing count as zero and are not created. Returns Zan.
// Reads no globals, so the posting run and the year-end can call it on any database.
Currency recalcChain(const dao::Database& db, const LedgerKey& key, int16_t firstMonth,
                     int16_t lastMonth);

// recalcChain on dbAccess::gDB over gFirstMonth .. gLastMonth.
Currency RecalcZandaka(const LedgerKey& key);

}
