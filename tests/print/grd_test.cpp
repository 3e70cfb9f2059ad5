// The grid report helper: column set-up, fill with computed columns and sums, the pages it
// prints and the workbook it writes.
#include "print/GRD.h"
#include "print/PB.h"
#include "print/Workbook.h"

#include "FakeDialogs.h"
#include "PdfText.h"
#include "TempWorkFolder.h"
#include "XlsxReader.h"
#include "common/Global.h"
#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "runtime/Clock.h"
#include "ui/Grid.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using print::GRD;
using print::GridColumn;

// Sets the Gap to 120 for each column built here, so an expected width is the measured Format plus
// 120. Format is read by kind: an "S" column gives a character count such as "13", an "N" column a
// number pattern.
GridColumn column(const QString& caption, const QString& field, const QString& kind,
                  const QString& format, bool total = false)
{
    GridColumn c;
    c.Caption = caption;
    c.Field = field;
    c.Kind = kind;
    c.Format = format;
    c.Gap = 120;
    c.Total = total;
    return c;
}

// An owning screen whose alpha answers from a function and counts its calls.
struct Owner : print::GridOwner {
    // Has to be set before a Fill that reaches an "@" column: calling an empty std::function
    // throws std::bad_function_call.
    std::function<Value(int)> answer;
    // Calls by alpha index. Reading an index that was never asked gives 0, because operator[]
    // creates the entry.
    std::map<int, int> calls;
    Value alpha(int16_t index) override
    {
        // Counted before the answer, so a call whose answer throws is counted too.
        ++calls[index];
        return answer(index);
    }
};

// Gives each test an empty table T in a folder of its own, a stopped clock and a report helper
// wired to a real grid. A test either fills the grid from T through Fill or writes its cells by
// hand, then looks at the grid, the page scripts, the recorded pages or the workbook.
class GrdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A global that column set-up works with, pinned to 1 so that widths come out in plain
        // twips unless a test changes it.
        Global::gScale = Currency(1);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(dir.isValid());
        dao::createDatabase(dir.filePath(QStringLiteral("t.db")),
                            QStringLiteral("CREATE TABLE T (No INTEGER, Code TEXT, Namae TEXT, "
                                           "Suu CURRENCY, Gaku CURRENCY)"));
        db = dao::Workspace::defaultWorkspace().openDatabase(dir.filePath(QStringLiteral("t.db")));
    }
    void TearDown() override
    {
        // Closed while the folder still exists; dir removes it with t.db when the fixture is
        // destroyed.
        db.close();
        // Globals outlive the fixture: the scale of 1.5 set in the width test would otherwise
        // carry over into the next test.
        Global::resetToStartValues();
    }
    // Values bind by position, in the column order of CREATE TABLE. The tests sort by No, so it
    // decides the order of the grid rows.
    void addRow(int no, const Value& code, const Value& name, const Value& suu, const Value& gaku)
    {
        db.execute(QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?, ?)"),
                   {Value(no), code, name, suu, gaku});
    }
    // A grid of n data rows (and a "合計" row) set up as the totals-by-product screen does,
    // filled by hand: the pages read the grid only.
    void handFilled(int n, bool withTotal, const QString& paper)
    {
        // The order of set-up used throughout: Init with the number of columns, one AddColumn for
        // each, then SetupColumns.
        grd.Init(3);
        grd.AddColumn(column(QStringLiteral("コード"), QStringLiteral("Code"), QStringLiteral("S"),
                             QStringLiteral("13")));
        grd.AddColumn(column(QStringLiteral("数量"), QStringLiteral("Suu"), QStringLiteral("N"),
                             QStringLiteral("#,###,###")));
        // A computed column, but no Fill follows this set-up, so alpha is not asked and
        // owner.answer may stay empty.
        grd.AddColumn(column(QStringLiteral("単価"), QStringLiteral("@1"), QStringLiteral("N"),
                             QStringLiteral("#,###,##0.0")));
        grd.SetupColumns();
        // Row 0 holds the captions, hence the extra row: 80 data rows with a total make 82.
        grid.setRows(n + 1 + (withTotal ? 1 : 0));
        for (int r = 1; r <= n; ++r)
            grid.setTextMatrix(r, 0, QStringLiteral("R%1").arg(r));
        // The totals row comes straight after the last data row. The other cells of both kinds of
        // row are left for the test to write.
        if (withTotal)
            grid.setTextMatrix(n + 1, 0, QStringLiteral("合計"));
        // Needed only when pages are made, so a test may change it later without setting up the
        // columns again.
        grd.Paper = paper;
    }

    // Declared before db and so destroyed after it: the folder goes last.
    QTemporaryDir dir;
    dao::Database db;
    FakeDialogs dialogs;
    // This moment shows up in the expected results, as "日付12/05" on the pages and as
    // 20261205143005 in the workbook's name.
    Clock::Scoped clock{QDateTime(QDate(2026, 12, 5), QTime(14, 30, 5))};
    ui::Grid grid;
    Owner owner;
    // Holds the addresses of grid and owner, so it is declared after them: they are built before
    // it and destroyed after it.
    GRD grd{&grid, &owner};
};

