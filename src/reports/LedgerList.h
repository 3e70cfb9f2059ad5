#pragma once
// The ledger list of one partner (or all) for a billing month or a date range: the work table
// Mei, its listing, the header boxes, the page of fifteen rows, the print and the workbook.
// ListDaichou_frm maps it onto its controls; nothing here needs a widget.
//
//   reports::LedgerList list;
//   list.setMode("Tdc");                       // "Tdc" customers, anything else suppliers
//   list.choice = {.pMode = "Getudo", .pTorCode = 10, .pMonth = 4};
//   if (list.openList(true)) list.page(0);     // newest first, fifteen rows from row 0
//   list.header();                             // the seven header boxes (month mode)
//   list.print();  list.exportWorkbook();      // oldest first, then newest first again
//
// Rows (all of the current office gEigCode): receipts (Dny) or payments (Dsh) and the lines
// (Dud or Dsd) of positive slip numbers. By billing month every row is chosen by Getudo; by
// dates by Hizuke from start to end, both included, the calendar years worked out from the
// fiscal year. One customer without a destination gets what its customer row holds: its own
// slips and those of destinations billed through it; a destination chosen gets its own. A sales
// line is listed for its header's customer and destination, as the ledger counts it.
//
// Mei is a temporary table of this connection made from the file's own definition of Mei, so
// two workstations listing at once never replace each other's rows.
#include "dao/Recordset.h"
#include "print/PB.h"
#include "runtime/Currency.h"
#include "runtime/Value.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

class LedgerList : public print::Caller {
public:
    static constexpr int PageRows = 15;
    static const QString NothingFound;   // "対象がありません。"
    static const QString WorkbookName;   // "元帳"

    // What the range dialog hands over (the list's public variables).
    struct Choice {
        QString pMode;          // "Hizuke": dates; anything else: billing month
        int32_t pTorCode = 0;   // 0: all partners
        int32_t pNouCode = 0;   // customers: destination, 0 the customer as a whole
        int16_t pMonth = 0;
        int16_t sTuki = 0, sHi = 0, eTuki = 0, eHi = 0;
    };

    // One row of a page as the screen shows it; dno 0 and uriFlag "" on an empty row.
    struct Row {
        QString date, kind, name, suu, tanka, gaku;
        int32_t dno = 0;
        QString uriFlag;
    };

    // The month row's amounts: Zenkaigaku, NTotal, Gaku, HGaku + NGaku + KGaku, ZeiGaku.
    struct MonthRow {
        Currency z, n, g, r, t;
    };

    void setMode(const QString& mode);
    bool customers() const { return customers_; }
    Choice choice;

    bool byDates() const { return choice.pMode == u"Hizuke"; }
    // Calendar year of a month of the fiscal year.
    static int yearOfMonth(int month);
    // "2024年度得意先元帳" / "平成36年度 仕入先元帳".
    QString title() const;
    // "全てを選択", or the partner's (and destination's) name.
    QString partnerName() const;
    QString monthText() const;                       // "4月度"
    std::array<QString, 2> rangeTexts() const;       // "4月1日", "4月30日"
    // The print's period line: "2024年 4月度" or "4月1日 より 4月30日 まで".
    QString periodText() const;

    // Header boxes: shown in month mode for suppliers, for a customer as a whole and for a
    // destination billed separately.
    bool headerShown() const;
    QStringList headerCaptions() const;
    std::optional<MonthRow> monthRow() const;
    // The seven values through fmtRight "###,###,##0", or "-" each without a month row.
    QStringList headerValues() const;

    // Refills Mei for the choice (one transaction) and opens it, newest or oldest first.
    // False when nothing was found; a database error is shown and leaves no list.
    bool openList(bool newestFirst);
    void closeList();
    bool hasRows() const { return hasRows_; }
    // The last openList met a database error (it was shown).
    bool failed() const { return failed_; }
    int rowCount() const { return rowCount_; }
    int maxPosition() const { return rowCount_ > PageRows ? rowCount_ - PageRows : 0; }
    // Fifteen rows from position top: a date once per run of equal dates, and on the first row.
    std::vector<Row> page(int top);

    QString lineKindName(int kubun) const;
    static QString receiptKindName(int kubun);

    // Prints oldest first in a session without dialog, then lists newest first again.
    void print();
    // "@0" date, "@1" kind, "@3" the receipt mark (its amount taken out of column 5's totals).
    Value alpha(int16_t index) override;
    // Writes the workbook "元帳" (oldest first) and lists newest first again; the saved path.
    std::optional<QString> exportWorkbook();

    // The statements behind the list (with their parameters): the Mei inserts of the receipts
    // or payments and of the slip lines for the period, and the month row. One partner's
    // start from that partner's rows.
    struct Statement {
        QString sql;
        dao::Params params;
    };
    std::vector<Statement> fillStatements(const QDate& start, const QDate& end) const;
    Statement monthRowStatement() const;

private:
    void fill(const QDate& start, const QDate& end);
    QStringList printScript() const;
    bool isReceipt() const;

    bool customers_ = true;
    dao::Recordset listRs;
    int rowCount_ = 0;
    bool hasRows_ = false;
    bool failed_ = false;
};

}
