#pragma once
// One billing month of the partner ledgers, one row per billing account, for the balance
// lists (Zandaka_frm) and the sales and purchase lists (RepoSales_frm). The two lists share
// the query, the checks, the paging, the print frame and the export frame; they differ in
// their columns, totals, titles and workbook names.
//
//   reports::PartnerMonthList list(reports::ListKind::Balance, "Uza");
//   if (list.check(m, d) == PartnerMonthList::Check::Ok && list.query(m, d, gEigCode)) {
//       list.rowTexts(0);        // the first row as the screen shows it
//       list.totalTexts();
//   }
//   list.print(screen);          // screen: the print::Caller the engine calls back
//   list.exportWorkbook();
//
// Rows: the customer rows (NouCode 0) and the rows of destinations billed separately
// (SeiFlag 2) of the office, or the supplier rows, whose month row has a previous balance, tax,
// net sales or receipts not 0 (Null counts as 0). Destinations billed through the customer are
// inside their customer's row, so no amount counts twice.
#include "dao/Recordset.h"
#include "print/PB.h"
#include "runtime/Currency.h"
#include "runtime/Value.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

enum class ListKind {
    Balance,   // previous balance, receipts, carried over, sales, returns, tax, balance
    Sales,     // sales, returns, tax, total with tax
};

class PartnerMonthList : public print::Caller {
public:
    static constexpr int PageRows = 15;

    // mode: "Uza" customers, "Kza" suppliers (anything else counts as "Kza").
    PartnerMonthList(ListKind kind, const QString& mode);

    ListKind kind() const { return kind_; }
    bool customers() const { return customers_; }

    // The screen's title ("2024年度売掛残高一覧"), headings (one per row column) and workbook
    // name.
    QString title() const;
    QStringList headings() const;
    QString workbookName() const;
    int columnCount() const;       // row columns: 9 or 6
    int totalCount() const;        // totals: 7 or 4

    enum class Check { Ok, BadMonth, BadDay };
    static Check check(int month, int day);
    // The typed text of a month or closing-day box as a number (empty: 0).
    static int boxNumber(const QString& text);
    static const QString NothingFound;    // "対象がありません。"
    static const QString BadMonthText;    // "月度の範囲は１から１３です。"
    static const QString BadDayText;      // "締日の範囲は１から３１です。"

    // Replaces the list by the month's rows of the office (day 0: every closing day); the
    // totals are summed once here. False when nothing was found: no list, totals 0.
    bool query(int month, int day, int16_t office);

    bool hasList() const { return hasList_; }
    int rowCount() const { return rowCount_; }
    // The month and closing day of the query that made the list (the print heading's).
    int listMonth() const { return month_; }
    int listDay() const { return day_; }
    // Largest scroll position: rowCount - 15, at least 0.
    int maxPosition() const;

    // Row index (0-based) as the screen shows it: code, name, amounts through fmtRight.
    QStringList rowTexts(int index);
    // The totals through fmtRight; "0" each without a list.
    QStringList totalTexts() const;
    const std::vector<Currency>& totals() const { return totals_; }

    // Print columns "@0".."@3" of the current printed row; "@4" the screen's name text.
    Value alpha(int16_t index) override;

    // Prints the list through the engine (a session without dialog); caller answers alpha.
    // Engine errors reach the caller of print.
    void print(print::Caller& caller);
    // Writes the workbook (codes and amounts as numbers, the screen's names, no totals row) and
    // opens it; the saved path, or nullopt when it could not be saved.
    std::optional<QString> exportWorkbook();

    // The period of the print heading: "2024年度 4月 末日締分".
    QString periodText() const;

private:
    Currency amount(const char* field) const;
    Currency returnsEtc() const;
    QString codeText() const;
    QString nameText() const;
    std::vector<Currency> rowAmounts() const;
    QStringList printScript() const;

    ListKind kind_;
    bool customers_;
    dao::Recordset listRs;
    int rowCount_ = 0;
    bool hasList_ = false;
    int month_ = 0;
    int day_ = 0;
    std::vector<Currency> totals_;
};

}