// The x of every caption FREE line of a page script.
QList<int> captionXs(const QStringList& script)
{
    // "<FREE>1660,1440,数量" has "1440" as its second field; mid(6) drops the six characters of
    // "<FREE>" and the first field left is 1660. Titles have other y values and fall out.
    QList<int> xs;
    for (const QString& line : script)
        if (line.startsWith(QStringLiteral("<FREE>")) && line.section(u',', 1, 1) == u"1440")
            xs << line.mid(6).section(u',', 0, 0).toInt();
    return xs;
}

// The texts of the first column of the data rows on a page (y 1680, 1980, ...).
QStringList rowTexts(const QStringList& script)
{
    // Column 0 prints at x 240, and the y limit leaves out its caption at 1440. Taking everything
    // from the third field on keeps a text with commas whole: "<FREE>240,1680,R41" gives "R41".
    QStringList rows;
    for (const QString& line : script)
        if (line.startsWith(QStringLiteral("<FREE>240,")) && line.section(u',', 1, 1).toInt() >= 1680)
            rows << line.section(u',', 2);
    return rows;
}

// The scale changes what the grid shows on screen, while the widths kept in Cols and the x
// positions on paper stay the same.
TEST_F(GrdTest, WidthsAreMeasuredAtTenPointsWhateverTheScreenScale)
{
    // Raw values count ten-thousandths, so 15000 is a scale of 1.5.
    for (Currency scale : {Currency(1), Currency::fromRaw(15000)}) {
        SCOPED_TRACE(scale.toString().toStdString());
        // Set ahead of handFilled, so that SetupColumns runs under this scale.
        Global::gScale = scale;
        handFilled(1, false, QStringLiteral("B4y"));
        // "13" characters of 100 twips, "#,###,###" and "#,###,##0.0" 100 a character; + Gap.
        EXPECT_EQ(grd.Cols(0).Width, 1420);
        // Nine characters of pattern: 9 x 100 + 120 = 1020. The next has eleven: 11 x 100 + 120 =
        // 1220.
        EXPECT_EQ(grd.Cols(1).Width, 1020);
        EXPECT_EQ(grd.Cols(2).Width, 1220);
        // At scale 1.5 this is 1830 twips. The slack of 8 allows for rounding to whole pixels,
        // which are 15 twips wide at 96 dpi.
        EXPECT_NEAR(grid.colWidthTwips(2), 1220 * scale.toDouble(), 8);
        EXPECT_NEAR(grid.rowHeightTwips(0), 320 * scale.toDouble(), 8);
        EXPECT_EQ(grid.fontSize(), 10 * scale.toDouble());
        // The mask drops any vertical alignment bits, leaving left for kind "S" and right for kind
        // "N".
        EXPECT_EQ(grid.colAlignment(0) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        EXPECT_EQ(grid.colAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        EXPECT_EQ(grid.textMatrix(0, 2), QStringLiteral("単価"));
        // Each caption starts where the column before it ends: 240, 240 + 1420 = 1660, 1660 + 1020
        // = 2680.
        EXPECT_EQ(captionXs(grd.pageScripts(QStringLiteral("t"), QStringLiteral("s")).first()),
                  (QList<int>{240, 1660, 2680}));
    }
}

TEST_F(GrdTest, FillWritesFieldsComputedColumnsAndTheTotalsRow)
{
    addRow(1, QStringLiteral("A1"), QStringLiteral("りんご"), Value(Currency(1200)), Value(Currency(10)));
    // The null name and quantity show how nulls are written: an empty text cell, a number cell of
    // blanks, and 0 in the sum.
    addRow(2, QStringLiteral("B2"), Value::null(), Value::null(), Value(Currency(20)));
    addRow(3, QStringLiteral("C3"), QStringLiteral("みかん"), Value(Currency(-200)), Value(Currency(30)));
    dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT * FROM T ORDER BY No"));
    rs.moveNext();   // the fill starts from the first row wherever the set stands

    // "@1" answers 1.25 × Gaku on its first call of a row and Gaku on its second: the sum
    // takes the second.
    int second = 0;
    // Reads whatever row rs stands on, so the expected cells come out only if Fill keeps the set
    // on the row it is writing while it asks alpha.
    owner.answer = [&](int index) -> Value {
        if (index == 0)
            return QStringLiteral("名:") + rs[QStringLiteral("Namae")].toText();
        const Currency gaku = rs[QStringLiteral("Gaku")].toCurrency();
        // Raw 12500 is 1.25. For Gaku 10 the cell shows 12.5 and the sum gets 10, so the total is
        // 10 + 20 + 30 = 60, where adding up the cells shown would give 75.
        return (second++ % 2 == 0) ? Value(gaku * Currency::fromRaw(12500)) : Value(gaku);
    };
    grd.Init(6);
    grd.AddColumn(column(QStringLiteral("コード"), QStringLiteral("Code"), QStringLiteral("S"), QStringLiteral("6")));
    grd.AddColumn(column(QStringLiteral("商品名"), QStringLiteral("Namae"), QStringLiteral("S"), QStringLiteral("10")));
    grd.AddColumn(column(QStringLiteral("表示"), QStringLiteral("@0"), QStringLiteral("S"), QStringLiteral("10")));
    grd.AddColumn(column(QStringLiteral("数量"), QStringLiteral("Suu"), QStringLiteral("N"), QStringLiteral("#,###,###"), true));
    grd.AddColumn(column(QStringLiteral("計算"), QStringLiteral("@1"), QStringLiteral("N"), QStringLiteral("#,##0.0"), true));
    // T has no field "Nope": its cells stay empty without an alert, and its sum stays 0, which
    // "###" shows as three blanks.
    grd.AddColumn(column(QStringLiteral("なし"), QStringLiteral("Nope"), QStringLiteral("N"), QStringLiteral("###"), true));
    grd.SetupColumns();
    // Fill works through this pointer, so the record set has to outlive the call.
    grd.DataRs = &rs;
    grd.Fill();

    EXPECT_TRUE(dialogs.alerts().isEmpty());
    // The caption row, three data rows and the "合計" row.
    ASSERT_EQ(grid.rows(), 5);
    // Numbers are padded on the left to the length of their pattern: nine characters for
    // "#,###,###", so 1200 becomes four blanks and "1,200". A null number is nine blanks, not an
    // empty string.
    const QStringList expected[] = {
        {"A1", "りんご", "名:りんご", "    1,200", "   12.5", ""},
        {"B2", "", "名:", "         ", "   25.0", ""},
        {"C3", "みかん", "名:みかん", "     -200", "   37.5", ""},
        {"合計", "", "", "    1,000", "   60.0", "   "},
    };
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(grid.textMatrix(r, c), expected[r - 1][c]) << "row " << r << " col " << c;
    // Column "@0" has no total, so alpha is asked once for each of the three rows and not for the
    // "合計" row.
    EXPECT_EQ(owner.calls[0], 3);
    EXPECT_EQ(owner.calls[1], 6);   // twice a row: the cell and the sum
    // Totals is indexed by grid column: 1200 + 0 for the null - 200 = 1000.
    EXPECT_EQ(grd.Totals(3), Currency(1000));
    EXPECT_EQ(grd.Totals(4), Currency(60));
    EXPECT_EQ(grd.Totals(5), Currency(0));
    EXPECT_EQ(grid.colAlignment(2) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    // A second fill starts its sums from 0 again.
    second = 0;
    grd.Fill();
    // Sums carried over from the first fill would make this 2000.
    EXPECT_EQ(grd.Totals(3), Currency(1000));
    EXPECT_EQ(grid.textMatrix(4, 3), QStringLiteral("    1,000"));
}

// Alpha fails on row 2 of 3, between a field column and another one, so the grid shows exactly how
// far the fill came before the alert.
TEST_F(GrdTest, AnErrorEndsTheFillWithItsNumberKeepingTheRowsSoFar)
{
    for (int i = 1; i <= 3; ++i)
        addRow(i, QStringLiteral("C%1").arg(i), QStringLiteral("n"), Value(Currency(i)), Value(Currency(i)));
    struct Case {
        const char* what;
        // Run inside alpha, so the exception passes through Fill. Nothing is thrown while the
        // table of cases is built.
        std::function<Value()> failure;   // what alpha does on the second row
        QString alert;
    };
    // The first two alerts end in the error's number. The third is a message in words, with no
    // number in it.
    const Case cases[] = {
        {"data layer", [] () -> Value { throw dao::DbError(dao::err::Locked, QStringLiteral("locked")); },
         QStringLiteral("エラー3260")},
        {"division by zero", [] { return Value(Currency(1) / Currency(0)); }, QStringLiteral("エラー11")},
        // No file of a working folder here is found damaged: the damage is still no number.
        {"damaged file",
         [] () -> Value { throw dao::DbError(dao::err::NotADatabase, QStringLiteral("disk image is malformed")); },
         QStringLiteral("データベースが壊れているため、処理を中止しました。\r"
                        "メニューの「データ最適化」で修復してください。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The alerts are compared as a whole list, so those of the case before must go.
        dialogs.clear();
        dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT * FROM T ORDER BY No"));
        // Row 1 gets its 7 and is finished; the failure comes while the set stands on the record
        // with No 2.
        owner.answer = [&](int) -> Value {
            if (rs[QStringLiteral("No")].toLong() == 2)
                return c.failure();
            return Value(7);
        };
        grd.Init(3);
        grd.AddColumn(column(QStringLiteral("コード"), QStringLiteral("Code"), QStringLiteral("S"), QStringLiteral("6")));
        grd.AddColumn(column(QStringLiteral("値"), QStringLiteral("@0"), QStringLiteral("N"), QStringLiteral("###"), true));
        grd.AddColumn(column(QStringLiteral("数量"), QStringLiteral("Suu"), QStringLiteral("N"), QStringLiteral("###"), true));
        grd.SetupColumns();
        // The set lives for one pass of the loop, so the pointer is renewed before each Fill.
        grd.DataRs = &rs;
        grd.Fill();
        EXPECT_EQ(dialogs.alerts(), QStringList{c.alert});
        EXPECT_EQ(grid.rows(), 4);   // the rows were made; no "合計" row
        EXPECT_EQ(grid.textMatrix(1, 1), QStringLiteral("  7"));
        EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("  1"));
        // Columns are written left to right: "C2" was in place before "@0" failed, and row 3 was
        // not reached.
        EXPECT_EQ(grid.textMatrix(2, 0), QStringLiteral("C2"));
        EXPECT_EQ(grid.textMatrix(2, 1), QString());
        EXPECT_EQ(grid.textMatrix(3, 0), QString());
    }

    // An empty set cannot move to its last record: 3021, the grid as it was.
    dialogs.clear();
    // No goes up to 3, so nothing matches. The columns of the last case are still set up, and the
    // 4 rows checked below are its rows.
    dao::Recordset empty = db.openRecordset(QStringLiteral("SELECT * FROM T WHERE No > 9"));
    grd.DataRs = &empty;
    grd.Fill();
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("エラー3021")});
    EXPECT_EQ(grid.rows(), 4);
}

// A column with SumOp shows the owner's answer in the totals row, while Totals keeps the real sum.
TEST_F(GrdTest, SumOpReplacesTheSumAndIsAnErrorWithoutTheCallback)
{
    addRow(1, QStringLiteral("A"), QStringLiteral("n"), Value(Currency(5)), Value(Currency(5)));
    // No "@" column is used here, so the inherited answer can stay empty.
    struct WithSumOp : Owner {
        // Depends on the column, so the "1,000" below also shows that the question was asked for
        // column 1.
        Value SumOP(int col) override { return Value(col * 1000); }
    } withSumOp;
    // Repeats the whole set-up for another owner. The record set is local to the call, which is
    // why DataRs is assigned anew each time.
    auto fillWith = [&](print::GridOwner* o) {
        dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT * FROM T"));
        // Takes the place of the owner given to the constructor.
        grd.OwnerForm = o;
        grd.Init(2);
        grd.AddColumn(column(QStringLiteral("コード"), QStringLiteral("Code"), QStringLiteral("S"), QStringLiteral("6")));
        GridColumn c = column(QStringLiteral("数量"), QStringLiteral("Suu"), QStringLiteral("N"), QStringLiteral("#,###"), true);
        // Set before AddColumn, as column() has no parameter for it.
        c.SumOp = true;
        grd.AddColumn(c);
        grd.SetupColumns();
        grd.DataRs = &rs;
        grd.Fill();
    };
    fillWith(&withSumOp);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    // With one data row the totals row is row 2. "1,000" fills the five characters of "#,###", so
    // there is no padding.
    EXPECT_EQ(grid.textMatrix(2, 1), QStringLiteral("1,000"));
    EXPECT_EQ(grd.Totals(1), Currency(5));

    fillWith(&owner);   // no SumOP on this screen
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("エラー438")});
    EXPECT_EQ(grid.textMatrix(2, 1), QStringLiteral("    5"));   // the sum, written before
}

