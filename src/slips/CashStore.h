#pragma once
// Receipts (table Dny) and payments (table Dsh) without widgets: one slip's values as the
// screen holds them, and reading, checking, saving and cancelling a slip.
//
// A slip has no header table: it is the rows of one table sharing (EigCode, Dno), numbered
// Eda 1..n, the header values repeated on each. A row has a kind 1..6 and a non-zero amount.
// Every stored slip is in the ledger at once: its amounts per kind were added into the
// partner's (receipts: and destination's) ledger month Getudo when it was saved, and are
// taken out again when it is cancelled or replaced (Daichou).
//
// Receipts for a destination post with billing flag 2 (the screen offers only destinations
// billed separately), receipts without one with flag 1: the same at save and at cancel, so a
// flag changed in the master meanwhile never takes amounts out of rows they never entered.
//
// Saves and cancels run through entry::saveWithRetry: rows, posting and counter are one
// transaction, a lock is waited out for a bounded time, every failure is told to the user and
// changes nothing.
#include "runtime/Currency.h"

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace slips {

enum class CashTable { Dny, Dsh };

// One of the six rows of the screen.
struct CashRow {
    int16_t kind = 0;     // 1 現金 ... 6 調整; 0 when none was chosen
    QString text;         // Nnaiyo / Snaiyo
    Currency amount;
    bool amountInRange = true;   // false: the typed amount lies outside the money range
};

// The values of the screen.
struct CashSlip {
    QString slipNo;                 // the slip-number box as typed
    QString year, month, day;       // the date boxes (era year when gWareki is 1)
    int32_t tanCode = 0;            // staff
    int32_t bunCode = 0;            // customer category TbnCode / supplier category SbnCode
    int32_t partner = 0;            // TorCode / SirCode
    int32_t nouCode = 0;            // receipts: destination, 0 the customer itself
    QString billNo;                 // 請求No. box; NNo / SNo
    std::array<CashRow, 6> rows;

    // The rows that are stored: those with a kind 1..6 and a non-zero amount, in order.
    std::vector<CashRow> completeRows() const;
};

// How the screen came to the slip. Empty and New both save a new slip; Edit replaces the
// slip whose number was confirmed with Enter.
enum class CashMode { Empty, New, Edit };

// Where a refused save sends the focus.
enum class CashField { None, SlipNo, Date, Partner, Kind, Amount };

struct CashRefusal {
    QString message;
    CashField field = CashField::None;
    int row = -1;   // CashField::Kind, Amount: the row index 0..5
};

// What a save did.
struct CashSaved {
    bool done = false;      // stored (or, for a replaced slip emptied of rows, cancelled)
    int32_t dno = 0;        // the number used
    bool renumbered = false;
    CashRefusal refusal;    // why not, when refused before the save (empty otherwise)
};

class CashStore {
public:
    explicit CashStore(CashTable table) : table_(table) {}

    CashTable table() const { return table_; }
    // "Dny" or "Dsh": the table, and the kind of the office counter.
    QString tableName() const;

    // One partner's statements, each from the partner's own rows: its slip list (parameters
    // partner, office; each slip by its first row, newest first, one date by number, newest
    // first) and its ledger months (the ledger key: customer, destination, office / supplier,
    // office), and the opening balance's update (amount, the key, month).
    QString slipListSql() const;
    QString ledgerMonthsSql() const;
    QString openingSql() const;

    // The stored slip (dno, gEigCode); nothing when it has no rows.
    std::optional<CashSlip> read(int32_t dno) const;
    // Its billing month as stored ("" when it has no rows).
    QString storedGetudo(int32_t dno) const;

    // The checks before the billing month, in this order: the slip number (in Edit also the
    // number confirmed with Enter), the date, the partner, a row with an amount but no kind,
    // a row's amount or the slip's total outside the money range ("<n>行目の金額が大きすぎます。",
    // "<n>行目で合計金額が大きすぎます。").
    std::optional<CashRefusal> checkInput(const CashSlip& slip, CashMode mode,
                                          int32_t confirmedNo) const;
    // The slip's billing month "1".."13" for the partner's closing day; a date outside the
    // fiscal year is refused with "対象年度の範囲内ではありません。".
    std::optional<CashRefusal> checkGetudo(const CashSlip& slip, QString& getudo) const;

    // Saves the slip (checks, billing month, then one transaction). Refusals and failures are
    // shown in the alert window; a save under another number than typed tells the number.
    // After a save the mode is Empty and gCashDate holds the slip date.
    CashSaved Register(const CashSlip& slip, CashMode& mode, int32_t confirmedNo);

    // Takes the stored slip out of the ledger and deletes its rows, in one transaction.
    // A number without rows changes nothing. False when it failed (and was told).
    bool cancelSlip(int32_t dno);

    // The office's highest slip number + 1; 1 when it has none.
    int32_t nextDnoFromMax() const;

    // The parts of a save, for callers that run them inside their own transaction.
    // Posts the stored slip's amounts negated and deletes its rows; false when none.
    bool cancelStored(int32_t dno) const;
    // Writes the complete rows under dno and posts them (getudo as checked). A taken number
    // throws dao::DbError 3022.
    void writeRows(const CashSlip& slip, int32_t dno, const QString& getudo) const;

private:
    CashTable table_;
};

}
