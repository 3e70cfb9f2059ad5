// Columns, data rows and totals on the recording surface (12 pt: a character is 120 wide,
// a line 240 high).
#include "PrintFixture.h"

#include "dao/Database.h"
#include "dao/Recordset.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sqlite3.h>

using print::PrintError;

namespace {

// Tests that want another row count replace the last entry, so <DTCNT> has to stay at the end.
// With <LOCATE>0,720 the captions stand at y 720 and the first data row follows below their rule.
const QStringList kScript = {"<AREA>20640,16080", "<FONT>ＭＳ 明朝", "<SIZE>12", "<LOCATE>0,720",
                             "<DTPOS>", "<ZOUBUN>240", "<DTCNT>50"};

// The texts of the "No" column (plain numbers) on each page.
std::vector<int> rowsPerPage(const std::vector<print::Page>& pages)
{
    // Amounts and totals are padded with blanks to the width of their mask, "        100" for
    // instance, so the anchors leave them out and one match is one data row.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    std::vector<int> out;
    for (const print::Page& p : pages) {
        int n = 0;
        for (const print::TextOp& t : p.texts)
            n += digits.match(t.text).hasMatch() ? 1 : 0;
        out.push_back(n);
    }
    return out;
}

// Finds the label and steps on by skip texts in printing order; 1 gives the text printed right
// after it. The result is null when the label is absent or too few texts follow. It points into
// the page, so it must not be used once the recorder is cleared.
const print::TextOp* textAfter(const print::Page& page, const QString& label, int skip)
{
    for (size_t i = 0; i < page.texts.size(); ++i)
        if (page.texts[i].text == label && i + skip < page.texts.size())
            return &page.texts[i + skip];
    return nullptr;
}

}

class ColumnsTest : public PrintFixture {
protected:
    // Column 0 is five characters or 600 wide, column 1 eleven or 1320 wide; the tests ask for the
    // totals by these indexes. The gap of 120 does not move the amount column itself, which still
    // starts at 600.
    void addNoAndAmount(bool total = true)
    {
        pb().AddColumn(col("No", "No", "S", "5"));
        pb().AddColumn(col("金額", "Gaku", "N", "###,###,##0", total, 120));
    }
};

// 123456 has six digits, so it fits ###,###,##0 but turns to stars in #####. 1234567890 needs
// thirteen characters with its commas and overflows the eleven of the amount mask. Stars concern
// the printed text alone: the total still takes the real value.
TEST_F(ColumnsTest, ValuesTotalsAndStars)
{
    print::MemoryRows rows({"No", "Gaku"});
    rows.addRow({Value(1), Value(Currency(123456))});
    rows.addRow({Value(2), Value::null()});
    rows.addRow({Value(3), Value(Currency(1234567890))});
    ScriptedCaller caller;
    // "@7" makes the engine call alpha(7) instead of reading a field. 1234.5 prints as 1,235 and
    // is added as 1235, so three rows give 3705 and not 3703.5.
    caller.onAlpha = [](int16_t i) { return i == 7 ? Value(1234.5) : Value(); };
    pb().setDataRs(rows);
    pb().CallerForm = &caller;
    addNoAndAmount();
    pb().AddColumn(col("計算", "@7", "N", "#,###,##0", true, 120));
    pb().AddColumn(col("小", "GAKU", "N", "#####"));
    const auto& pages = run(kScript);

    ASSERT_EQ(pages.size(), 1u);
    const QStringList texts = pages[0].textList();
    // Caption row, then each row: No, amount, computed, small mask.
    const QStringList expected = {
        "No", "金額", "計算", "小",
        "1", "    123,456", "    1,235", "*****",
        "2", "          0", "    1,235", "     ",   // Null: the mask's form of 0
        "3", "***********", "    1,235", "*****",
        "頁計：", "***********", "    3,705",
        "累計：", "***********", "    3,705",
    };
    EXPECT_EQ(texts, expected);
    // Totals add the full values: the field exactly, the computed one as its mask rounds it.
    EXPECT_EQ(pb().GetCumTotal(1), Currency(1234691346));
    EXPECT_EQ(pb().GetCumTotal(2), Currency(3705));
    // The page total was cleared when the page ended, while the running total can still be read
    // after the run.
    EXPECT_EQ(pb().GetPageTotal(1), Currency(0));
    // One call for each row; the total lines ask the caller for nothing more.
    EXPECT_EQ(caller.alphaCalls, 3);
    EXPECT_TRUE(pb().EndOfData);
}

