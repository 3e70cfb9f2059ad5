// Monthly per-customer product record on a small data folder (fiscal year 2024 from April):
// customer 5 (closing day 20) with slips of its own in two offices, a destination billed
// through it and one billed separately; two codes equal in their first 11 characters; one
// product at two unit prices; a return; a changed posted slip whose reversal waits for
// posting; a day quantity of 1200; customer 6 (closing day 20) without lines; customer 7
// (closing day 31); customer 8 (closing day 20) without destinations. Ledger rows of
// customer 5 for the customer and both destinations carry different totals.
#include "reports/RepoGeppou_frm.h"

#include "zandaka_fixture.h"

#include "DamagedPage.h"

#include "entry/Help_frm.h"
#include "common/UtilityValues.h"
#include "print/Workbook.h"
#include "runtime/Clock.h"
#include "support/GuiTest.h"
#include "support/PdfText.h"
#include "support/XlsxReader.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/Grid.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

// Checks the monthly product record from database rows to grid, printed page, PDF and workbook.
// SetUp fills the ledger folder with slips in and around the period from 21 March to 20 April
// 2024. A test then loads the form with open(), fills its boxes with boxes() and calls showList,
// printSelected or toExcel. What comes out is read back as text through rows(), dayCaptions() and
// headings(), so expectations are plain strings. PrintedDayQuantities works without the form and
// calls the geppou functions directly. The helpers that touch the form need open() to have run.
class MonthlyRecord : public LedgerFixture {
protected:
    void SetUp() override
    {
        // A static local runs its initialiser once per process, so the fonts are set up before the
        // first form exists and not again for later tests.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        LedgerFixture::SetUp();
        Global::gScale = Currency(1);
        Global::gNendo = 2024;
        // A fiscal year 2024 that starts in April puts months 4 to 12 in 2024 and months 1 to 3 in
        // 2025. That is why month 2 finds the slip of 3 February 2025.
        Global::gFirstMonth = 4;
        const auto& db = dbAccess::gDB;
        db.execute("INSERT INTO Tor (Code, Namae, Sime) VALUES (5, '北商店', 20), (6, '南商店', 20), "
                   "(7, '東商店', 31), (8, '西商店', 20)");
        // SeiFlag separates the two billing cases: destination 1 has 1 and its lines count with
        // customer 5, destination 2 has 2 and is left out of the customer's record and printed on
        // its own.
        db.execute("INSERT INTO Nou (TorCode, Code, Namae, SeiFlag) VALUES (5, 1, '本店倉庫', 1), (5, 2, '支店', 2)");
        struct Line {
            int eig, dno, eda;
            const char* date;
            const char* code;
            const char* name;
            int suu, tanka, tor, nou;
        };
        // Slips 9 and 8 lie one day outside either end of the April period, on 20 March and 21
        // April, so a range that is off by one day changes the apple row.
        const Line lines[] = {
            {1, 1, 1, "2024-03-21", "0000000000123", "りんご", 10, 100, 5, 0},
            {1, 1, 2, "2024-03-21", "ABCDEFGHIJK-1", "みかん甲", 2, 50, 5, 0},
            {2, 1, 1, "2024-03-21", "ABCDEFGHIJK-2", "みかん乙", 3, 50, 5, 0},   // office 2
            {1, 2, 1, "2024-04-01", "0000000000123", "りんご", 5, 120, 5, 0},      // a second price
            {1, 3, 1, "2024-04-05", "0000000000123", "りんご", -2, 100, 5, 0},     // a return
            {1, -4, 1, "2024-04-10", "X9", "ぶどう", -9, -10, 5, 0},              // reversal ...
            {1, 4, 1, "2024-04-10", "X9", "ぶどう", 9, 10, 5, 0},                 // ... and new version
            {1, 5, 1, "2024-04-20", "0000000000777", "ねじ", 1200, 1, 5, 0},
            {1, 6, 1, "2024-04-15", "0000000000123", "林檎", 4, 100, 5, 1},        // destination 1
            {1, 7, 1, "2024-04-15", "0000000000555", "なし", 6, 200, 5, 2},        // destination 2
            {1, 8, 1, "2024-04-21", "0000000000123", "りんご", 1, 100, 5, 0},      // May's period
            {1, 9, 1, "2024-03-20", "0000000000123", "りんご", 1, 100, 5, 0},      // March's period
            {1, 10, 1, "2025-02-03", "0000000000123", "りんご", 1, 100, 5, 0},     // February 2025
            {1, 11, 1, "2024-04-02", "0000000000123", "リンゴ", 1, 100, 7, 0},
            {1, 12, 1, "2024-04-03", "0000000000888", "くぎ", 2, 30, 8, 0},
        };
        for (const Line& l : lines) {
            // Slip 1 of office 1 has two lines, so its header comes up twice in this loop; OR
            // IGNORE lets the second insert pass without an error.
            db.execute("INSERT OR IGNORE INTO Dur (EigCode, Dno, Hizuke, TorCode, NouCode) VALUES (?, ?, ?, ?, ?)",
                       {Value(l.eig), Value(l.dno), Value(QString::fromUtf8(l.date)), Value(l.tor), Value(l.nou)});
            // Kubun becomes 1 only for a negative quantity on a positive slip number, which is the
            // return on slip 3. The reversal on slip -4 is negative too but keeps 0.
            db.execute("INSERT INTO Dud (EigCode, Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, UTanka, UGaku, "
                       "TorCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {Value(l.eig), Value(l.dno), Value(l.eda), Value(l.suu < 0 && l.dno > 0 ? 1 : 0),
                        Value(QString::fromUtf8(l.date)), Value(QString::fromUtf8(l.code)),
                        Value(QString::fromUtf8(l.name)), Value(l.suu), Value(Currency(l.tanka)),
                        Value(Currency(l.suu * l.tanka)), Value(l.tor)});
        }
        // The customer and its two destinations get different totals, so a print that took the
        // wrong ledger row would show a wrong figure: 123,456 for the customer, 400 and 1,200 for
        // the destinations.
        customer(5, 0, "北商店", "", 20, 0, 4, {.gaku = 123456, .zei = 12345});
        customer(5, 1, "北商店", "本店倉庫", 20, 1, 4, {.gaku = 400, .zei = 40});
        customer(5, 2, "北商店", "支店", 20, 2, 4, {.gaku = 1200, .zei = 120});
        // Same customer and month as the first row, told apart by the last argument, 2.
        // GoldenPdfAndWorkbook checks that its 999,999 stays out of the print.
        customer(5, 0, "北商店", "", 20, 0, 4, {.gaku = 999999, .zei = 99999}, 2);
    }
    void TearDown() override
    {
        // The forms go while the fixture's members, such as the fixed clock, still exist; members
        // are destroyed only after TearDown.
        ui::FormRegistry::clear();
        guitest::flush();
    }

    RepoGeppou_frm* open()
    {
        s = ui::FormRegistry::load<RepoGeppou_frm>();
        return s;
    }
    // Writes all five boxes on each call, in the order month, closing day, customer, destination,
    // breakdown. An argument left out empties its box, so nothing from an earlier case carries
    // over. No key is sent, so what Enter does in a box is left to the key test.
    void boxes(const QString& month, const QString& day, const QString& customer = QString(),
               const QString& destination = QString(), const QString& breakdown = QString())
    {
        const QString texts[] = {month, day, customer, destination, breakdown};
        for (int i = 0; i < 5; ++i)
            s->ebox(i)->setText(texts[i]);
    }
    // Grid rows below the caption row: code|name|quantity|price|amount, then "d<col>=<text>"
    // for every filled day cell.
    QStringList rows() const
    {
        QStringList r;
        for (int i = 1; i < s->List->rows(); ++i) {
            QStringList cells;
            // Code and name are columns 0 and 1; quantity, price and amount follow the 31 day
            // columns as 33, 34 and 35.
            for (int c : {0, 1, 33, 34, 35})
                cells << s->List->textMatrix(i, c).trimmed();
            // Day cells are tested and copied without trimming, so a cell holding just a space
            // would appear in the text as filled.
            for (int c = 2; c <= 32; ++c)
                if (!s->List->textMatrix(i, c).isEmpty())
                    cells << QStringLiteral("d%1=%2").arg(c).arg(s->List->textMatrix(i, c));
            r << cells.join(u'|');
        }
        return r;
    }
    // Reads the day captions untrimmed, because the columns after the end of a short month hold a
    // single space and the February check compares exactly that.
    QStringList dayCaptions() const
    {
        QStringList c;
        for (int k = 2; k <= 32; ++k)
            c << s->List->textMatrix(0, k);
        return c;
    }
    // Runs recorded: the heading text of each run's first page.
    static QStringList headings(const print::Recorder& rec)
    {
        QStringList h;
        // Starting at -1 makes the first page count as a new run. Later pages with the same run
        // number are passed over, which leaves one heading per run.
        int run = -1;
        for (const print::Page& p : rec.pages()) {
            if (p.run == run)
                continue;
            run = p.run;
            const print::TextOp* t = p.find(QStringLiteral(" 様 "), true);
            // A first page without a heading still adds an entry, so the list keeps one element
            // per run and the comparison shows which one lacks it.
            h << (t ? t->text : QStringLiteral("?"));
        }
        return h;
    }

    Clock::Scoped clock{QDateTime(QDate(2024, 5, 10), QTime(9, 0))};
    // Set by open() and owned by the form registry, not by the fixture. It must not be used once
    // the registry has let the form go, as after Escape in the key test.
    RepoGeppou_frm* s = nullptr;
};

