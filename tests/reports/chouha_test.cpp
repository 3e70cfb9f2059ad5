// Sales analysis by staff on a small data folder: three staff members (one with sales and
// returns that cancel), a slip dated outside the range by its header, one of another office,
// one without staff and a changed posted slip with its reversal; the work table, the orders,
// the display, the print (to the recording surface and to a PDF) and the workbook.
#include "reports/Chouha_frm.h"

#include "common/Global.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "print/Session.h"
#include "print/Workbook.h"
#include "runtime/Clock.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/PdfText.h"
#include "support/TempWorkFolder.h"
#include "support/XlsxReader.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/Grid.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <ostream>

// googletest finds PrintTo through the namespace of its argument, so this overload has to sit in
// the global namespace beside QString and not in the unnamed one below. With it a failed
// comparison shows quoted text instead of a run of single characters.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

// Loads the sales analysis form over a fresh folder whose slips are each built to be counted or
// left out for one reason. The data runs from the Dur headers and Dud lines through collectMeiT
// into the work table MeiT, and from there to the grid, the print and the workbook. Tests
// therefore read MeiT and the grid separately, through meiT() and rows().
class StaffAnalysis : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static initialiser runs once per process, so the fonts are set up for the first test
        // and not again; the comma expression only gives the call a value to store.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        folder.open();
        Global::gEigCode = 1;
        const auto& db = dbAccess::gDB;
        db.execute(QStringLiteral("INSERT INTO Tan (Code, Namae) VALUES (1, '佐藤'), (2, '鈴木'), (3, '高橋')"));
        struct Head {
            int eig, dno;
            const char* date;
            Value tan;
        };
        // Number 100 exists in offices 1 and 2. Matching lines to headers by number alone would
        // bring the other office's 77,777 into the figures of 佐藤.
        const Head heads[] = {
            {1, 100, "2024-04-05", Value(1)},
            {1, 101, "2024-04-10", Value(2)},
            {1, 102, "2024-05-01", Value(1)},     // outside by its header
            {2, 100, "2024-04-05", Value(1)},     // another office
            {1, 103, "2024-04-06", Value::null()},  // no staff
            {1, 104, "2024-04-07", Value(1)},     // a changed posted slip ...
            {1, -104, "2024-04-07", Value(1)},    // ... and its reversal
            {1, 105, "2024-04-08", Value(3)},
        };
        // The staff code is passed on as a Value, so slip 103 reaches the table as a null and not
        // as code 0.
        for (const Head& h : heads)
            db.execute(QStringLiteral("INSERT INTO Dur (EigCode, Dno, Hizuke, TanCode) VALUES (?, ?, ?, ?)"),
                       {Value(h.eig), Value(h.dno), Value(QString::fromUtf8(h.date)), h.tan});
        struct Line {
            int eig, dno, eda, kubun, gaku, cost;
        };
        // Kubun decides the column an amount lands in: 0 sales, 1 returns, 2 discounts, 3
        // expenses. Slip 100 has three of them, and slip 101 takes its whole sale back with a
        // return.
        const Line lines[] = {
            {1, 100, 1, 0, 10000, 6000}, {1, 100, 2, 2, -500, 0}, {1, 100, 3, 3, 300, 200},
            {1, 101, 1, 0, 3000, 2000},  {1, 101, 2, 1, -3000, -1800},
            {1, 102, 1, 0, 99999, 1},    {2, 100, 1, 0, 77777, 1},   {1, 103, 1, 0, 5555, 1},
            {1, 104, 1, 0, 2000, 1500},  {1, -104, 1, 0, -1000, 1000},   // reversal keeps its cost
            {1, 105, 1, 0, 12000, 10000},
        };
        // Every line is dated 2024-04-30, even that of slip 102, whose header says 1 May. A range
        // test on the line's date would let its 99,999 into April; the header's date keeps it out.
        for (const Line& l : lines)
            db.execute(QStringLiteral("INSERT INTO Dud (EigCode, Dno, Eda, Kubun, Hizuke, UGaku, sGaku) "
                                      "VALUES (?, ?, ?, ?, '2024-04-30', ?, ?)"),
                       {Value(l.eig), Value(l.dno), Value(l.eda), Value(l.kubun),
                        Value(Currency(l.gaku)), Value(Currency(l.cost))});
        open();
    }
    void TearDown() override
    {
        // This runs before the fixture's members are destroyed, so the forms are released while
        // the folder, the dialogs and the fixed clock still exist.
        ui::FormRegistry::clear();
        guitest::flush();
    }
    // Also called in the middle of a test, after the registry was cleared; s must then be
    // replaced, because the earlier pointer is no longer usable.
    void open()
    {
        Global::gMode = QStringLiteral("TAN");
        s = ui::FormRegistry::load<Chouha_frm>();
    }
    // Both dates need three parts separated by slashes, or the indexing below runs past the list.
    // Boxes 0 to 2 take year, month and day of the start, boxes 3 to 5 those of the end:
    // "2024/4/30" as the end puts 30 into box 5.
    void setRange(const QString& from, const QString& to)
    {
        const QStringList a = from.split(u'/'), b = to.split(u'/');
        for (int k = 0; k < 3; ++k) {
            s->ebox(k)->setText(a[k]);
            s->ebox(3 + k)->setText(b[k]);
        }
    }
    void runApril()
    {
        setRange(QStringLiteral("2024/4/1"), QStringLiteral("2024/4/30"));
        s->collectMeiT();
    }
    // Reads the work table itself, so a wrong figure can be told from a wrong display. Each staff
    // row becomes code, name, sales, returns, discounts, expenses, cost and gross profit.
    // QString::number keeps six significant digits by default, so test amounts must stay below a
    // million to appear in full; a zero shows as 0, unlike in the grid.
    static QStringList meiT()
    {
        QStringList r;
        dao::Recordset rs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM MeiT ORDER BY Code"));
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells{rs[QStringLiteral("Code")].toText(), rs[QStringLiteral("Namae")].toText()};
            for (const char* f : {"UGaku", "HGaku", "NGaku", "KGaku", "SGaku", "Arari"})
                cells << QString::number(rs[QString::fromUtf8(f)].toCurrency().toDouble());
            r << cells.join(u'|');
        }
        return r;
    }
    // Row 0 holds the column heads, so a grid without results gives an empty list. The tenth
    // column is the margin, which MeiT does not supply to meiT().
    QStringList rows() const
    {
        QStringList r;
        for (int i = 1; i < s->List->rows(); ++i) {
            QStringList cells;
            for (int c = 0; c < 10; ++c)
                cells << s->List->textMatrix(i, c).trimmed();
            r << cells.join(u'|');
        }
        return r;
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    Clock::Scoped clock{QDateTime(QDate(2024, 5, 10), QTime(9, 0))};
    Chouha_frm* s = nullptr;
};