// The height adds up from the top: captions at 720, plus 240 and the rule's 100, give 1060 for row
// 1 and 1300 for row 2. The free line below is 1540, another rule brings the totals to 1640 and
// 1880, and the closing rule lies at 1880 + 240 = 2120.
TEST_F(ColumnsTest, CaptionAndTotalPlacement)
{
    auto rows = amounts(2);
    pb().setDataRs(*rows);
    addNoAndAmount();
    const auto& pages = run(kScript);
    const print::Page& p = pages[0];
    // "No" is 600 wide; the amount column starts at 600 and is 1320 wide, captions of
    // numbers end at its right edge.
    EXPECT_EQ(p.find("No")->x, 0);
    EXPECT_EQ(p.find("No")->y, 720);
    // The two characters take four CP932 bytes, 4 x 120 = 480, so the caption starts at 1440 and
    // ends at 1920.
    EXPECT_EQ(p.find("金額")->x, 600 + 1320 - 480);
    // Caption row 240, rule 100: rows from 1060, 240 apart.
    EXPECT_EQ(p.find("1")->y, 1060);
    EXPECT_EQ(p.find("2")->y, 1300);
    // The blanks of the mask are part of the text, so it starts at the column's left edge while
    // the digits end at the right one.
    EXPECT_EQ(p.find("        200")->x, 600);
    // Rule, "頁計：" and the page total at the column's start, then "累計：" a line lower.
    const print::TextOp* page = p.find("頁計：");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->x, 0);
    EXPECT_EQ(page->y, 1540 + 100);
    const print::TextOp* pageSum = textAfter(p, "頁計：", 1);
    EXPECT_EQ(pageSum->text, "        300");
    EXPECT_EQ(pageSum->x, 600);
    EXPECT_EQ(pageSum->y, 1640);
    EXPECT_EQ(p.find("累計：")->y, 1880);
    ASSERT_EQ(p.lines.size(), 3u);   // under the captions, above and below the totals
    EXPECT_EQ(p.lines[2].y1, 2120);
}

// The second case fills its last page exactly, and no page of bare captions may follow it. With a
// count of 0 a page still takes one row before it ends.
TEST_F(ColumnsTest, RowsSplitIntoPages)
{
    struct Case {
        int rows;
        QString dtcnt;
        std::vector<int> perPage;
    };
    const Case cases[] = {
        {120, "<DTCNT>50", {50, 50, 20}},
        {100, "<DTCNT>50", {50, 50}},
        {3, "<DTCNT>0", {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        rec->clear();
        // Init drops the columns of the case before; without it the second case would print four.
        // The row count survives Init, so each script sets its own.
        pb().Init();
        auto rows = amounts(c.rows);
        pb().setDataRs(*rows);
        addNoAndAmount();
        QStringList script = kScript;
        script.back() = c.dtcnt;
        const auto& pages = run(script);
        EXPECT_EQ(rowsPerPage(pages), c.perPage);
        ASSERT_EQ(pages.size(), c.perPage.size());
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(pages[i].find("頁計："));
        EXPECT_TRUE(pb().EndOfData);
        // The number has already moved on when the run ends: 120 rows take three pages and leave
        // it at 4.
        EXPECT_EQ(pb().pageNumber(), int(c.perPage.size()) + 1);
    }
}

// With NoPageTotal the engine prints no total lines and calls NoTotalAction at the end of each
// page instead. The callback copies what the engine holds at that moment, because the state of
// page 1 is gone after the run. EndOfData must already be true at the second call, although row
// 100 also fills its page.
TEST_F(ColumnsTest, NoPageTotalHandsThePageEndToTheCaller)
{
    auto rows = amounts(100);
    ScriptedCaller caller;
    struct End {
        bool endOfData;
        Currency page, cum;
        int16_t y;
    };
    std::vector<End> ends;
    caller.onNoTotal = [&] {
        ends.push_back({pb().EndOfData, pb().GetPageTotal(1), pb().GetCumTotal(1), pb().currentY()});
        // The caller may print from inside the callback; the text lands on the page that is
        // ending.
        pb().PrintText("foot");
    };
    pb().setDataRs(*rows);
    pb().CallerForm = &caller;
    pb().Opt.NoPageTotal = true;
    // The rule's 100 twips go with the rule, so fifty rows end at 720 + 240 + 12000 = 12960.
    pb().Opt.NoHeadLine = true;
    addNoAndAmount();
    const auto& pages = run(kScript);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_FALSE(ends[0].endOfData);
    EXPECT_TRUE(ends[1].endOfData);
    // Page totals are not cleared: page 2's is the sum of pages 1 and 2.
    EXPECT_EQ(ends[0].page, Currency(50 * 51 / 2 * 100));
    // Amounts are 100 times the row number: 127,500 for rows 1 to 50 and 505,000 for all hundred.
    EXPECT_EQ(ends[1].page, Currency(100 * 101 / 2 * 100));
    EXPECT_EQ(ends[1].cum, ends[1].page);
    // Below the last row; no rule under the captions.
    EXPECT_EQ(ends[0].y, 720 + 240 + 50 * 240);
    EXPECT_FALSE(pages[0].find("頁計："));
    EXPECT_TRUE(pages[0].lines.empty());
    EXPECT_TRUE(pages[1].find("foot"));
}

// An empty set still gives captions and zero totals. EndOfData stays false even on this single
// page, so a callback that waits for it before printing a closing line would print none.
TEST_F(ColumnsTest, EmptySetPrintsOnePage)
{
    print::MemoryRows none({"No", "Gaku"});
    pb().setDataRs(none);
    addNoAndAmount();
    const auto& pages = run(kScript);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].textList(),
              (QStringList{"No", "金額", "頁計：", "          0", "累計：", "          0"}));
    EXPECT_FALSE(pb().EndOfData);

    rec->clear();
    pb().Init();
    ScriptedCaller caller;
    std::vector<bool> ends;
    caller.onNoTotal = [&] { ends.push_back(pb().EndOfData); };
    pb().setDataRs(none);
    pb().CallerForm = &caller;
    pb().Opt.NoPageTotal = true;
    addNoAndAmount();
    run(kScript);
    EXPECT_EQ(ends, std::vector<bool>{false});
}

