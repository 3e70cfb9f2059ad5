#pragma once
// Set-wise writing of the customer and supplier ledgers, for the posting run, the ledger
// rebuild and the year-end: every helper here is one or a few statements over all the keys
// of a run, never a loop over keys.
//
// Tables (schema/slip.sql):
//   customer: head Tto (TorCode, NouCode, EigCode), months TtoD (..., Getudo); NouCode 0 is
//             the customer row, any other NouCode a delivery destination;
//   supplier: head Tsi (SirCode, EigCode), months TsiD (..., Getudo).
// Every head has the month rows 1..13 (12 billing months by calendar number, 13 the period
// after the fiscal year). A month row holds Zenkaigaku and the thirteen amounts of
// Daichou::LedgerAmounts, in that order: Gaku HGaku NGaku KGaku ZeiGaku KTotal Genkin Kogite
// Furikomi Tegata Sousai Chousei NTotal.
//
// Balance rule: balance of a month = Zenkaigaku + KTotal + ZeiGaku - NTotal (Null as 0).
// Each fiscal month after the first takes the balance of the one before as Zenkaigaku; the
// first fiscal month's Zenkaigaku is the opening balance and is never written here; the
// head's Zan is the balance after the last fiscal month; month 13's Zenkaigaku is Zan.
// Daichou::recalcChain walks one key in C++; recalcChain below does the same for a key set
// in SQL, with identical results (a missing month row moves nothing and is not created).
//
// Work rows. A run keeps its partial sums in a temporary table shaped like the month table
// (Tables::work, made anew by deleteWorkRows), as rows with a negative Getudo that exist only
// inside the caller's transaction: kept apart, they cost the ledger's indexes nothing and
// vanish with a rollback. Because one run covers
// every billing month at once, a work row carries its month and its step:
//       Getudo = -(100 * month + step)         month 1..13, step 1..99
// (workGetudo). Steps used by the posting:
//   1 amounts by line kind (Gaku..KGaku)      2 per-invoice tax at the old rate (ZeiGaku)
//   3 per-invoice tax at the new rate         4 tax stored on lines (partners not per invoice)
//   5 tax stored on inclusive lines           6 cash slips (Genkin = amount + line tax)
//   7 customer row touched through one of its destinations (no amounts)
//   8 receipts or payments by kind (Genkin..Chousei; the rebuild only, ReceiptStep)
//  10 the sum of all the key's work rows of that month (SumStep), with KTotal and NTotal.
// Columns a step does not fill stay Null, which the sums count as 0.
//
// Rules of the sums (addSumsIntoMonths): amounts and cash add into the month row (reversal
// lines carry negated amounts, so they subtract); ZeiGaku replaces the month's tax, because
// the tax rows hold the whole month's tax recomputed by MonthTax.
//
// Nothing here begins or commits a transaction: a failure throws dao::DbError and the caller
// rolls back, so work rows never outlive a run. Engines read no globals: everything comes from
// the PostingContext, so the year-end can run them on the new year's files.
#include "dao/Database.h"
#include "entry/SaveRetry.h"
#include "runtime/Currency.h"
#include "slips/Daichou.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace posting {

class LineSums;

using LedgerKind = Daichou::LedgerKind;
using LedgerKey = Daichou::LedgerKey;
using LedgerAmounts = Daichou::LedgerAmounts;

// What a posting engine reads instead of globals.
struct PostingContext {
    dao::Database db;           // the database holding the slips, masters and ledgers
    int16_t firstMonth = 4;     // first and last fiscal month (4 and 3 for an April start)
    int16_t lastMonth = 3;
    QDate firstDay;             // first day of the fiscal year (of the open year: see fromGlobals)
    int32_t nendo = 0;          // fiscal year, written into new heads
    int16_t sime = 31;          // company closing day: supplier heads whose SimeFlag is not 2
    QDate zeiChangeDate;        // lines dated up to and including it take the old rate
    Currency zeiritu;           // old and new rate, in percent
    Currency newZeiritu;
    std::function<void(const QString&)> progress;   // progress captions; may be empty
    // Told when another workstation's lock outlasts the wait; empty: the run's own message
    // (the year-end names the update it could not do).
    QString lockedMessage;
    // The run's lines already summed in one read (LineSums.h), for the passes of that scope;
    // null: each pass sums its own lines.
    std::shared_ptr<const LineSums> sums;