// The net is the sum of the four amount columns: 12,000 + 0 - 500 + 300 = 11,800 for 佐藤. Less the
// cost of 7,700 that leaves 4,100, and 4,100 / 11,800 gives 34.75 percent. The 5,555 of the slip
// without staff is in no row and not in the total of 27,000 either.
TEST_F(StaffAnalysis, RunFillsMeiTPerStaffWithoutReversalsOtherOfficesOrHeadersOutside)
{
    EXPECT_EQ(s->caption(), QStringLiteral("帳端"));
    EXPECT_EQ(s->Title->caption(), QStringLiteral("2024年度 担当者別売上"));
    ASSERT_EQ(s->cbox->count(), 3);
    EXPECT_EQ(s->cbox->currentText(), QStringLiteral("ｺｰﾄﾞ順"));
    runApril();
    EXPECT_EQ(dialogs.count(Kind::Alert), 0);
    // 佐藤: 10,000 + 2,000 sales, -500 discount, 300 expense; cost over every kind
    // 6,000 + 200 + 1,500, the reversal's unnegated 1,000 left out.
    EXPECT_EQ(meiT(), (QStringList{"1|佐藤|12000|0|-500|300|7700|4100",
                                   "2|鈴木|3000|-3000|0|0|200|-200",
                                   "3|高橋|12000|0|0|0|10000|2000"}));
    // The masks show no zero.
    EXPECT_EQ(rows(), (QStringList{
                          "1|佐藤|12,000||-500|300|11,800|7,700|4,100|34.75",
                          "2|鈴木|3,000|-3,000||||200|-200|0.00",   // net 0: margin 0
                          "3|高橋|12,000||||12,000|10,000|2,000|16.67",
                          "|合計|27,000|-3,000|-500|300|23,800|17,900|5,900|",
                      }));
}