// Days of the 21 March .. 20 April period: column 2 is 21 March, 13 is 1 April, 32 is 20 April.
const QString Apple100 = "1|りんご|12|100|1,200|d2=10|d13=0|d17=-2|d22=0|d27=4|d32=0";
// Slip 2 alone, 5 pieces at 120 on 1 April. The unit price is part of what makes a row, so these
// do not join the 12 pieces at 100.
const QString Apple120 = "1|りんご|5|120|600|d2=0|d13=5|d17=0|d22=0|d27=0|d32=0";
// The code 0000000000777 cut to 11 characters is 00000000007, which is shown without its leading
// zeros as 7.
const QString Screw = "7|ねじ|1200|1|1,200|d2=0|d13=0|d17=0|d22=0|d27=0|d32=1200";
// Office 1 sold 2 and office 2 sold 3 on 21 March; both fall in column 2 and give 5 pieces at 50,
// or 250.
const QString Orange = "ABCDEFGHIJK|みかん甲|5|50|250|d2=5|d13=0|d17=0|d22=0|d27=0|d32=0";
// The 9 in column 22, 10 April, comes from slip 4 alone. The line of slip -4, with -9 at -10,
// stays out of both quantity and amount.
const QString Grape = "X9|ぶどう|9|10|90|d2=0|d13=0|d17=0|d22=9|d27=0|d32=0";