    // dbAccess::gDB and the Global variables; firstDay that of the open year gNendo
    // (Utility::fiscalFirstDay of Com.SKai): in the plain layout the one Com holds the latest
    // year's period, whichever year is open.
    static PostingContext fromGlobals();

    void report(const QString& text) const;
    // The twelve fiscal months in order, first to last (4, 5, ..., 12, 1, 2, 3).
    std::vector<int16_t> fiscalMonths() const;
};

// A day as the slips store theirs (ISO text, empty for none), to compare their dates with.
QString isoDay(const QDate& day);
// The product ledger's month of a line's date column `hizuke`: the calendar month of the date
// when on or after the year's first day, else the first fiscal month. Two parameters:
// isoDay(ctx.firstDay), ctx.firstMonth.
QString productMonthSql(const QString& hizuke);
// The customer a sales line is posted and billed to, amounts and tax alike: its header's (alias
// h), as are the destination and the office. A customer stored on the line itself (another
// customer, none, a value the slip screen never writes) neither moves the line nor refuses it.
QString saleCustomerSql(const QString& h = QStringLiteral("h"));

// A run that meets another workstation's lock waits for it (captioned LockWaitCaption) and,
// when it outlasts the wait, says what it could not do.
extern const QString PostingLockedMessage;   // the posting run
extern const QString RebuildLockedMessage;   // a rebuild from the slips
extern const QString LockWaitCaption;
// The retry steps of a run (write() left to the caller): ctx.lockedMessage, or ownMessage when
// the context names none; the wait shown through ctx.progress.
entry::SaveSteps runSteps(const PostingContext& ctx, const QString& ownMessage);

// Which slips a pass takes. The posting run: the pending lines (ThiFlag = flag) of every
// office, billing months 1..13, reversal rows included. A rebuild: every line with a positive
// slip number (and every receipt or payment) of the offices in temp.RebuildOffices (column e)
// and the months in temp.RebuildMonths (column g), whatever its flag; the tables are filled by
// the rebuild (Rebuild.h) before any pass runs.
struct LineScope {
    bool rebuild = false;
    int16_t flag = -1;

    static LineScope pending(int16_t flag) { return {false, flag}; }
    static LineScope rebuilding() { return {true, 0}; }
    bool operator==(const LineScope&) const = default;

    // Condition on the slip rows of alias `l` (its EigCode, Dno, ThiFlag), without the month.
    QString rows(const QString& l) const;
    // The condition on a month expression (a billing month column, or a computed one).
    QString month(const QString& expr) const;
    // rows(l) AND month(l.Getudo).
    QString lines(const QString& l) const;
    // The parameters of rows() and lines(), in order.
    dao::Params params() const;
};