TEST_F(StaffAnalysis, SalesOrderIsByUGakuThenCodeAndTheThirdEntryByCode)
{
    runApril();
    // 佐藤 and 高橋 both sold 12,000, so in the sales order the code decides between them and 鈴木 with
    // 3,000 comes last: 1, 3, 2.
    const struct {
        int entry;
        const char* codes;
    } cases[] = {{0, "123"}, {1, "132"}, {2, "123"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        s->cbox->setCurrentIndex(c.entry);
        // Redraws from the MeiT rows of the single run above; a change of order needs no new
        // collection.
        s->showMeiT();
        QString codes;
        for (int r = 1; r <= 3; ++r)
            codes += s->List->textMatrix(r, 0).trimmed();
        EXPECT_EQ(codes, QString::fromUtf8(c.codes));
        // The column heads, three staff rows and the total.
        EXPECT_EQ(s->List->rows(), 5);
    }
    EXPECT_EQ(s->cbox->itemText(1), QStringLiteral("売上順"));
    EXPECT_EQ(s->cbox->itemText(2), QStringLiteral("全ての得意先"));
    EXPECT_EQ(meiT().size(), 3);   // no customer rows
}

// April is collected first so that MeiT has rows to lose. If the June run left them there, the
// print below would show April's figures.
TEST_F(StaffAnalysis, EmptyRangeEmptiesMeiTAndPrintsNothing)
{
    runApril();
    setRange(QStringLiteral("2024/6/1"), QStringLiteral("2024/6/30"));
    s->collectMeiT();
    ASSERT_EQ(dialogs.count(Kind::Alert), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("対象の伝票がありません。"));
    // Only the column heads are left; without staff rows there is no total row either.
    EXPECT_EQ(s->List->rows(), 1);
    EXPECT_TRUE(meiT().isEmpty());

    print::Recorder rec;
    s->printList();
    EXPECT_TRUE(rec.pages().empty());
    EXPECT_EQ(dialogs.last().text, QStringLiteral("対象がありません。"));
}

TEST_F(StaffAnalysis, F1KeepsMeiTAndANewStartPrintsTheLastRun)
{
    ASSERT_TRUE(guitest::showAndActivate(s));
    runApril();
    // F1 is sent from inside a range box, so the boxes as well as the grid are covered.
    s->ebox(2)->setFocus();
    guitest::flush();
    guitest::sendKey(F1);
    EXPECT_EQ(s->List->rows(), 1);
    // runApril put 4 into this box; after F1 it shows 5, the month of the fixed clock.
    EXPECT_EQ(s->ebox(1)->text().trimmed(), QStringLiteral("5"));
    EXPECT_EQ(meiT().size(), 3);
    // Keys: Enter through the boxes to the order box, then the button.
    s->ebox(4)->setFocus();
    guitest::flush();
    guitest::sendKey(Enter);
    EXPECT_EQ(QApplication::focusWidget(), s->ebox(5));
    guitest::sendKey(Tab);
    EXPECT_EQ(QApplication::focusWidget(), s->cbox);
    guitest::sendKey(Enter);
    EXPECT_EQ(QApplication::focusWidget(), s->Command);

    // Stands for a restart of the program: the new form has collected nothing, so what it prints
    // can only come from the MeiT rows kept in the folder.
    ui::FormRegistry::clear();
    guitest::flush();
    open();
    print::Recorder rec;
    s->printList();
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_TRUE(rec.pages()[0].find(QStringLiteral("高橋")));
}

// The row goes straight into MeiT, since printList works from that table without a run.
// 1,234,567,890 needs 13 characters and the column shows 11 stars. Cut to its last 11 characters
// the figure would read 234,567,890, a believable but wrong amount, which is why that text is
// ruled out as well.
TEST_F(StaffAnalysis, AGrossProfitWiderThanItsColumnPrintsAsStars)
{
    dbAccess::gDB.execute(QStringLiteral("INSERT INTO MeiT (Code, Namae, UGaku, HGaku, NGaku, KGaku, "
                                         "SGaku, Arari) VALUES (9, '大口', ?, 0, 0, 0, 0, ?)"),
                          {Value(Currency(1234567890)), Value(Currency(1234567890))});
    print::Recorder rec;
    s->printList();
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_TRUE(rec.pages()[0].find(QStringLiteral("***********")));
    EXPECT_FALSE(rec.pages()[0].find(QStringLiteral("234,567,890")));
}

TEST_F(StaffAnalysis, GoldenPdfAndWorkbook)
{
    runApril();
    const QString pdf = folder.filePath(QStringLiteral("staff.pdf"));
    // The factory is shared by the whole process and this one refers to a local path, so the
    // previous one is put back directly after the print.
    const print::TargetFactory previous =
        print::setTargetFactory([&](const QString&, bool) { return print::pdfSurface(pdf); });
    s->printList();
    print::setTargetFactory(previous);
    const auto pages = pdftext::pages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList& lines = pages[0];
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("担当者別売上")));
    const qsizetype caption = lines.indexOf(QStringLiteral("コード 担当者 売上 返品 値引 経費 売上額 仕入合計 粗利"));
    ASSERT_GE(caption, 0) << lines.join(u'\n').toStdString();
    // The comparison takes everything after the caption to the end of the page, so an extra
    // printed line fails too. Blank cells leave no text: 鈴木 has a net of 0 and shows only sales,
    // returns, cost and profit.
    EXPECT_EQ(lines.mid(caption + 1),
              (QStringList{"1 佐藤 12,000 -500 300 11,800 7,700 4,100",
                           "2 鈴木 3,000 -3,000 200 -200",
                           "3 高橋 12,000 12,000 10,000 2,000",
                           "頁計： 27,000 -3,000 -500 300 23,800 17,900 5,900",
                           "累計： 27,000 -3,000 -500 300 23,800 17,900 5,900"}))
        << lines.join(u'\n').toStdString();

    QString opened;
    // Catches the path of the finished workbook and reports success in place of opening it.
    excel::ScopedOpener opener([&](const QString& path) { opened = path; return true; });
    s->exportExcel();
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(QStringLiteral("担当者別売上")));
    XlsxReader x(opened);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    EXPECT_EQ(x.rowCount(), 5);
    // The workbook leaves out the margin. Rows and columns count from 1, so (2, 7) is the net of
    // 佐藤 and (3, 4) the returns of 鈴木.
    EXPECT_EQ(x.colCount(), 9);
    EXPECT_EQ(x.text(1, 9), QStringLiteral("粗利"));
    EXPECT_TRUE(x.isNumber(2, 1));
    EXPECT_EQ(x.number(2, 1), 1.0);
    EXPECT_TRUE(x.isText(2, 2));
    EXPECT_EQ(x.number(2, 7), 11800.0);
    EXPECT_EQ(x.number(3, 4), -3000.0);
    EXPECT_EQ(x.text(5, 2), QStringLiteral("合計"));
    EXPECT_EQ(x.text(5, 1), QString());
    EXPECT_EQ(x.number(5, 9), 5900.0);
}

}