TEST_F(MonthlyRecord, AprilOfCustomerFiveAsItsBillingAccount)
{
    open();
    EXPECT_EQ(s->caption(), QStringLiteral("販売商品月次控"));
    EXPECT_EQ(s->List->cols(), 36);
    EXPECT_EQ(s->List->textMatrix(0, 1), QStringLiteral("商 品 名"));
    EXPECT_NEAR(s->List->colWidthTwips(35), 1000, 15);   // whole pixels
    boxes("4", "20", "5");
    s->showList();
    EXPECT_EQ(dialogs.count(Kind::Alert), 0);
    QStringList days;
    // The period crosses a month end: 11 days from 21 to 31 March and then 20 days of April fill
    // all 31 day columns.
    for (int d = 21; d <= 31; ++d)
        days << QString::number(d);
    for (int d = 1; d <= 20; ++d)
        days << QString::number(d);
    EXPECT_EQ(dayCaptions(), days);
    // Destination 1's lines count with the customer, destination 2's do not; the reversal
    // -9 does not count, the return does; the first 11 characters group the two oranges
    // under the name of office 1's line; two prices give two rows.
    EXPECT_EQ(rows(), (QStringList{Apple100, Apple120, Screw, Orange, Grape, "|合計|1231||3,340"}));
    // 1200 does not fit a day column of 300 twips: that column widens, the others keep theirs.
    EXPECT_GT(s->List->colWidthTwips(32), 315);
    EXPECT_NEAR(s->List->colWidthTwips(3), 300, 15);
    // Clearing also undoes the widening, so a large quantity in one display does not shape the
    // next one.
    s->clearScreen();
    EXPECT_NEAR(s->List->colWidthTwips(32), 300, 15);
}