namespace Ledger {

// Table and key column names of a ledger kind (fixed texts, never input).
struct Tables {
    QString head;          // "Tto" / "Tsi"
    QString months;        // "TtoD" / "TsiD"
    QString work;          // "temp.TtoWork" / "temp.TsiWork": a run's work rows
    QStringList keys;      // "TorCode", "NouCode", "EigCode" / "SirCode", "EigCode"
};
const Tables& tables(LedgerKind kind);

// The thirteen amount columns in LedgerAmounts order.
const QStringList& amountColumns();
// The eleven columns that work rows fill and sum (all but KTotal and NTotal).
const QStringList& workColumns();

constexpr int16_t SumStep = 10;
constexpr int16_t ReceiptStep = 8;
int16_t workGetudo(int16_t month, int16_t step);
// SQL expressions of the month and the step of a work row; alias is a table alias or "".
QString workMonthSql(const QString& alias);
QString workStepSql(const QString& alias);

// A set of ledger keys as a SELECT giving the kind's key columns, with its parameters.
// Made only by the functions below, so its text never comes from input.
struct KeySet {
    QString select;
    dao::Params params;
};
KeySet keysWithSums(LedgerKind kind);          // keys with a sum work row (any month)
KeySet oneKey(const LedgerKey& key);
KeySet officeKeys(LedgerKind kind, int16_t eigCode);   // every key with month rows at the office
KeySet scopeKeys(LedgerKind kind);   // every key with month rows at the rebuild's offices

// Deletes every work row of the kind (of every office and month): an empty work table.
void deleteWorkRows(const PostingContext& ctx, LedgerKind kind);
// One sum row (step 10) per key and month among the work rows, holding the sums of the eleven
// work columns (a Null counting 0), then its KTotal and NTotal.
void insertSumRows(const PostingContext& ctx, LedgerKind kind);
// A destination's head label from its Nou row `n` (Utility::getNouLabel's rule, in SQL).
QString nouLabelSql(const QString& n);
// Heads for the keys with sum rows that have none, from the masters as the receipt posting
// makes them (customer: Tor with Tbn, destination rows NouNamae by Utility::getNouLabel's rule
// and Nou.SeiFlag, customer rows NouNamae " " and SeiFlag 0; supplier: Sir with Sbn, closing
// day Sir.Sime when SimeFlag is 2, else ctx.sime; empty names " "; Nendo ctx.nendo, Zan 0).
// A key whose partner (or destination) is missing from its master gets no head. Returns the
// number of keys that had no head, those included.
int insertMissingHeads(const PostingContext& ctx, LedgerKind kind);
// Month rows 1..13 with Zenkaigaku and every amount 0 for the keys of the set, where missing.
void insertMonths(const PostingContext& ctx, LedgerKind kind, const KeySet& keys);
// Adds each sum row into its key's month row: the amounts and cash add, ZeiGaku replaces.
// A key without that month row receives nothing.
void addSumsIntoMonths(const PostingContext& ctx, LedgerKind kind);
// The balance chain for the keys of the set: Zenkaigaku of fiscal months 2..12 (the eleven
// links in one pass of running sums; afterLink(1..11) called after it), then the heads' Zan
// and month 13's Zenkaigaku.
void recalcChain(const PostingContext& ctx, LedgerKind kind, const KeySet& keys,
                 const std::function<void(int link)>& afterLink = {});

// What a customer row's month receives from its destinations billed through it: SQL giving
// (TorCode, EigCode, g, the twelve amount columns but ZeiGaku) summed over their work rows, and
// SQL giving (TorCode, NouCode, EigCode, Getudo, ZeiGaku) of their month rows as stored before
// this run's sums, for the customer rows with a sum row.
struct CustomerRowSources {
    QString amounts;
    QString taxRows;
};
// addSumsIntoMonths, then (with `customerRows`) each customer row's sums of its destinations,
// then recalcChain of `keys`: worked out in C++ from one read of the keys' month rows, each row
// written once. False, with nothing written, where a row holds anything but whole numbers or
// Null or a sum would leave the 64-bit range: the caller then runs the steps in SQL. A balance
// that leaves the range throws RangeLeft, as recalcChain does.
bool postMonthsInOneRead(const PostingContext& ctx, LedgerKind kind, const KeySet& keys,
                         const CustomerRowSources* customerRows, const std::function<void(int link)>& afterLink);

// The month rows 1..13 of the keys of the set (rowid, the key columns, Getudo, Zenkaigaku, the
// amount columns), each key's found from the key by its index: never another key's.
QString keyMonthsSql(LedgerKind kind, const KeySet& keys);

// One month row as stored (Null as 0); nullopt when the row is missing.
struct MonthRow {
    Currency Zenkaigaku;
    LedgerAmounts amounts;
};
std::optional<MonthRow> readMonth(const dao::Database& db, const LedgerKey& key, int16_t month);

}

}
