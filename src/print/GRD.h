#pragma once
// The grid report helper: a list shown in a ui::Grid becomes a report. It sets the grid's
// columns up from GridColumn definitions, fills the grid from a record set (values the owning
// screen computes through GridOwner::alpha, and a "合計" row of column sums), prints the grid
// page by page on one of six paper layouts, and copies it into a workbook.
//
// Each screen owns its helper, its grid and its owner (two screens never share one grid):
//
//   class RepoNippou_frm : public ui::Form, public print::GridOwner {
//       Value alpha(int16_t index) override;          // "@0", "@1", ... of the current row
//       print::GRD grd_{List, this};
//   };
//   // when the screen loads:
//   grd_.Init(5);
//   print::GridColumn c;
//   c.Gap = 120;
//   c.Caption = "コード"; c.Field = "@0"; c.Kind = "S"; c.Format = "13"; grd_.AddColumn(c);
//   c.Caption = "数量"; c.Field = "Suu"; c.Kind = "N"; c.Format = "#,###,###"; c.Total = true;
//   grd_.AddColumn(c);
//   ...
//   grd_.SetupColumns();
//   // each display:            grd_.DataRs = &rs; grd_.Fill();
//   // the print key:           grd_.Paper = "15"; grd_.Print(title, period, 0);
//   // the Excel key:           grd_.ToExcel(title);
//
// Another screen exports a grid of its own without any set-up:
//   print::GRD::ToExcel(*Grid, "販売商品月次控え", {{2, ""}, {3, "#,##0"}});
//
// Widths. A column's Width is in print twips measured in "ＭＳ ゴシック" 10 pt: an "N" column the
// width of its Format text, an "S" column the width of one blank times the number in Format,
// plus Gap (halves to even). The grid column gets Width × gScale, and printing steps x by the
// grid column's width ÷ gScale, so the printed layout does not depend on the screen scale.
#include "dao/Recordset.h"
#include "runtime/Currency.h"
#include "runtime/Value.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace ui { class Grid; }

namespace print {

// One grid column, handed to GRD::AddColumn by value.
struct GridColumn {
    QString Caption;      // text of the caption cell (grid row 0)
    QString Field;        // record set field, or "@" + n: the owner's alpha(n)
    QString Kind;         // "S" text, left aligned; "N" number, right aligned
    QString Format;       // "S": width in characters ("13"); "N": number mask ("#,###,##0.0")
    int16_t Width = 0;    // computed by SetupColumns (print twips); not taken from the caller
    int16_t Gap = 0;      // extra twips added to the width
    bool Total = false;   // summed into the "合計" row
    bool SumOp = false;   // the "合計" row shows the owner's SumOP(col) instead of the sum
};

// The owning screen's callbacks. alpha is called while the data set stands on the row being
// filled and may read its fields; it returns a text or a number (an "N" column reads the
// number in a text). It has print::Caller::alpha's signature, so a screen that also prints
// through PB answers both with one override. SumOP is called only for columns with SumOp set;
// without an override it fails with print::PrintError 438 (the fill shows "エラー438").
class GridOwner {
public:
    virtual ~GridOwner() = default;
    virtual Value alpha(int16_t index) = 0;
    virtual Value SumOP(int col);
};

class GRD {
public:
    static constexpr int MaxColumns = 100;

    GRD() = default;
    GRD(ui::Grid* grid, GridOwner* owner) : Grid(grid), OwnerForm(owner) {}

    ui::Grid* Grid = nullptr;
    GridOwner* OwnerForm = nullptr;
    // The rows for Fill; not owned (the screen may close the set after the fill).
    dao::Recordset* DataRs = nullptr;
    // "B4y", "A4y", "B5y", "A4t", "B5t" or "15"; any other code prints everything on one
    // page with titles, date and page number at x 720 and gives no paper size.
    QString Paper = QStringLiteral("B4y");