// Checks where pages break, that the rows run on from page to page without a gap, and that
// captions are repeated on each page.
TEST_F(GrdTest, PagesFollowThePaperRowsPerPage)
{
    struct Case {
        const char* what;
        QString paper;
        int rows;
        bool total;
        // Lines expected on each page, with the "合計" row counted as one.
        QList<int> perPage;
    };
    // The cases show 40 lines a page on "15", 35 on "B4y" and 27 on "B5y". The total takes a line
    // like a data row: 35 rows fill a B4y page, and "合計" then goes alone onto a second. A paper
    // outside the table does not break at all, so 100 rows and the total share one page.
    const Case cases[] = {
        {"80 rows and 合計 on 15", QStringLiteral("15"), 80, true, {40, 40, 1}},
        {"35 rows on B4y", QStringLiteral("B4y"), 35, false, {35}},
        {"35 rows and 合計 on B4y", QStringLiteral("B4y"), 35, true, {35, 1}},
        {"27 rows on B5y", QStringLiteral("B5y"), 28, false, {27, 1}},
        {"unknown paper", QStringLiteral("A3"), 100, true, {101}},
        {"captions only", QStringLiteral("15"), 0, false, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handFilled(c.rows, c.total, c.paper);
        const QList<QStringList> pages = grd.pageScripts(QStringLiteral("商品別売上集計"), QStringLiteral("期間"));
        // Fatal on a mismatch, because perPage is indexed by page below.
        ASSERT_EQ(pages.size(), c.perPage.size());
        // The data row that should head the current page. For 80 rows with a total it runs 1, 41,
        // 81.
        int first = 1;
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList rows = rowTexts(pages[p]);
            EXPECT_EQ(rows.size(), c.perPage[p]) << "page " << p + 1;
            // Skips a page without rows and one that holds nothing but "合計", where first is
            // already past the last data row (81 against 80).
            if (!rows.isEmpty() && first <= c.rows) {
                EXPECT_EQ(rows.first(), QStringLiteral("R%1").arg(first));
            }
            first += int(rows.size());
            EXPECT_EQ(captionXs(pages[p]).size(), 3);
        }
        if (c.total) {
            EXPECT_EQ(rowTexts(pages.last()).last(), QStringLiteral("合計"));
        }
    }
}