// The positioned and the cell column count their rows from the data origin at y 2400, while the
// flowing column starts 340 lower. Row 4 therefore stands at 3120 for one and 3460 for the other
// on the same page.
TEST_F(ColumnsTest, PositionedAndCellColumns)
{
    auto rows = amounts(4);
    pb().setDataRs(*rows);
    pb().AddColumn(col("No", "No", "S", "5"));
    print::PrintColumn placed = col("位置", "Gaku", "N", "#####");
    placed.X = 5232;
    pb().AddColumn(placed);
    print::PrintColumn cells = col("桁", "Gaku", "P", "#####", true);
    cells.Pitch = 30;
    pb().AddColumn(cells);
    const auto& pages = run({"<AREA>20640,16080", "<SIZE>12", "<LOCATE>0,2400", "<DTPOS>",
                             "<ZOUBUN>240", "<DTCNT>10"});
    const print::Page& p = pages[0];
    // The fourth row (index 3): the positioned column from the data origin, the flowing one
    // below the caption row and its rule.
    EXPECT_EQ(p.find("  400")->x, 5232);
    EXPECT_EQ(p.find("  400")->y, 3120);
    // The cell column prints a lone "4" as well, at y 3120; the one meant here belongs to the
    // first column and is printed earlier in the row.
    EXPECT_EQ(p.find("4")->y, 2400 + 340 + 3 * 240);
    // A cell column follows the positioned one's slot: x0 = 600 + 600 (both 5 wide); its
    // characters stand 150 apart (a blank 120 + pitch 30), on the origin's rows.
    const print::TextOp* first = textAfter(p, "  100", 1);
    ASSERT_TRUE(first);
    // These are the cells of 100 in the mask #####: two blanks, then 1, 0 and 0. Blanks are
    // printed too, so the 1 is the third text, at 1200 + 2 x 150 = 1500.
    std::vector<std::pair<double, double>> at;
    for (int k = 0; k < 5; ++k)
        at.emplace_back((first + k)->x, (first + k)->y);
    const std::vector<std::pair<double, double>> want = {
        {1200, 2400}, {1350, 2400}, {1500, 2400}, {1650, 2400}, {1800, 2400}};
    EXPECT_EQ(at, want);
    EXPECT_EQ((first + 2)->text, "1");
    // On the total lines the cell column is one text in its flowing place.
    const print::TextOp* sum = textAfter(p, "頁計：", 1);
    EXPECT_EQ(sum->text, " 1000");
    EXPECT_EQ(sum->x, 1200);
}