TEST_F(MonthlyRecord, WhoseLinesAndWhichKeys)
{
    // A day column is filled when some line of the selection falls on that day, and then in each
    // product row, with 0 where the product has none. Customer 5 fills six columns, destination 1
    // alone just column 27, and customer 0 adds 14 and 15 through customers 7 and 8.
    const struct {
        const char* customer;
        const char* destination;
        // 1 keeps the whole code, so ABCDEFGHIJK-1 and ABCDEFGHIJK-2 remain two rows. An empty box
        // and 0 both group by the first 11 characters.
        const char* breakdown;
        QStringList want;
    } cases[] = {
        {"5", "0", "1",
         {"123|りんご|12|100|1,200|d2=10|d13=0|d17=-2|d22=0|d27=4|d32=0",
          "123|りんご|5|120|600|d2=0|d13=5|d17=0|d22=0|d27=0|d32=0",
          "777|ねじ|1200|1|1,200|d2=0|d13=0|d17=0|d22=0|d27=0|d32=1200",
          "ABCDEFGHIJK-1|みかん甲|2|50|100|d2=2|d13=0|d17=0|d22=0|d27=0|d32=0",
          "ABCDEFGHIJK-2|みかん乙|3|50|150|d2=3|d13=0|d17=0|d22=0|d27=0|d32=0",
          Grape, "|合計|1231||3,340"}},
        {"5", "1", "", {"1|林檎|4|100|400|d27=4", "|合計|4||400"}},
        {"5", "2", "0", {"5|なし|6|200|1,200|d27=6", "|合計|6||1,200"}},
        // Every customer, whatever its closing day; the destination box is ignored.
        {"0", "1", "",
         {"1|りんご|13|100|1,300|d2=10|d13=0|d14=1|d15=0|d17=-2|d22=0|d27=4|d32=0",
          "1|りんご|5|120|600|d2=0|d13=5|d14=0|d15=0|d17=0|d22=0|d27=0|d32=0",
          "5|なし|6|200|1,200|d2=0|d13=0|d14=0|d15=0|d17=0|d22=0|d27=6|d32=0",
          "7|ねじ|1200|1|1,200|d2=0|d13=0|d14=0|d15=0|d17=0|d22=0|d27=0|d32=1200",
          "8|くぎ|2|30|60|d2=0|d13=0|d14=0|d15=2|d17=0|d22=0|d27=0|d32=0",
          "ABCDEFGHIJK|みかん甲|5|50|250|d2=5|d13=0|d14=0|d15=0|d17=0|d22=0|d27=0|d32=0",
          "X9|ぶどう|9|10|90|d2=0|d13=0|d14=0|d15=0|d17=0|d22=9|d27=0|d32=0", "|合計|1240||4,700"}},
    };
    open();
    // All cases run on one form, so a day cell or row left from the case before would show up in
    // the next comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.customer) + "/" + c.destination + "/" + c.breakdown);
        boxes("4", "20", QString::fromUtf8(c.customer), QString::fromUtf8(c.destination),
              QString::fromUtf8(c.breakdown));
        s->showList();
        // For customer 0 the pieces add up to 13 + 5 + 6 + 1200 + 2 + 5 + 9 = 1240. The thirteenth
        // apple is customer 7's slip of 2 April, which counts although that customer closes on day
        // 31.
        EXPECT_EQ(rows(), c.want);
    }
    EXPECT_EQ(dialogs.count(Kind::Alert), 0);
}