TEST_F(GrdTest, PageHeaderAndPaperSize)
{
    // One row more than a page of "15" holds, so page 2 is short enough to compare line by line.
    handFilled(41, false, QStringLiteral("15"));
    const QList<QStringList> pages = grd.pageScripts(QStringLiteral("商品別売上集計"), QStringLiteral("期間"));
    ASSERT_EQ(pages.size(), 2);
    // The order counts: a "<SIZE>" applies to the texts after it, so the title is 18 and the page
    // number 12. Titles have a blank after "<FREE>", captions and cells do not. The two empty
    // cells are still written, since handFilled puts text in column 0 alone.
    const QStringList head{
        "<XOFFSET>720", "<FONT>ＭＳ ゴシック", "<SIZE>10",
        "<FREE>240,1440,コード", "<FREE>1660,1440,数量", "<FREE>2680,1440,単価",
        "<SIZE>18", "<FREE> 7200,120,商品別売上集計", "<SIZE>12", "<FREE> 2400,720,期間",
        "<FREE> 13000,240,日付12/05", "<FREE> 13000,480,ページ 2", "<SIZE>10", "<GRDBKGRD>",
        "<FREE>240,1680,R41", "<FREE>1660,1680,", "<FREE>2680,1680,", "<AREA>16800,14640"};
    EXPECT_EQ(pages[1], head);
    // After two pages the counter stands at the next number.
    EXPECT_EQ(grd.PageNo, 3);

    // An unknown paper: titles, date and page number at 0 (720 with the offset), no size.
    grd.Paper = QStringLiteral("X");
    // The counter starts again with each call: it stood at 3, yet this page is "ページ 1".
    const QStringList one = grd.pageScripts(QStringLiteral("T"), QStringLiteral("S")).first();
    EXPECT_TRUE(one.contains(QStringLiteral("<FREE> 0,120,T")));
    EXPECT_TRUE(one.contains(QStringLiteral("<FREE> 0,480,ページ 1")));
    EXPECT_FALSE(one.last().startsWith(QStringLiteral("<AREA>")));
}