// Slots run from 0 to 20 and the totalled column sits in the last, so a loop that stopped one
// early would lose its sum. The refused 22nd column must leave the other 21 usable, since the run
// goes on after the error.
TEST_F(ColumnsTest, AllTwentyOneSlotsTakePartInTotals)
{
    auto rows = amounts(2);
    pb().setDataRs(*rows);
    for (int i = 0; i < 20; ++i)
        pb().AddColumn(col("", "No", "S", "1"));
    pb().AddColumn(col("", "Gaku", "N", "####", true));
    try {
        pb().AddColumn(col("", "Gaku", "N", "####"));
        ADD_FAILURE() << "a 22nd column was taken";
    } catch (const PrintError& e) {
        EXPECT_EQ(e.number(), print::err::Subscript);
    }
    const auto& pages = run(kScript);
    const print::TextOp* sum = textAfter(pages[0], "頁計：", 1);
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->text, " 300");
    EXPECT_EQ(sum->x, 20 * 120);
    EXPECT_EQ(pb().GetCumTotal(20), Currency(300));
    EXPECT_THROW(pb().GetCumTotal(21), PrintError);
    pb().SetCumTotal(20, Value(5));
    EXPECT_EQ(pb().GetCumTotal(20), Currency(5));
    // Init takes back the total just set and the columns alike, so a report has to add its columns
    // after it.
    pb().Init();
    EXPECT_EQ(pb().GetCumTotal(20), Currency(0));
    EXPECT_EQ(pb().columnCount(), 0);
}

// A value that cannot be had ends the run with no page recorded, not even the captions. A caller
// without onAlpha falls through to the default of print::Caller, which reports a missing member;
// with no caller the error is a missing object.
TEST_F(ColumnsTest, MissingFieldOrCallbackStopsTheRun)
{
    struct Case {
        const char* name;
        QString field;
        bool withCaller;
        int number;
    };
    const Case cases[] = {
        {"unknown field", "Nothing", true, 3265},
        {"caller without alpha", "@1", true, print::err::NoMember},
        {"no caller", "@1", false, print::err::NoObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec->clear();
        pb().Init();
        auto rows = amounts(3);
        ScriptedCaller caller;
        pb().setDataRs(*rows);
        pb().CallerForm = c.withCaller ? &caller : nullptr;
        pb().AddColumn(col("x", c.field, "N", "###"));
        try {
            run(kScript);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_TRUE(print::runErrorText(e).startsWith("エラー：" + QString::number(c.number)))
                << print::runErrorText(e).toStdString();
        }
        EXPECT_TRUE(rec->pages().empty());
    }
    // The print handler's report of it.
    try {
        throw PrintError(print::err::Overflow, "オーバーフローしました。");
    } catch (const std::exception& e) {
        // The alert joins the number and the description without a separator.
        print::showRunError(e);
    }
    EXPECT_EQ(dialogs.alerts(), QStringList{"エラー：6オーバーフローしました。"});
}

TEST_F(ColumnsTest, RecordsetFieldsByNameWithoutCase)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("rows.db");
    {
        // The tables are made over a plain SQLite connection, which is closed before the database
        // layer opens the same file.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_exec(raw,
                     "CREATE TABLE Tor (Code INTEGER, Namae TEXT);"
                     "CREATE TABLE Dur (TorCode INTEGER, Gaku CURRENCY, Namae TEXT);"
                     "INSERT INTO Tor VALUES (1, 'A商店');"
                     "INSERT INTO Dur VALUES (1, 15000000, '品');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file);
    {
        dao::Recordset rs = db.openRecordset(
            "SELECT Tor.Namae, Dur.Namae, Dur.Gaku FROM Tor INNER JOIN Dur ON Tor.Code = Dur.TorCode");
        pb().setDataRs(rs);
        pb().AddColumn(col("得意先", "tor.namae", "S", "10"));
        pb().AddColumn(col("品名", "Dur.Namae", "S", "10"));
        pb().AddColumn(col("金額", "gaku", "N", "#,##0", true));
        const auto& pages = run(kScript);
        ASSERT_EQ(pages.size(), 1u);
        // The first three texts are the captions, so the row begins at index 3. The stored
        // 15000000 counts ten-thousandths and reads as 1500.
        EXPECT_EQ(pages[0].textList().mid(3, 3), (QStringList{"A商店", "品", "1,500"}));
        EXPECT_EQ(pb().GetCumTotal(2), Currency(1500));
        // Lets go of the recordset while it is still alive; it ends with this block, and the
        // database is closed after that.
        pb().clearDataRs();
    }
    db.close();
}
