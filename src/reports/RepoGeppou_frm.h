#pragma once
// Monthly per-customer product record: the sales lines of one billing month per product key
// and unit price, with the quantity of every date of the period, the month's quantity, the
// unit price and the amount. Shown for one customer (as its billing account), one delivery
// destination or every customer; printed one run per customer or destination; exported as
// the grid shows it.
#include "print/PB.h"
#include "runtime/Currency.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"

#include <QDate>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QPushButton;
namespace ui {
class Grid;
class Lintel;
}

namespace geppou {

// A billing period; invalid (no dates) when the month or closing day forms none.
struct Period {
    QDate first, last;
    bool valid() const { return first.isValid() && last.isValid(); }
    int days() const { return valid() ? int(first.daysTo(last)) + 1 : 0; }
    // The date of day column k (1..31): first + k - 1.
    QDate day(int k) const { return first.addDays(k - 1); }
};
// The period of billing month `month` for the closing day; the calendar year follows the
// fiscal year (a month before gFirstMonth belongs to gNendo + 1).
Period period(int month, int closingDay);

// One product key at one unit price.
struct Row {
    QString key;                       // as stored (13-digit codes keep their zeros)
    QString name;                      // the group's first line's name
    Currency price;
    double quantity = 0;
    Currency amount;
    std::map<QDate, double> days;      // quantity by date, only dates with lines of the row
};

struct Record {
    Period period;
    std::vector<Row> rows;             // by key, then unit price
    std::set<QDate> dates;             // the dates on which any row has lines

    bool empty() const { return rows.empty(); }
    // Screen cell of day column k (1..31): the quantity, "0" on a date on which another row
    // has lines, "" on a date without any line.
    QString dayCell(const Row& row, int k) const;
    // Printed day quantities: 31 entries of three characters ("***" when wider), "  0" for
    // dates without lines and beyond the period.
    QString dayQuantities(const Row& row) const;
    // Printed caption of the day column: the period's day numbers, three characters each.
    QString dayCaption() const;
};

// Whose lines. Customer 0: every customer, destination ignored. Destination 0: the customer
// as its billing account (its own slips and those of its destinations billed through it).
struct Filter {
    int32_t customer = 0;
    int32_t destination = 0;
    bool breakdown = false;            // every product code on its own, not by 11 characters
};

// Lines with a positive slip number dated inside the period, of every office and line kind.
Record collect(const Period& period, const Filter& filter);
// collect's statement; parameters: the period's first day, the day after its last, then the
// filter's customer and destination where they are not 0.
QString collectSql(const Filter& filter);

// One printed record.
struct Run {
    int32_t customer = 0;
    int32_t destination = 0;
    bool operator==(const Run&) const = default;
};
// The records F9 prints, before those without lines are skipped. Customer 0: every customer
// whose closing day is `closingDay`, in code order; with destination 0 each customer followed
// by its destinations billed separately, otherwise each destination of the customer (the
// customer as a whole when it has none). Any other customer: that customer and destination.
std::vector<Run> printRuns(int closingDay, int32_t customer, int32_t destination);

struct MonthTotals {
    Currency sales;   // KTotal
    Currency tax;     // ZeiGaku
};
// The ledger month row of exactly this customer and destination in the office.
std::optional<MonthTotals> monthTotals(const Run& run, int16_t office, int month);
// monthTotals' statement: customer, destination, office, month.
extern const QString MonthTotalsSql;

// The layout script of one printed record (the heading and, with totals, the month totals).
QStringList script(const QString& heading, const std::optional<MonthTotals>& totals);

}

class RepoGeppou_frm : public ui::Form, public print::Caller {
    Q_OBJECT
public:
    RepoGeppou_frm();

    // "@0": the key without leading zeros; "@1": the 31 day quantities; "@2": amount / quantity.
    Value alpha(int16_t index) override;
    void NoTotalAction() override {}

    static const QString NothingMessage;   // "対象がありません。"
    static const QString NoMonthMessage;   // "月度が記入されていません。"
    static const QString NoDayMessage;     // "締日が記入されていません。"
    static const QString ExcelName;        // "販売商品月次控え"

    ui::ControlArray<QLineEdit> ebox{QStringLiteral("ebox")};
    QLabel* sTorNamae = nullptr;
    QLabel* sNouNamae = nullptr;
    QPushButton* Command = nullptr;
    ui::Grid* List = nullptr;
    ui::Lintel* Title = nullptr;
    ui::Lintel* message = nullptr;
    ui::Lintel* message2 = nullptr;

    void showList();
    void printSelected();
    void toExcel();
    void clearScreen();

private:
    void initGrid();
    void setWidths();
    void widenToFit();
    void doFuncKey(int keyCode);
    void ebox_KeyDown(int index, int& keyCode, int shift);
    void Command_KeyDown(int& keyCode, int shift);
    void lookup(int index, int& keyCode);
    int boxNumber(int index) const;
    geppou::Period boxPeriod() const;
    bool printOne(const geppou::Run& run, const geppou::Period& period, bool breakdown);

    // While a record prints: its rows and the engine's position in them.
    const geppou::Record* printRecord_ = nullptr;
    const print::MemoryRows* printRows_ = nullptr;
};