TEST_F(GrdTest, ToExcelWritesCaptionsNumbersAndTheTotalsRow)
{
    TempWorkFolder cwd(2024, TempWorkFolder::Layout::Empty);
    // Accepts any path and opens nothing, so the export runs without starting another program.
    excel::ScopedOpener opener([](const QString&) { return true; });
    handFilled(2, true, QStringLiteral("15"));
    // Padded text, in the form Fill leaves in number cells; the export has to turn it back into
    // numbers.
    grid.setTextMatrix(1, 1, QStringLiteral("    1,200"));
    grid.setTextMatrix(1, 2, QStringLiteral("   -12.5"));
    grid.setTextMatrix(2, 1, QStringLiteral("         "));   // 0 in "#,###,###"
    grid.setTextMatrix(2, 2, QStringLiteral("    3.0"));
    grid.setTextMatrix(3, 1, QStringLiteral("    1,200"));
    const std::optional<QString> path = grd.ToExcel(QStringLiteral("商品別売上集計"));
    ASSERT_TRUE(path);
    // The title followed by the stopped clock as year, month, day, hour, minute and second.
    EXPECT_TRUE(path->endsWith(QStringLiteral("商品別売上集計20261205143005.xlsx")));

    XlsxReader x(*path);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    // Captions, two data rows and the total. The sheet counts from 1 and the grid from 0, so grid
    // cell (1, 1) is sheet cell (2, 2).
    EXPECT_EQ(x.rowCount(), 4);
    EXPECT_EQ(x.text(1, 1), QStringLiteral("コード"));
    EXPECT_EQ(x.text(1, 3), QStringLiteral("単価"));
    EXPECT_TRUE(x.isText(2, 1));
    EXPECT_EQ(x.text(2, 1), QStringLiteral("R1"));
    EXPECT_TRUE(x.isNumber(2, 2));
    EXPECT_EQ(x.number(2, 2), 1200.0);
    // The sheet's format has the decimals of the column but not its pattern: "#,###,###" gives
    // "#,##0" and "#,###,##0.0" gives "#,##0.0".
    EXPECT_EQ(x.numberFormat(2, 2), QStringLiteral("#,##0"));
    EXPECT_EQ(x.number(2, 3), -12.5);
    EXPECT_EQ(x.numberFormat(2, 3), QStringLiteral("#,##0.0"));
    // A cell of blanks becomes an empty sheet cell, neither the number 0 nor a text.
    EXPECT_EQ(x.kind(3, 2), XlsxReader::Kind::None);
    EXPECT_EQ(x.number(3, 3), 3.0);
    EXPECT_EQ(x.text(4, 1), QStringLiteral("合計"));
    EXPECT_EQ(x.number(4, 2), 1200.0);

    // Any grid, its numeric columns named by the caller: decimals as the text shows them;
    // text that is no number stays text. A grid of captions only is one sheet row.
    ui::Grid other;
    other.setCols(2);
    other.setRows(2);
    other.setTextMatrix(0, 0, QStringLiteral("日"));
    // The blanks around it are ignored, and two decimals in the text give two in the sheet format.
    other.setTextMatrix(1, 0, QStringLiteral(" 2.50 "));
    // Its commas do not separate groups of three digits, so it is not taken as a number.
    other.setTextMatrix(1, 1, QStringLiteral("1,2,3"));
    // Both columns are named as numeric, yet the text of each cell still decides: the first
    // becomes 2.5, the second stays text.
    const std::optional<QString> second = GRD::ToExcel(other, QStringLiteral("控え"), {{0, QString()}, {1, QString()}});
    ASSERT_TRUE(second);
    XlsxReader y(*second);
    EXPECT_EQ(y.number(2, 1), 2.5);
    EXPECT_EQ(y.numberFormat(2, 1), QStringLiteral("#,##0.00"));
    EXPECT_TRUE(y.isText(2, 2));

    other.setRows(1);
    const std::optional<QString> third = GRD::ToExcel(other, QStringLiteral("控え"));
    ASSERT_TRUE(third);
    XlsxReader z(*third);
    EXPECT_EQ(z.rowCount(), 1);
    EXPECT_EQ(z.text(1, 1), QStringLiteral("日"));
}


