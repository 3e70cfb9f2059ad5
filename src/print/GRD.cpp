/*
 * Fills a screen grid from a record set and turns the grid's text into printed pages or a
 * workbook. The calls go in the order Init, AddColumn for the columns, SetupColumns, then Fill,
 * because each relies on the column state the one before left. Fill takes plain cells from DataRs
 * and computed ones from OwnerForm, and adds up totals as it goes. Print and ToExcel read the
 * cells back from the grid, total row included, not from the record set. Sizes are multiplied by
 * the screen scale for the grid and divided by it again for paper.
 */
#include "print/GRD.h"

#include "print/PB.h"
#include "print/Workbook.h"
#include "common/Global.h"
#include "common/UtilityDates.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "runtime/Clock.h"
#include "ui/Fonts.h"
#include "ui/Grid.h"
#include "ui/Twips.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

namespace print {

namespace {

// A scale of zero counts as 1, so sizes do not collapse and printedWidth can divide by the result.
Currency screenScale()
{
    return Global::gScale == Currency(0) ? Currency(1) : Global::gScale;
}

int scaled(int twips)
{
    return int((Currency(twips) * screenScale()).roundHalfEven());
}

// Text width in twips in "ＭＳ ゴシック" 10 pt (a 200-pixel font: one pixel is one twip).
double gothic10Width(const QString& text)
{
    // The static initialiser runs the font substitution once, before the first font is measured
    // here.
    static const bool substituted = (ui::substituteClassicFonts(), true);
    (void)substituted;
    QFont f = ui::classicFont(ui::font::Gothic, 10);
    f.setPixelSize(200);
    return QFontMetricsF(f).horizontalAdvance(text);
}

int roundHalfEven(double v)
{
    return int(std::nearbyint(v));   // the default rounding mode rounds halves to even
}

// The error number the fill reports for an exception of a step.
int errorNumber(const std::exception& e)
{
    if (auto* db = dynamic_cast<const dao::DbError*>(&e))
        return db->number();
    if (auto* pe = dynamic_cast<const PrintError*>(&e))
        return pe->number();
    if (dynamic_cast<const std::domain_error*>(&e))
        return 11;   // division by zero
    if (dynamic_cast<const std::overflow_error*>(&e))
        return 6;    // overflow
    if (dynamic_cast<const std::out_of_range*>(&e))
        return 9;    // subscript out of range
    return err::NoMember;   // any other failure of a callback
}

// fillRows passes over this one error and lets the others end the fill.
bool isItemNotFound(const std::exception& e)
{
    auto* db = dynamic_cast<const dao::DbError*>(&e);
    return db && db->number() == dao::err::ItemNotFound;
}

QString blankX(int x)
{
    return QStringLiteral(" %1").arg(x);
}

// Decimals of a number mask ("#,###,##0.0" -> 1).
int maskDecimals(const QString& mask)
{
    // Counting stops at the first character after the point that is neither 0 nor #, so "0.0#"
    // gives 2 and a mask without a point gives 0.
    const int dot = mask.indexOf(u'.');
    if (dot < 0)
        return 0;
    int n = 0;
    for (int i = dot + 1; i < mask.size() && (mask[i] == u'0' || mask[i] == u'#'); ++i)
        ++n;
    return n;
}

}

// Reached from the total row for a column with SumOp. fillRows does not catch it, so Fill ends
// there and alerts with the NoMember number.
Value GridOwner::SumOP(int)
{
    throw PrintError(err::NoMember, QStringLiteral("SumOP is missing on the owning screen"));
}

GRD::PaperLayout GRD::paperLayout(const QString& paper)
{
    if (paper == u"B4y")
        return {35, 7200, 2400, 13000, QStringLiteral("<AREA>20640,14640")};
    if (paper == u"A4y")
        return {32, 5860, 2400, 10580, QStringLiteral("<AREA>16800,12000")};
    if (paper == u"B5y")
        return {27, 5100, 2400, 9220, QStringLiteral("<AREA>14640,10560")};
    if (paper == u"A4t")
        return {35, 3120, 2400, 8000, QStringLiteral("<AREA>12000,16800")};
    if (paper == u"B5t")
        return {35, 2400, 2400, 6720, QStringLiteral("<AREA>10560,14640")};
    if (paper == u"15")
        return {40, 7200, 2400, 13000, QStringLiteral("<AREA>16800,14640")};
    // Unknown paper: with no row limit pageScripts puts all rows on one page, and the empty area
    // leaves out the AREA command.
    return {0, 0, 0, 0, QString()};
}

// Starts a new grid description: old columns, widths and totals go and Paper returns to B4y, so a
// different paper has to be set after this call. DataRs and OwnerForm are not touched.
void GRD::Init(int cols)
{
    if (!Grid)
        throw std::logic_error("GRD::Init without a grid");
    Grid->setRows(1);
    Grid->setCols(cols);
    const double points = 10 * screenScale().toDouble();
    Grid->setFont(ui::classicFont(ui::font::Gothic, points));
    Grid->setFontSize(points);
    Grid->setRowHeightTwips(0, scaled(320));
    Grid->setCurRow(0);
    cols_.fill(GridColumn());
    gridTwips_.fill(0);
    totals_.fill(Currency());
    colCount_ = 0;
    Paper = QStringLiteral("B4y");
}

void GRD::AddColumn(const GridColumn& col)
{
    if (colCount_ >= MaxColumns)
        throw std::out_of_range("GRD: more than 100 columns");
    // The grid's column count comes from Init, so Init has to run before the first column is
    // added.
    if (Grid && colCount_ >= Grid->cols())
        throw std::out_of_range("GRD: more columns than the grid has");
    GridColumn& c = cols_[size_t(colCount_)];
    c = col;
    // Any width the caller passed is dropped; SetupColumns works it out from Format and Gap.
    c.Width = 0;
    ++colCount_;
}

// Format has two meanings here. For kind N it is a number mask whose own text width sizes the
// column; otherwise it is a count of blanks. If a blank measures 100 twips, Format "20" with Gap
// 60 gives Width 2060, and at scale 1.25 the grid column gets 2575.
void GRD::SetupColumns()
{
    Grid->setCurRow(0);
    for (int i = 0; i < colCount_; ++i) {
        GridColumn& c = cols_[size_t(i)];
        double width;
        if (c.Kind == u"N") {
            Grid->setColAlignment(i, Qt::AlignRight);
            width = gothic10Width(c.Format);
        } else {
            Grid->setColAlignment(i, Qt::AlignLeft);
            width = gothic10Width(QStringLiteral(" ")) * Utility::valText(c.Format);
        }
        // Width stays unscaled and must fit 16 bits, at most 32767 twips; the scaled width is kept
        // apart in gridTwips_ for printedWidth.
        c.Width = int16_t(roundHalfEven(width + c.Gap));
        gridTwips_[size_t(i)] = scaled(c.Width);
        Grid->setColWidthTwips(i, gridTwips_[size_t(i)]);
        Grid->setTextMatrix(0, i, c.Caption);
    }
}

// A failure ends in an alert, not in an exception to the caller, and rows written before it stay
// in the grid. A damage message from dbAccess takes the place of the bare error number.
void GRD::Fill()
{
    totals_.fill(Currency());
    try {
        fillRows();
    } catch (const std::exception& e) {
        const QString damage = dbAccess::damageMessage(e);
        Utility::alertBox(damage.isEmpty() ? QStringLiteral("エラー%1").arg(errorNumber(e)) : damage);
    }
}

void GRD::fillRows()
{
    if (!DataRs)
        throw dao::DbError(91, QStringLiteral("no record set"));
    // As usual with DAO, the record count is complete once the last record has been visited, so
    // this comes before recordCount.
    DataRs->moveLast();
    const int n = DataRs->recordCount();
    if (n == 0)   // moving to the last record of an empty set fails
        throw dao::DbError(dao::err::NoCurrentRecord, QStringLiteral("No current record."));
    DataRs->moveFirst();
    // One row more than the records, because row 0 holds the captions.
    Grid->setRows(n + 1);
    const int rowHeight = scaled(320);
    for (int i = 0; i < colCount_; ++i)
        if (cols_[size_t(i)].Kind != u"N")
            Grid->setColAlignment(i, Qt::AlignLeft);

    for (int r = 1; r <= n; ++r) {
        Grid->setRowHeightTwips(r, rowHeight);
        for (int i = 0; i < colCount_; ++i) {
            const GridColumn& c = cols_[size_t(i)];
            const bool computed = c.Field.startsWith(u'@');
            // A field such as "@3" is no database field: the 3 is passed to the owner's alpha.
            const int16_t index = computed ? Utility::toInt(c.Field.mid(1)) : int16_t(0);
            const bool number = c.Kind == u"N";
            // The cell, then the sum: a missing field skips each step on its own.
            try {
                if (computed) {
                    const Value v = OwnerForm->alpha(index);
                    Grid->setTextMatrix(r, i, number ? Utility::fmtRight(v, c.Format) : v.toText());
                } else {
                    const Value v = DataRs->field(c.Field);
                    // A null field shows as a formatted zero in a number column.
                    if (number)
                        Grid->setTextMatrix(r, i, Utility::fmtRight(v.isNull() ? Value(0) : v, c.Format));
                    else
                        Grid->setTextMatrix(r, i, Utility::fieldText(v));
                }
            } catch (const std::exception& e) {
                // A missing field leaves this cell unwritten and the row goes on; other errors
                // stop the whole fill.
                if (!isItemNotFound(e))
                    throw;
            }
            if (!number || !c.Total)
                continue;
            try {
                // For a computed column this is the second alpha call for the same row, so alpha
                // must give the same value both times or the total will differ from the cells
                // shown.
                const Value v = computed ? OwnerForm->alpha(index) : DataRs->field(c.Field);
                totals_[size_t(i)] += v.toCurrency();
            } catch (const std::exception& e) {
                if (!isItemNotFound(e))
                    throw;
            }
        }
        // Moves on after the last column, so the record set stands on row r's record during the
        // alpha calls.
        DataRs->moveNext();
    }

    bool anyTotal = false;
    for (int i = 0; i < colCount_; ++i)
        anyTotal = anyTotal || cols_[size_t(i)].Total;
    // SumOp alone does not bring a total row; at least one column needs Total.
    if (!anyTotal)
        return;
    const int row = Grid->rows();
    Grid->setRows(row + 1);
    Grid->setRowHeightTwips(row, rowHeight);
    Grid->setTextMatrix(row, 0, QStringLiteral("合計"));
    // Starts at 1 because column 0 holds the label.
    for (int i = 1; i < colCount_; ++i) {
        const GridColumn& c = cols_[size_t(i)];
        if (c.Total)
            Grid->setTextMatrix(row, i, Utility::fmtRight(Value(totals_[size_t(i)]), c.Format));
        // Written after the plain total, so it replaces it when a column has both flags. SumOP
        // gets the grid column number, not an index from "@".
        if (c.SumOp)
            Grid->setTextMatrix(row, i, Utility::fmtRight(OwnerForm->SumOP(i), c.Format));
    }
}

int GRD::printedWidth(int col) const
{
    // The grid keeps whole pixels: use the exact twips given to a column while it still has
    // that width, so the printed steps do not change with the screen scale.
    int grid = Grid->colWidthTwips(col);
    // Example at scale 1.25 with 15 twips to a pixel: a column given 2575 twips cannot read back
    // as 2575, yet it prints at 2575 / 1.25 = 2060. Once the column has another pixel width, the
    // grid's width counts.
    if (col < colCount_) {
        const int given = gridTwips_[size_t(col)];
        if (given > 0 && grid == ui::pixelsToTwips(ui::twipsToPixels(given)))
            grid = given;
    }
    return int((Currency(grid) / screenScale()).roundHalfEven());
}

// Builds one command list per page and uses the members PageNo and RowNo as running counters,
// restarting both at 1. A grid with captions alone still yields one page.
QList<QStringList> GRD::pageScripts(const QString& title, const QString& subtitle)
{
    const PaperLayout paper = paperLayout(Paper);
    QList<int> xs;
    // Each column starts where the one before ends: widths 2060 and 1000 give starts at 240, 2300
    // and 3300.
    int x = 240;
    for (int c = 0; c < Grid->cols(); ++c) {
        xs.append(x);
        x += printedWidth(c);
    }

    QList<QStringList> pages;
    PageNo = 1;
    RowNo = 1;
    for (;;) {
        QStringList s;
        s << QStringLiteral("<XOFFSET>720") << QStringLiteral("<FONT>ＭＳ ゴシック")
          << QStringLiteral("<SIZE>10");
        for (int c = 0; c < Grid->cols(); ++c)
            s << QStringLiteral("<FREE>%1,1440,%2").arg(xs[c]).arg(Grid->textMatrix(0, c));
        // Title and position go in through one arg call, so a "%1" inside the title is not taken
        // for a placeholder.
        s << QStringLiteral("<SIZE>18")
          << QStringLiteral("<FREE>%1,120,%2").arg(blankX(paper.titleX), title)
          << QStringLiteral("<SIZE>12")
          << QStringLiteral("<FREE>%1,720,%2").arg(blankX(paper.subtitleX), subtitle)
          << QStringLiteral("<FREE>%1,240,日付%2").arg(blankX(paper.dateX),
                                                      Utility::dateText(Clock::today(), 2))
          << QStringLiteral("<FREE>%1,480,ページ %2").arg(blankX(paper.dateX)).arg(PageNo)
          << QStringLiteral("<SIZE>10") << QStringLiteral("<GRDBKGRD>");
        ++PageNo;
        for (int k = 0; RowNo < Grid->rows() && (paper.rowsPerPage == 0 || k < paper.rowsPerPage); ++k) {
            // The cell text is filled in last, so percent signs in the data stay as they are. The
            // 35th row of a page (k = 34) prints at 1680 + 300 * 34 = 11880.
            for (int c = 0; c < Grid->cols(); ++c)
                s << QStringLiteral("<FREE>%1,%2,%3").arg(xs[c]).arg(1680 + 300 * k)
                         .arg(Grid->textMatrix(RowNo, c));
            ++RowNo;
        }
        if (!paper.area.isEmpty())
            s << paper.area;
        pages.append(s);
        // Tested after the page is stored, so 70 rows at 35 a page give two pages and no empty
        // third.
        if (RowNo >= Grid->rows())
            break;
    }
    return pages;
}

void GRD::Print(const QString& title, const QString& subtitle, int option)
{
    Option = option;
    const QList<QStringList> pages = pageScripts(title, subtitle);
    // The session lives until the function returns and so spans all pages; when it is cancelled
    // nothing reaches the engine.
    Session session(title, false);
    if (session.cancelled())
        return;
    PrintEngine& pb = PB();
    for (const QStringList& page : pages) {
        pb.Init();
        for (const QString& line : page)
            pb.AddLine(line);
        pb.Run();   // no columns: one page
    }
}

// Passes on the masks of the N columns; grid columns never described by AddColumn are exported as
// text.
std::optional<QString> GRD::ToExcel(const QString& name) const
{
    std::map<int, QString> numeric;
    for (int i = 0; i < colCount_; ++i)
        if (cols_[size_t(i)].Kind == u"N")
            numeric[i] = cols_[size_t(i)].Format;
    return ToExcel(*Grid, name, numeric);
}

std::optional<QString> GRD::ToExcel(const ui::Grid& grid, const QString& name,
                                    const std::map<int, QString>& numericColumns)
{
    // Accepts "1234", "-1,234.50" and the like; commas must part groups of three, and group 4
    // holds the decimals.
    static const QRegularExpression numberText(
        QStringLiteral("^-?(\\d{1,3}(,\\d{3})+|\\d+)(\\.(\\d+))?$"));
    excel::Workbook xl;
    for (int r = 0; r < grid.rows(); ++r) {
        for (int c = 0; c < grid.cols(); ++c) {
            const QString text = grid.textMatrix(r, c);
            auto numeric = numericColumns.find(c);
            if (r > 0 && numeric != numericColumns.end()) {
                const QString t = Utility::trimBlanks(text);
                // A blank in a numeric column leaves the workbook cell unset instead of writing a
                // zero.
                if (t.isEmpty())
                    continue;
                const QRegularExpressionMatch m = numberText.match(t);
                if (m.hasMatch()) {
                    QString digits = t;
                    digits.remove(u',');
                    // The mask decides the decimals; with an empty mask the text does, so
                    // "1,234.50" is stored as 1234.5 and shown with two decimals.
                    const int decimals = numeric->second.isEmpty() ? int(m.captured(4).size())
                                                                   : maskDecimals(numeric->second);
                    xl.setCell(r + 1, c + 1, Value(digits.toDouble()));
                    xl.setNumberFormat(r + 1, c + 1,
                                       decimals > 0 ? QStringLiteral("#,##0.") + QString(decimals, u'0')
                                                    : QStringLiteral("#,##0"));
                    continue;
                }
            }
            // Captions, text columns and numeric cells that do not parse as numbers end here as
            // text. Empty cells are skipped except the top left one, which is written even when
            // empty.
            if (!text.isEmpty() || (r == 0 && c == 0))
                xl.setCell(r + 1, c + 1, Value(text));
        }
    }
    return xl.saveAndQuit(name);
}

}