    // The grid gets the caption row only and cols columns, "ＭＳ ゴシック" 10 × gScale, caption
    // row 320 × gScale twips high, row 0 selected; the column table, all sums and the column
    // count are cleared; Paper := "B4y".
    void Init(int cols);
    // Copies the column into the next slot (Width is not taken). A 101st column, or a column
    // beyond the grid's count from Init, throws std::out_of_range.
    void AddColumn(const GridColumn& col);
    // Widths, alignments and captions of the added columns (see Widths above).
    void SetupColumns();
    // Fills the grid from DataRs (moved to its first row): one row per record, then a "合計"
    // row when a column has Total. "S" cells: the field's text (Null ""), or alpha(n) as text.
    // "N" cells: Utility::fmtRight of the field (Null 0) or of alpha(n) with Format; with Total
    // the field's value, or the result of a second alpha(n) call, is added to the column's sum.
    // The "合計" row: "合計" in column 0, each other Total column its sum with its Format (or
    // SumOP(col) where SumOp is set).
    // Errors are handled here: 3265 (no such field) leaves that cell empty and adds nothing;
    // any other error (an empty set is 3021) shows "エラー" + its number (a damaged file:
    // dbAccess::damageMessage) and ends the fill, the rows filled so far staying; no "合計" row
    // then.
    void Fill();
    // Prints the grid: one print::Session named title, without a printer dialog (the preview
    // when gPreviewMode, else the default printer, or with none a PDF whose path is told),
    // each page its own PB job: "ＭＳ ゴシック" 10 pt captions at y 1440 from x 240 (+ the x
    // offset 720), the title in 18 pt at (title x, 120), the subtitle in 12 pt at (second x,
    // 720), "日付" + MM/dd at (date x, 240), "ページ " + n at (date x, 480), then up to the
    // paper's rows per page at y 1680, 1980, ...; the paper's AREA on every device. A grid of
    // captions only prints one page. option is kept and not used. A run's error reaches the
    // caller (print::showRunError).
    void Print(const QString& title, const QString& subtitle, int option = 0);
    // The layout script of every page Print would print, in order (what Print hands the
    // engine page by page).
    QList<QStringList> pageScripts(const QString& title, const QString& subtitle);
    // Copies the grid into a workbook saved as name (excel::Workbook::saveAndQuit: folder,
    // time stamp, ".xlsx"); "N" columns as numbers with their mask's decimals.
    std::optional<QString> ToExcel(const QString& name) const;

    // Copies any grid: every cell of row r, column c to sheet cell (r + 1, c + 1). Row 0 is
    // text. Below it, a cell of a column listed in numericColumns whose trimmed text is a
    // number ("1,234", "-12.5") becomes a number, formatted "#,##0" with as many decimals as
    // the column's mask has (an empty mask: as the text shows); empty cells stay empty; any
    // other cell is its text. Returns the saved path; nullopt when the save failed (told).
    static std::optional<QString> ToExcel(const ui::Grid& grid, const QString& name,
                                          const std::map<int, QString>& numericColumns = {});

    // State, for the screen and for tests.
    int ColCount() const { return colCount_; }
    const GridColumn& Cols(int i) const { return cols_.at(size_t(i)); }
    Currency Totals(int i) const { return totals_.at(size_t(i)); }
    int16_t PageNo = 1;   // the next page's number while printing
    int RowNo = 1;        // the next grid row to print
    int Option = 0;       // Print's third argument

    struct PaperLayout {
        int rowsPerPage;    // 0: no limit
        int titleX;
        int subtitleX;
        int dateX;
        QString area;       // "<AREA>w,h", or "" for an unknown paper
    };
    static PaperLayout paperLayout(const QString& paper);

private:
    void fillRows();
    int printedWidth(int col) const;

    std::array<GridColumn, MaxColumns> cols_{};
    std::array<int, MaxColumns> gridTwips_{};   // the exact twips given to the grid column
    std::array<Currency, MaxColumns> totals_{};
    int colCount_ = 0;
};

}