TEST_F(GrdTest, EachPageIsAJobOfItsOwnInOneSession)
{
    // In place before Print is called, to catch its pages as lists of texts with position and
    // size.
    print::Recorder rec;
    handFilled(80, true, QStringLiteral("15"));
    grd.Print(QStringLiteral("商品別売上集計"), QStringLiteral("期間"), 0);
    ASSERT_EQ(rec.pages().size(), 3u);
    EXPECT_EQ(rec.sessions(), 1);
    const int rowsOnPage[] = {40, 40, 1};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p + 1);
        const print::Page& page = rec.pages()[size_t(p)];
        // One run for each page, numbered from 0, within the single session checked above.
        EXPECT_EQ(page.run, p);
        EXPECT_EQ(page.width, 16800);
        EXPECT_EQ(page.height, 14640);
        // find gives a null pointer when the text is not on the page, hence the fatal check before
        // it is used.
        const print::TextOp* no = page.find(QStringLiteral("ページ %1").arg(p + 1));
        ASSERT_TRUE(no);
        EXPECT_EQ(no->x, 13720);   // 13000 + the offset 720
        EXPECT_EQ(no->y, 480);
        EXPECT_EQ(no->points, 12);
        const print::TextOp* title = page.find(QStringLiteral("商品別売上集計"));
        ASSERT_TRUE(title);
        // 7200 + the offset 720.
        EXPECT_EQ(title->x, 7920);
        EXPECT_EQ(title->points, 18);
        ASSERT_TRUE(page.find(QStringLiteral("日付12/05")));
        const print::TextOp* caption = page.find(QStringLiteral("数量"));
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->x, 720 + 1660);
        EXPECT_EQ(caption->y, 1440);
        // Counts the cells of column 0, which print at 240 + 720 = 960. Rows are 300 apart, so the
        // 40th is at 1680 + 39 x 300 = 13380, within the height of 14640.
        int rows = 0;
        for (const print::TextOp& t : page.texts)
            if (t.x == 960 && t.y >= 1680) {
                EXPECT_EQ(t.y, 1680 + 300 * rows);
                ++rows;
            }
        EXPECT_EQ(rows, rowsOnPage[p]);
    }
    EXPECT_TRUE(rec.pages()[2].find(QStringLiteral("合計")));

    // A paper outside the table: one page, headings at the offset, no page size.
    rec.clear();
    // More rows than a page of "15" holds, and still one page.
    handFilled(50, false, QStringLiteral("X"));
    grd.Print(QStringLiteral("T"), QStringLiteral("S"));
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_EQ(rec.pages()[0].width, 0);
    EXPECT_EQ(rec.pages()[0].find(QStringLiteral("ページ 1"))->x, 720);
    EXPECT_EQ(rec.pages()[0].find(QStringLiteral("T"))->x, 720);

    // Captions only: one page of header and captions.
    rec.clear();
    // With no rows at all a page is still printed; the loop below checks that nothing stands at or
    // under the first row's y of 1680.
    handFilled(0, false, QStringLiteral("15"));
    grd.Print(QStringLiteral("T"), QStringLiteral("S"));
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_TRUE(rec.pages()[0].find(QStringLiteral("単価")));
    for (const print::TextOp& t : rec.pages()[0].texts)
        EXPECT_LT(t.y, 1680) << qPrintable(t.text);
}