TEST_F(MonthlyRecord, MessagesAndTheShortMonth)
{
    open();
    const struct {
        const char* month;
        const char* day;
        const char* message;
        // Zero or more marks a box that was left empty, where the display stays as it was. -1
        // marks input that gets as far as the search, which empties the grid down to its caption
        // row.
        int focus;
    } checks[] = {
        {"", "20", "月度が記入されていません。", 0},
        {"  ", "20", "月度が記入されていません。", 0},
        {"4", "", "締日が記入されていません。", 1},
        {"0", "20", "対象がありません。", -1},     // no period
        {"5", "40", "対象がありません。", -1},
        {"6", "20", "対象がありません。", -1},     // no lines
    };
    boxes("4", "20", "5");
    s->showList();
    // Caption row, five products and the total. The cases below need this filled grid to show
    // whether a message leaves it alone.
    ASSERT_EQ(s->List->rows(), 7);
    // The grid is not filled again between cases, so the three with an empty box have to come
    // first; after the first case without a result just one row is left.
    for (const auto& c : checks) {
        SCOPED_TRACE(std::string(c.month) + "/" + c.day);
        dialogs.clear();
        boxes(QString::fromUtf8(c.month), QString::fromUtf8(c.day), "5");
        s->showList();
        EXPECT_EQ(dialogs.texts(Kind::Alert), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(s->List->rows(), c.focus < 0 ? 1 : 7);   // a missing box changes nothing
    }

    // February of the fiscal year is 2025's: 28 days; the columns after them blank, also
    // right after a 31-day display.
    boxes("4", "20", "5");
    s->showList();
    boxes("2", "31", "5");
    s->showList();
    QStringList days;
    for (int d = 1; d <= 28; ++d)
        days << QString::number(d);
    days << " " << " " << " ";
    EXPECT_EQ(dayCaptions(), days);
    // 3 February is the third day of a period that starts on the 1st, so its quantity stands in
    // column 2 + 2 = 4.
    EXPECT_EQ(rows(), (QStringList{"1|りんご|1|100|100|d4=1", "|合計|1||100"}));
}

// A damaged page among the period's lines that the start-up never read.
TEST_F(MonthlyRecord, ADamagedPageOfTheLinesNamesTheFileAndTheRepair)
{
    {
        dao::Transaction t(dbAccess::gDB);
        // 1500 lines with 40-character names spread the table over many pages, so that it has
        // leaves well away from both ends. They are dated inside the period and belong to customer
        // 5, so the display has to read them.
        for (int dno = 100; dno < 1600; ++dno) {
            dbAccess::gDB.execute("INSERT INTO Dur (EigCode, Dno, Hizuke, TorCode, NouCode) "
                                  "VALUES (1, ?, '2024-04-02', 5, 0)", {Value(dno)});
            dbAccess::gDB.execute("INSERT INTO Dud (EigCode, Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, UTanka, "
                                  "UGaku, TorCode) VALUES (1, ?, 1, 0, '2024-04-02', 'P1', ?, 1, 1, 1, 5)",
                                  {Value(dno), Value(QString(40, QChar(u'あ')))});
        }
        t.commit();
    }
    // The database is closed before its file is altered and opened again afterwards, so that the
    // display reads the damaged page from disk and not from a cache.
    dbAccess::CloseAll();
    // The test ends here if the helper reports 0, because the alert expected below makes sense
    // only with a damaged page in the file.
    ASSERT_GT(damageMiddleLeaf(folder.slipPath(), "Dud", '\0'), 0);
    folder.open();
    open();
    boxes("4", "20", "5");
    s->showList();
    EXPECT_EQ(dialogs.texts(Kind::Alert),
              QStringList{QStringLiteral("2024/SLIP.MDB が壊れているため、処理を中止しました。\r"
                                         "メニューの「データ最適化」で修復してください。")});
}

TEST_F(MonthlyRecord, PrintedDayQuantities)
{
    const geppou::Period april = geppou::period(4, 20);
    EXPECT_EQ(april.first, QDate(2024, 3, 21));
    EXPECT_EQ(april.days(), 31);
    const geppou::Record rec = geppou::collect(april, {5, 0, false});
    // The record holds the five product rows alone; the total row seen in the grid is not part of
    // it.
    ASSERT_EQ(rec.rows.size(), 5u);
    EXPECT_EQ(rec.dayCaption(), QStringLiteral(" 21 22 23 24 25 26 27 28 29 30 31  1  2  3  4  5  6  7  8  9 10 11 "
                                               "12 13 14 15 16 17 18 19 20"));
    const QString apple = rec.dayQuantities(rec.rows[0]);
    // 31 days at three characters each make 93. Day n of the period starts at 3 * (n - 1), so 5
    // April, day 16, is read at 45.
    EXPECT_EQ(apple.size(), 93);
    // In print a day without lines reads 0. The grid leaves the same day, 22 March, blank because
    // no product has a line on it.
    EXPECT_EQ(apple.left(6), QStringLiteral(" 10  0"));
    EXPECT_EQ(apple.mid(45, 3), QStringLiteral(" -2"));
    // 1200 has four digits and does not fit the three characters of a day, so stars take its place
    // and the columns after it keep their position.
    EXPECT_TRUE(rec.dayQuantities(rec.rows[2]).endsWith(QStringLiteral("  0***")));

    const geppou::Period february = geppou::period(2, 31);
    EXPECT_EQ(february.last, QDate(2025, 2, 28));
    const geppou::Record feb = geppou::collect(february, {5, 0, false});
    ASSERT_EQ(feb.rows.size(), 1u);
    // The caption stops with the period, 28 * 3 = 84 characters, while the quantities below are
    // filled up to 31 entries. The last three zeros therefore stand under no day.
    EXPECT_EQ(feb.dayCaption().size(), 84);
    const QString q = feb.dayQuantities(feb.rows[0]);
    EXPECT_EQ(q.size(), 93);
    EXPECT_EQ(q.mid(6, 3), QStringLiteral("  1"));
    EXPECT_TRUE(q.endsWith(QStringLiteral("  0  0  0  0")));
    // A month outside the year gives a period that is not valid, and callers learn this from
    // valid().
    EXPECT_FALSE(geppou::period(13, 20).valid());
}

TEST_F(MonthlyRecord, PrintSelection)
{
    open();
    print::Recorder rec;
    // With customer 0 the closing day selects who is printed: customer 7 closes on 31 and is left
    // out, customer 6 has no lines. Named directly, customer 7 does print for day 20, so the box
    // then sets just the period.
    const struct {
        const char* customer;
        const char* destination;
        QStringList want;
    } cases[] = {
        // Every customer of closing day 20 with lines, in code order; after customer 5 its
        // destination billed separately.
        {"0", "0", {"北商店 様 ", "北商店 様 支店 分", "西商店 様 "}},
        {"", "", {"北商店 様 ", "北商店 様 支店 分", "西商店 様 "}},
        // Per destination; customer 8 has none and prints as a whole.
        {"0", "-1", {"北商店 様 本店倉庫 分", "北商店 様 支店 分", "西商店 様 "}},
        {"5", "1", {"北商店 様 本店倉庫 分"}},
        {"7", "0", {"東商店 様 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.customer) + "/" + c.destination);
        // The recorder serves all cases and collects pages until it is cleared; without this the
        // headings of earlier cases would come first.
        rec.clear();
        boxes("4", "20", QString::fromUtf8(c.customer), QString::fromUtf8(c.destination));
        s->printSelected();
        EXPECT_EQ(headings(rec), c.want);
        for (const print::Page& p : rec.pages())
            EXPECT_FALSE(p.find(QStringLiteral("頁計："), true));
    }
    EXPECT_EQ(dialogs.count(Kind::Alert), 0);

    // Destination 1's totals come from its own ledger row.
    rec.clear();
    boxes("4", "20", "5", "1");
    s->printSelected();
    ASSERT_EQ(rec.pages().size(), 1u);
    const QStringList texts = rec.pages()[0].textList();
    // contains() on a string list compares whole entries, so the padding in front of the number is
    // part of what is checked. 400 and 40 are destination 1's own figures, and 440 is their sum.
    EXPECT_TRUE(texts.contains(QStringLiteral("当月売上　       400"))) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("消費税額　     40")));
    EXPECT_TRUE(texts.contains(QStringLiteral("税込売上額　       440")));

    // No ledger row: no total lines. Nothing to print: said.
    rec.clear();
    boxes("4", "20", "8");
    s->printSelected();
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_FALSE(rec.pages()[0].find(QStringLiteral("当月売上"), true));
    // Destination -1 means each destination only together with customer 0. With customer 5 named
    // it finds nothing, just as customer 6 does for want of lines.
    for (const char* who : {"5/-1", "6/0"}) {
        SCOPED_TRACE(who);
        rec.clear();
        dialogs.clear();
        const QStringList w = QString::fromUtf8(who).split(u'/');
        boxes("4", "20", w[0], w[1]);
        s->printSelected();
        EXPECT_TRUE(rec.pages().empty());
        EXPECT_EQ(dialogs.texts(Kind::Alert), QStringList{"対象がありません。"});
    }
}

TEST_F(MonthlyRecord, GoldenPdfAndWorkbook)
{
    const QString pdf = folder.filePath(QStringLiteral("geppou.pdf"));
    // The factory is global and this one holds a reference to the local path, so the previous one
    // is put back right after printing, before an ASSERT can leave the test.
    const print::TargetFactory previous =
        print::setTargetFactory([&](const QString&, bool) { return print::pdfSurface(pdf); });
    QString opened;
    // Catches the path of the finished workbook in place of opening it. It refers to the string
    // declared above it, which is destroyed later and so outlives it.
    excel::ScopedOpener opener([&](const QString& path) {
        opened = path;
        return true;
    });

    open();
    boxes("4", "20", "5");
    s->printSelected();
    print::setTargetFactory(previous);

    const auto pages = pdftext::pages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList& lines = pages[0];
    const std::string all = lines.join(u'\n').toStdString();
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("販売商品月次控"))) << all;
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("北商店 様"))) << all;
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("当月売上 123,456"))) << all;
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("消費税額 12,345"))) << all;
    // Sales and tax of the customer's ledger row added up: 123,456 + 12,345 = 135,801.
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("税込売上額 135,801"))) << all;
    EXPECT_FALSE(pdftext::contains(lines, QStringLiteral("頁計：")));
    EXPECT_FALSE(pdftext::contains(lines, QStringLiteral("999,999")));

    // 31 day quantities: the given ones, "0" elsewhere. Text of three characters each, so
    // "***" joins the entry before it, and an 11-character key runs into the name.
    auto days = [](std::map<int, const char*> given) {
        QStringList d;
        // The keys are positions in the period, not dates: 1 is 21 March, 12 is 1 April, 16 is 5
        // April. Each is one less than the grid column of the same day.
        for (int k = 1; k <= 31; ++k)
            d << (given.count(k) ? QString::fromUtf8(given[k]) : QStringLiteral("0"));
        return d.join(u' ');
    };
    const QString caption = QStringLiteral("商品コード 商品名 21 22 23 24 25 26 27 28 29 30 31 1 2 3 4 5 6 7 8 9 10 "
                                           "11 12 13 14 15 16 17 18 19 20 個数 単価 金額");
    const qsizetype at = lines.indexOf(caption);
    ASSERT_GE(at, 0) << all;
    // Compares everything from the caption to the end of the page, so the print has no total row.
    // For the screws, chopped(2) takes off the last " 0", and the stars then follow the thirtieth
    // entry without a space.
    EXPECT_EQ(lines.mid(at + 1),
              (QStringList{"1 りんご " + days({{1, "10"}, {16, "-2"}, {26, "4"}}) + " 12 100 1,200",
                           "1 りんご " + days({{12, "5"}}) + " 5 120 600",
                           "7 ねじ " + days({}).chopped(2) + "*** 1,200 1 1,200",
                           "ABCDEFGHIJKみかん甲 " + days({{1, "5"}}) + " 5 50 250",
                           "X9 ぶどう " + days({{21, "9"}}) + " 9 10 90"}));

    // The grid as shown goes to the workbook.
    s->showList();
    // The export takes what the grid holds, so showList has to run first; printing alone is no
    // substitute for it here.
    s->toExcel();
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(QStringLiteral("販売商品月次控え")));
    XlsxReader x(opened);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    EXPECT_EQ(x.rowCount(), 7);
    EXPECT_EQ(x.colCount(), 36);
    EXPECT_EQ(x.text(1, 1), QStringLiteral("コード"));
    // The workbook reader counts from 1 where the grid counts from 0: column 3 here is the grid's
    // column 2, the first day. Day captions go out as text, quantities as numbers.
    EXPECT_EQ(x.text(1, 3), QStringLiteral("21"));
    EXPECT_TRUE(x.isText(1, 3));
    EXPECT_EQ(x.text(1, 36), QStringLiteral("金額"));
    EXPECT_TRUE(x.isText(2, 1));
    EXPECT_EQ(x.text(2, 1), QStringLiteral("1"));
    EXPECT_EQ(x.text(2, 2), QStringLiteral("りんご"));
    EXPECT_TRUE(x.isNumber(2, 3));
    EXPECT_EQ(x.number(2, 3), 10.0);
    EXPECT_EQ(x.number(2, 18), -2.0);
    // 22 March is blank in the grid and becomes a cell without a value, not a zero.
    EXPECT_EQ(x.kind(2, 4), XlsxReader::Kind::None);
    EXPECT_EQ(x.number(4, 33), 1200.0);
    EXPECT_TRUE(x.isNumber(2, 36));
    // The grid shows 1,200 as text with a comma; the workbook gets the number and leaves the comma
    // to the cell's format.
    EXPECT_EQ(x.number(2, 36), 1200.0);
    EXPECT_EQ(x.numberFormat(2, 36), QStringLiteral("#,##0"));
    EXPECT_EQ(x.text(7, 2), QStringLiteral("合計"));
    EXPECT_EQ(x.number(7, 34), 1231.0);
    EXPECT_EQ(x.number(7, 36), 3340.0);
}

