#pragma once
// One read of a run's sales and purchase lines for all three ledgers. The posting run and the
// rebuild read their scope's Dud and Dsd lines once, sum them in C++ into the product months,
// the customer and supplier amounts with their cash sales, and the month-tax parts, and hand
// the passes those sums (PostingContext::sums) instead of each pass reading the lines again.
//
// The sums are exactly what the passes' own SQL gives (SUM's Null for a part no line has, the
// GROUP BY's groups and order, codes compared without case for products). They are made only
// from whole numbers. A line whose values or header the slip screen would not store as SQL
// sums them (a REAL, a text, a NUL in the code, blanks after a code that names a product only
// without them, a kind, billing month or trade type it does not offer, a date whose parts are
// not in place) is refused (LineValues.h, one statement run only when the read did not take
// every line, or is switched off). A master value that is not a whole number makes read() give
// null, and every pass then sums in SQL as it does without sums. A sum outside the money
// range throws RangeLeft (OverflowGuard.h) with its account, month and the line's slip, where
// SUM refuses it without saying where.
#include "posting/Ledger.h"

#include <memory>

namespace posting {

class LineSums {
public:
    // The lines of the scope (rebuild: temp.RebuildOffices and temp.RebuildMonths already
    // filled). Null when a line holds anything but whole numbers (see above); throws
    // entry::SaveRefused for a line LineValues refuses.
    static std::shared_ptr<const LineSums> read(const PostingContext& ctx, const LineScope& scope);

    const LineScope& scope() const;
    // The lines read from Dud (sales) or Dsd.
    int64_t lineCount(bool sales) const;

    // Off: read() checks the lines (LineValues) and gives null, and every pass sums in SQL (for
    // comparing the two); the ledgers' balance chains then also run in SQL.
    static void setEnabled(bool on);
    static bool isEnabled();

    // The month tax's read of the lines of the touched account months `accounts` (key columns, g)
    // for writeTaxScan, over `months` (billing months as numbers): for a month or two (a day's),
    // every line of those accounts' months, found from each account by index
    // (MonthTax::accountLines); for more, one read of the table for the lines not pending (then
    // one parameter: the scope's flag). Columns: EigCode, Dno, Getudo, Hizuke, UGaku, ZeiGaku,
    // ZeiFlag, and SirCode for purchases (0 for sales).
    static QString taxLinesSql(LedgerKind kind, const QString& accounts, const QStringList& months);

    // Rows into temp.ThiWork (made by the caller; HinCode .. UKGaku), in key order, as
    // postProducts' GROUP BY gives them, with FirstPos: the fiscal position (0..11) of the
    // product and office's first month. Returns the rows written.
    int writeProducts(const dao::Database& db) const;
    // temp.CustomerLines and temp.SupplierLines as buildCustomerAmounts and UpdateTsiD make
    // them (dropped first when there), with the month-tax columns of MonthTax::scanColumns
    // over each group's lines of positive slip number (SupplierLines also has the month as g).
    // Return the rows written.
    int writeCustomers(const dao::Database& db) const;
    int writeSuppliers(const dao::Database& db) const;

    // The posting's temp.TaxScan of `kind` (columns as MonthTax::insertAllWorkRows reads them)
    // for the accounts and months `accounts` selects (key columns, g): the month's every line of
    // positive slip number, the pending ones from these sums and the others read now. False,
    // with nothing made, when such a line holds anything but whole numbers.
    bool writeTaxScan(const PostingContext& ctx, LedgerKind kind, const QString& accounts) const;

    struct Data;
    explicit LineSums(std::unique_ptr<Data> d);
    ~LineSums();

private:
    std::unique_ptr<Data> d_;
};

}