// The totals-by-product report end to end: 41 rows filled from the data, printed to a PDF
// on paper "15" and exported; everything below computed by hand.
TEST_F(GrdTest, GoldenPdfAndWorkbookOfAFilledGrid)
{
    TempWorkFolder cwd(2024, TempWorkFolder::Layout::Empty);
    const QString pdf = cwd.filePath(QStringLiteral("grid.pdf"));
    // The factory is shared by the whole program, so the previous one is kept and put back after
    // printing. The lambda holds pdf by reference, which therefore has to live until then.
    const print::TargetFactory previous =
        print::setTargetFactory([&](const QString&, bool) { return print::pdfSurface(pdf); });
    excel::ScopedOpener opener([](const QString&) { return true; });

    // Amount is 1500 times quantity, so the unit price is 1,500.0 on each row. The codes are
    // padded to three digits: H001 to H041.
    for (int i = 1; i <= 41; ++i)
        addRow(i, QStringLiteral("H%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("商品%1").arg(i),
               Value(Currency(i)), Value(Currency(i * 1500)));
    dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT * FROM T ORDER BY No"));
    // Both answers come from the row the set stands on. Quantities start at 1, so the division
    // never meets a 0.
    owner.answer = [&](int index) -> Value {
        if (index == 0)
            return rs[QStringLiteral("Code")];
        return Value(rs[QStringLiteral("Gaku")].toCurrency() / rs[QStringLiteral("Suu")].toCurrency());
    };
    grd.Init(5);
    grd.AddColumn(column(QStringLiteral("コード"), QStringLiteral("@0"), QStringLiteral("S"), QStringLiteral("13")));
    grd.AddColumn(column(QStringLiteral("商品名"), QStringLiteral("Namae"), QStringLiteral("S"), QStringLiteral("20")));
    grd.AddColumn(column(QStringLiteral("数量"), QStringLiteral("Suu"), QStringLiteral("N"), QStringLiteral("#,###,###"), true));
    // Not marked as a total: its cell in the "合計" row stays blank, in print and in the workbook.
    grd.AddColumn(column(QStringLiteral("単価"), QStringLiteral("@1"), QStringLiteral("N"), QStringLiteral("#,###,##0.0")));
    grd.AddColumn(column(QStringLiteral("金額"), QStringLiteral("Gaku"), QStringLiteral("N"), QStringLiteral("#,###,###"), true));
    grd.SetupColumns();
    grd.DataRs = &rs;
    grd.Fill();
    grd.Paper = QStringLiteral("15");
    grd.Print(QStringLiteral("商品別売上集計"), QStringLiteral("2024/04/01 - 2024/04/30"), 0);
    print::setTargetFactory(previous);

    // 41 rows and the total are 42 lines, at 40 a page.
    EXPECT_EQ(pdftext::pageCount(pdf), 2);
    // Twips to points, 20 to 1: 840 by 732.
    EXPECT_NEAR(pdftext::pageSize(pdf, 2).width(), 16800 / 20.0, 1);
    EXPECT_NEAR(pdftext::pageSize(pdf, 2).height(), 14640 / 20.0, 1);
    const auto pages = pdftext::pages(pdf);
    ASSERT_EQ(pages.size(), 2u);
    const struct {
        int first, last;
        QString page;
    } expected[] = {{1, 40, QStringLiteral("ページ 1")}, {41, 41, QStringLiteral("ページ 2")}};
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p + 1);
        const QStringList& lines = pages[size_t(p)];
        EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("商品別売上集計")));
        EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("2024/04/01 - 2024/04/30"))) << lines.mid(0, 6).join(u'\n').toStdString();
        EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("日付12/05")));
        EXPECT_TRUE(pdftext::contains(lines, expected[p].page));
        // The captions come back from the PDF as one line joined by blanks, and the rows are the
        // lines after it.
        const qsizetype caption = lines.indexOf(QStringLiteral("コード 商品名 数量 単価 金額"));
        ASSERT_GE(caption, 0) << lines.join(u'\n').toStdString();
        QStringList want;
        // %2 is used twice, for the product name and the quantity, which are both i. Row 41 reads
        // "H041 商品41 41 1,500.0 61,500".
        for (int i = expected[p].first; i <= expected[p].last; ++i)
            want << QStringLiteral("H%1 商品%2 %2 1,500.0 %3")
                        .arg(i, 3, 10, QChar(u'0'))
                        .arg(i)
                        .arg(QLocale(QLocale::English).toString(i * 1500));
        // The total follows the last row, so it is expected on page 2 alone. 861 x 1500 =
        // 1,291,500; the blank cells leave no trace in the line.
        if (p == 1)
            want << QStringLiteral("合計 861 1,291,500");   // 1 + ... + 41 = 861
        // Compares to the end of the page, so a stray line below the rows fails as well.
        EXPECT_EQ(lines.mid(caption + 1), want);
    }

    const std::optional<QString> book = grd.ToExcel(QStringLiteral("商品別売上集計"));
    ASSERT_TRUE(book);
    XlsxReader x(*book);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    // Captions, 41 rows and the total. Data row i is on sheet row i + 1, so sheet row 42 holds row
    // 41 and 43 the total.
    EXPECT_EQ(x.rowCount(), 43);
    EXPECT_EQ(x.colCount(), 5);
    const QStringList captions{"コード", "商品名", "数量", "単価", "金額"};
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(x.text(1, c), captions[c - 1]);
    EXPECT_EQ(x.text(2, 1), QStringLiteral("H001"));
    EXPECT_TRUE(x.isNumber(42, 3));
    EXPECT_EQ(x.number(42, 3), 41.0);
    EXPECT_EQ(x.number(42, 4), 1500.0);
    EXPECT_EQ(x.numberFormat(42, 4), QStringLiteral("#,##0.0"));
    EXPECT_EQ(x.number(42, 5), 61500.0);
    EXPECT_EQ(x.text(43, 1), QStringLiteral("合計"));
    EXPECT_EQ(x.number(43, 3), 861.0);
    EXPECT_EQ(x.number(43, 5), 1291500.0);
    EXPECT_EQ(x.kind(43, 4), XlsxReader::Kind::None);
}

}