TEST_F(MonthlyRecord, ExportBeforeAnyDisplayHoldsTheCaptionRow)
{
    QString opened;
    excel::ScopedOpener opener([&](const QString& path) {
        opened = path;
        return true;
    });
    open();
    // No display has run, so there are no product rows, yet the caption row already reaches to the
    // last of the 36 columns.
    s->toExcel();
    XlsxReader x(opened);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    EXPECT_EQ(x.rowCount(), 1);
    EXPECT_EQ(x.text(1, 2), QStringLiteral("商 品 名"));
    EXPECT_EQ(x.text(1, 36), QStringLiteral("金額"));
}

TEST_F(MonthlyRecord, KeysNamesLookupAndClear)
{
    open();
    // The form has to be the active window, otherwise the focus widget checked after each key
    // would not be one of its boxes.
    ASSERT_TRUE(guitest::showAndActivate(s));
    Utility::selectAllText(s->ebox(0));
    guitest::typeText("4");
    guitest::sendKey(Enter);
    ASSERT_EQ(QApplication::focusWidget(), s->ebox(1));
    guitest::typeText("20");
    guitest::sendKey(Enter);
    ASSERT_EQ(QApplication::focusWidget(), s->ebox(2));
    guitest::typeText("5");
    guitest::sendKey(Enter);
    EXPECT_EQ(s->sTorNamae->text(), QStringLiteral("北商店"));
    ASSERT_EQ(QApplication::focusWidget(), s->ebox(3));
    guitest::sendKey(Up);
    ASSERT_EQ(QApplication::focusWidget(), s->ebox(2));
    // Down does not move on from the customer box; Enter does, and it also looks up the name.
    guitest::sendKey(Down);
    ASSERT_EQ(QApplication::focusWidget(), s->ebox(2));
    guitest::sendKey(Enter);

    // F6 in the destination box: the customer's destinations; the pick counts as Enter.
    QString kind, first;
    // The reaction is set up before F6 is sent, because the lookup is modal and has to be answered
    // while it is open. Down and Enter choose the second entry, destination 2.
    guitest::whenModal([&](QWidget* w) {
        kind = qobject_cast<Help_frm*>(w)->pState;
        first = qobject_cast<Help_frm*>(w)->pSup1;
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(kind, QStringLiteral("Nou"));
    EXPECT_EQ(first, QStringLiteral("5"));
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("2"));
    EXPECT_EQ(s->sNouNamae->text(), QStringLiteral("支店"));
    ASSERT_EQ(QApplication::focusWidget(), s->ebox(4));
    guitest::sendKey(Enter);
    ASSERT_EQ(QApplication::focusWidget(), s->Command);
    guitest::sendKey(Enter);   // display
    // Caption, the one product of destination 2 and the total.
    EXPECT_EQ(s->List->rows(), 3);
    guitest::sendKey(F1);
    EXPECT_EQ(s->List->rows(), 1);
    EXPECT_EQ(s->List->textMatrix(0, 2), QStringLiteral(" "));
    EXPECT_EQ(s->ebox(0)->text(), QString());
    EXPECT_EQ(s->sTorNamae->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), s->ebox(0));
    guitest::sendKey(Escape);
    guitest::flush();
    // Escape closes the form and takes it out of the registry, so the pointer in the fixture is of
    // no use from here on.
    EXPECT_EQ(ui::FormRegistry::find<RepoGeppou_frm>(), nullptr);
}

}
