// Totals by product on a small data folder: sales lines of two offices, a product sold at two
// unit prices, quantities that cancel, an all-digit code, a changed posted slip whose
// reversal lines wait for posting, and purchase lines; both modes, the partner filter, the
// keys of the boxes, and the printed and exported report worked out by hand.
#include "reports/RepoNippou_frm.h"

#include "common/Global.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "entry/Help_frm.h"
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

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <ostream>

// Checks the totals by product from database rows to grid, print and workbook, for sales and for
// purchases. The fixture stores a few lines, and open() sets the global mode before it loads the
// form, which takes its captions and data from that mode. setRange() then fills the boxes,
// refreshList() fills the grid, and printList() and exportExcel() put out what the grid holds.
// PrintTo stands in the global namespace, where QString is declared, so that GoogleTest finds it
// and shows strings readably when a comparison fails.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

class ProductTotals : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        // The work folder has to be open before the inserts below, which go through the shared
        // database handle.
        folder.open();
        const auto& db = dbAccess::gDB;
        db.execute(QStringLiteral("INSERT INTO Tor (Code, Namae) VALUES (5, '北商店'), (7, '南商店')"));
        db.execute(QStringLiteral("INSERT INTO Sir (Code, Namae) VALUES (3, '東問屋'), (4, '西問屋')"));
        struct Line {
            int eig, dno, eda;
            const char* date;
            const char* code;
            const char* name;
            // The partner is a customer for the sales lines and a supplier for the purchase lines,
            // so one struct serves both tables.
            int suu, gaku, partner;
        };
        // April by hand: code 123 has 2 + 1 pieces for 600 + 400, ABC-1 has 4 - 4 for 800 - 800,
        // X9 has 5 for 500. The line of 1 May has large figures, so taking it in by mistake would
        // be plain to see.
        const Line sales[] = {
            {1, 10, 1, "2024-04-03", "0000000000123", "りんご", 2, 600, 5},
            {2, 4, 1, "2024-04-20", "0000000000123", "林檎", 1, 400, 7},   // office 2
            {1, 11, 1, "2024-04-05", "ABC-1", "みかん", 4, 800, 5},
            {1, 12, 2, "2024-04-06", "ABC-1", "みかん", -4, -800, 7},
            {1, 13, 1, "2024-04-30", "X9", "ぶどう", 5, 500, 5},     // the changed slip ...
            {1, -13, 1, "2024-04-30", "X9", "ぶどう", -5, -500, 5},  // ... and its reversal
            {1, 14, 1, "2024-05-01", "0000000000123", "りんご", 9, 9000, 5},
        };
        for (const Line& l : sales)
            db.execute(QStringLiteral("INSERT INTO Dud (EigCode, Dno, Eda, Kubun, Hizuke, HinCode, "
                                      "HinNamae, Suu, UGaku, TorCode) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?)"),
                       {Value(l.eig), Value(l.dno), Value(l.eda), Value(QString::fromUtf8(l.date)),
                        Value(QString::fromUtf8(l.code)), Value(QString::fromUtf8(l.name)),
                        Value(l.suu), Value(Currency(l.gaku)), Value(l.partner)});
        // Both purchases are of one product, from different suppliers: together 15 pieces for
        // 2,000, and 5 for 500 with supplier 4 alone.
        const Line purchases[] = {
            {1, 20, 1, "2024-04-15", "0000000000777", "ねじ", 10, 1500, 3},
            {1, 21, 1, "2024-04-16", "0000000000777", "ねじ", 5, 500, 4},
        };
        for (const Line& l : purchases)
            db.execute(QStringLiteral("INSERT INTO Dsd (EigCode, Dno, Eda, Kubun, Hizuke, HinCode, "
                                      "HinNamae, Suu, UGaku, SirCode) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?)"),
                       {Value(l.eig), Value(l.dno), Value(l.eda), Value(QString::fromUtf8(l.date)),
                        Value(QString::fromUtf8(l.code)), Value(QString::fromUtf8(l.name)),
                        Value(l.suu), Value(Currency(l.gaku)), Value(l.partner)});
    }
    void TearDown() override
    {
        // Forms are dropped while the work folder, dialogs and clock of the fixture still exist.
        ui::FormRegistry::clear();
        guitest::flush();
    }

    RepoNippou_frm* open(const QString& mode)
    {
        // The mode has to be set before loading: the title and the partner caption already follow
        // it when the form has just opened.
        Global::gMode = mode;
        s = ui::FormRegistry::load<RepoNippou_frm>();
        return s;
    }
    // Takes dates as year/month/day and spreads them over boxes 0 to 2 and 3 to 5, with the
    // partner in box 6. Both texts need all three parts, since they are indexed without a check. A
    // partner left out empties its box.
    void setRange(const QString& from, const QString& to, const QString& partner = QString())
    {
        const QStringList a = from.split(u'/'), b = to.split(u'/');
        for (int k = 0; k < 3; ++k) {
            s->ebox(k)->setText(a[k]);
            s->ebox(3 + k)->setText(b[k]);
        }
        s->ebox(6)->setText(partner);
    }
    // The grid's rows below the caption row, cells trimmed and joined by "|".
    QStringList rows() const
    {
        QStringList r;
        for (int i = 1; i < s->List->rows(); ++i) {
            QStringList cells;
            for (int c = 0; c < s->List->cols(); ++c)
                cells << s->List->textMatrix(i, c).trimmed();
            r << cells.join(u'|');
        }
        return r;
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    // 10 May 2024 is a Friday. The date boxes start on this day, go back to it on a reset, and the
    // printed date comes from it.
    Clock::Scoped clock{QDateTime(QDate(2024, 5, 10), QTime(9, 0))};
    // Belongs to the form registry and is set anew by each open(); the helpers need it to be set.
    RepoNippou_frm* s = nullptr;
};

TEST_F(ProductTotals, AprilSalesOfEveryOfficeOneRowPerProduct)
{
    open(QStringLiteral("Uri"));
    EXPECT_EQ(s->caption(), QStringLiteral("商品別集計"));
    EXPECT_EQ(s->Title->caption(), QStringLiteral("商品別売上集計"));
    EXPECT_EQ(s->partnerCaption->caption(), QStringLiteral("得意先"));
    const QStringList captions{"コード", "名称", "数量", "単価", "金額"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(s->List->textMatrix(0, c).trimmed(), captions[c]);

    setRange(QStringLiteral("2024/4/1"), QStringLiteral("2024/4/30"));
    s->refreshList();
    EXPECT_EQ(dialogs.count(Kind::Alert), 0);
    // 123: 3 items for 1,000 in two offices, named by office 1's line; ABC-1: quantities
    // cancel (the masks show no zero); X9: the new line only, its reversal left out; the May line outside the range.
    EXPECT_EQ(rows(), (QStringList{"123|りんご|3|333.3|1,000", "ABC-1|みかん||0.0|",
                                   "X9|ぶどう|5|100.0|500", "合計||8||1,500"}));
}

TEST_F(ProductTotals, ModesAndPartnerFilter)
{
    // An empty partner box and 0 both mean all partners. With customer 7 the row for 123 takes the
    // name on that customer's own line, and -800 over -4 pieces gives a positive price of 200.0.
    const struct {
        const char* mode;
        const char* partner;
        QStringList want;
    } cases[] = {
        {"Uri", "", {"123|りんご|3|333.3|1,000", "ABC-1|みかん||0.0|", "X9|ぶどう|5|100.0|500", "合計||8||1,500"}},
        {"Uri", "0", {"123|りんご|3|333.3|1,000", "ABC-1|みかん||0.0|", "X9|ぶどう|5|100.0|500", "合計||8||1,500"}},
        {"Uri", "7", {"123|林檎|1|400.0|400", "ABC-1|みかん|-4|200.0|-800", "合計||-3||-400"}},
        {"Kai", "", {"777|ねじ|15|133.3|2,000", "合計||15||2,000"}},
        {"Kai", "4", {"777|ねじ|5|100.0|500", "合計||5||500"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.partner);
        open(QString::fromUtf8(c.mode));
        setRange(QStringLiteral("2024/4/1"), QStringLiteral("2024/4/30"), QString::fromUtf8(c.partner));
        s->refreshList();
        EXPECT_EQ(rows(), c.want);
        // The mode is taken when the form loads, so the form of one case has to go before the next
        // open() can bring up another mode.
        ui::FormRegistry::clear();
        guitest::flush();
    }
    open(QStringLiteral("Kai"));
    EXPECT_EQ(s->Title->caption(), QStringLiteral("商品別仕入集計"));
    EXPECT_EQ(s->partnerCaption->caption(), QStringLiteral("仕入先"));
}

TEST_F(ProductTotals, NothingFoundEmptiesTheGridAndResetsTheScreen)
{
    open(QStringLiteral("Uri"));
    ASSERT_TRUE(guitest::showAndActivate(s));
    const struct {
        const char* from;
        const char* to;
        const char* partner;
    } cases[] = {{"2024/4/30", "2024/4/1", ""}, {"2024/4/1", "2024/4/30", "99"}};
    // Two ways to find nothing: a range whose end lies before its start, and a partner without
    // lines. Each case first fills the grid with a good search, so that emptying it can be seen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        setRange(QStringLiteral("2024/4/1"), QStringLiteral("2024/4/30"), QStringLiteral("5"));
        s->refreshList();
        ASSERT_GT(s->List->rows(), 1);
        dialogs.clear();
        setRange(QString::fromUtf8(c.from), QString::fromUtf8(c.to), QString::fromUtf8(c.partner));
        // The name and the focus are put out of place by hand, which gives the reset something to
        // undo in both.
        s->sTorNamae->setText(QStringLiteral("北商店"));
        s->Command->setFocus();
        s->refreshList();
        guitest::flush();
        ASSERT_EQ(dialogs.count(Kind::Alert), 1);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("対象がありません。"));
        EXPECT_EQ(s->List->rows(), 1);
        // resetScreen: both dates back to today, the partner cleared, the first box in focus
        QStringList dates;
        for (int k = 0; k < 6; ++k)
            dates << s->ebox(k)->text().trimmed();
        EXPECT_EQ(dates.join(u','), QStringLiteral("2024,5,10,2024,5,10"));
        EXPECT_EQ(s->ebox(6)->text(), QString());
        EXPECT_EQ(s->sTorNamae->text(), QString());
        EXPECT_EQ(QApplication::focusWidget(), s->ebox(0));
    }
}

TEST_F(ProductTotals, KeysRewriteDatesLookUpThePartnerAndReset)
{
    open(QStringLiteral("Uri"));
    ASSERT_TRUE(guitest::showAndActivate(s));
    EXPECT_EQ(s->ebox(0)->text().trimmed(), QStringLiteral("2024"));
    EXPECT_EQ(s->weekdays->text(), QStringLiteral("金曜"));   // 2024-05-10

    // Day 31 of April is taken as the 30th, written back with its weekday.
    Utility::selectAllText(s->ebox(1));
    guitest::typeText(QStringLiteral("4"));
    guitest::sendKey(Enter);
    ASSERT_EQ(QApplication::focusWidget(), s->ebox(2));
    // The month box was selected by hand before typing, the day box is not: Enter brings the focus
    // here in such a way that 31 takes the place of the 10 already there.
    guitest::typeText(QStringLiteral("31"));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(2)->text().trimmed(), QStringLiteral("30"));
    EXPECT_EQ(s->weekdays->text(), QStringLiteral("火曜"));
    ASSERT_EQ(QApplication::focusWidget(), s->ebox(3));
    guitest::sendKey(Up);
    ASSERT_EQ(QApplication::focusWidget(), s->ebox(2));

    // F6 in the partner box: the customer lookup; the pick is taken as Enter.
    s->ebox(6)->setFocus();
    guitest::flush();
    QString kind;
    // Set up before F6 because the lookup is modal. Down and Enter take the second customer, code
    // 7.
    guitest::whenModal([&](QWidget* w) {
        kind = qobject_cast<Help_frm*>(w)->pState;
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(kind, QStringLiteral("Tor"));
    EXPECT_EQ(s->ebox(6)->text(), QStringLiteral("7"));
    EXPECT_EQ(s->sTorNamae->text(), QStringLiteral("南商店"));
    EXPECT_EQ(QApplication::focusWidget(), s->Command);

    // Enter on the button refreshes; F1 there resets everything to today.
    s->ebox(2)->setText(QStringLiteral("1"));
    guitest::sendKey(Enter);
    EXPECT_GT(s->List->rows(), 1);
    guitest::sendKey(F1);
    EXPECT_EQ(s->List->rows(), 1);
    // The month typed as 4 is back at 5, the month of the fixed clock.
    EXPECT_EQ(s->ebox(1)->text().trimmed(), QStringLiteral("5"));
    EXPECT_EQ(s->ebox(6)->text(), QString());
    EXPECT_EQ(s->sTorNamae->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), s->ebox(0));
}

TEST_F(ProductTotals, ThePrintCarriesThePeriodOfTheLastRefresh)
{
    open(QStringLiteral("Uri"));
    print::Recorder rec;
    // Before any refresh: the caption row alone, with the boxes' dates.
    s->printList();
    // Without a refresh there is no stored period to print, so the heading takes the dates in the
    // boxes, which are still today's.
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_TRUE(rec.pages()[0].find(QStringLiteral("2024年05月10日 (金曜)より2024年05月10日 (金曜)まで")))
        << rec.pages()[0].textList().join(u'\n').toStdString();
    EXPECT_TRUE(rec.pages()[0].find(QStringLiteral("コード")));
    EXPECT_FALSE(rec.pages()[0].find(QStringLiteral("合計")));

    setRange(QStringLiteral("2024/4/1"), QStringLiteral("2024/4/30"));
    s->refreshList();
    // These dates are in the boxes but not in the grid. The heading printed next must stay with
    // April, so that it agrees with the rows under it.
    setRange(QStringLiteral("2024/6/1"), QStringLiteral("2024/6/30"));   // typed, not refreshed
    rec.clear();
    s->printList();
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_TRUE(rec.pages()[0].find(QStringLiteral("2024年04月01日 (月曜)より2024年04月30日 (火曜)まで")));
}

TEST_F(ProductTotals, GoldenPdfAndWorkbookOfApril)
{
    const QString pdf = folder.filePath(QStringLiteral("april.pdf"));
    // The factory is global and holds a reference to the local path. It is put back straight after
    // printList(), before any ASSERT that could end the test early.
    const print::TargetFactory previous =
        print::setTargetFactory([&](const QString&, bool) { return print::pdfSurface(pdf); });
    QString opened;
    // Keeps the workbook's path in place of opening the file; the string it writes to is declared
    // first and so outlives it.
    excel::ScopedOpener opener([&](const QString& path) { opened = path; return true; });

    open(QStringLiteral("Uri"));
    setRange(QStringLiteral("2024/4/1"), QStringLiteral("2024/4/30"));
    s->refreshList();
    s->printList();
    print::setTargetFactory(previous);

    const auto pages = pdftext::pages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList& lines = pages[0];
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("商品別売上集計")));
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("2024年04月01日 (月曜)より2024年04月30日 (火曜)まで")));
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("日付05/10")));
    EXPECT_TRUE(pdftext::contains(lines, QStringLiteral("ページ 1")));
    const qsizetype caption = lines.indexOf(QStringLiteral("コード 名称 数量 単価 金額"));
    ASSERT_GE(caption, 0) << lines.join(u'\n').toStdString();
    // The list runs to the end of the page, so the total has to be the last line. ABC-1 comes out
    // with three fields, because its zero quantity and amount print as blanks and leave no text.
    EXPECT_EQ(lines.mid(caption + 1),
              (QStringList{"123 りんご 3 333.3 1,000", "ABC-1 みかん 0.0", "X9 ぶどう 5 100.0 500",
                           "合計 8 1,500"}));

    s->exportExcel();
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(QStringLiteral("商品別売上集計")));
    XlsxReader x(opened);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    // Caption row, three products and the total.
    EXPECT_EQ(x.rowCount(), 5);
    const QStringList captions{"コード", "名称", "数量", "単価", "金額"};
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(x.text(1, c), captions[c - 1]);
    EXPECT_TRUE(x.isText(2, 1));
    EXPECT_EQ(x.text(2, 1), QStringLiteral("123"));
    EXPECT_TRUE(x.isNumber(2, 3));
    EXPECT_EQ(x.number(2, 3), 3.0);
    // 1,000 over 3 pieces is 333.333..., but the cell holds the price as the grid shows it,
    // rounded to one decimal.
    EXPECT_DOUBLE_EQ(x.number(2, 4), 333.3);
    EXPECT_EQ(x.numberFormat(2, 4), QStringLiteral("#,##0.0"));
    EXPECT_EQ(x.number(2, 5), 1000.0);
    EXPECT_EQ(x.text(5, 1), QStringLiteral("合計"));
    EXPECT_EQ(x.number(5, 3), 8.0);
    EXPECT_EQ(x.number(5, 5), 1500.0);
}

TEST_F(ProductTotals, ExportRightAfterOpeningHoldsTheCaptionsAlone)
{
    QString opened;
    excel::ScopedOpener opener([&](const QString& path) { opened = path; return true; });
    open(QStringLiteral("Kai"));
    // Nothing has been refreshed, so the caption row is all there is to write. The file name still
    // follows the purchase mode.
    s->exportExcel();
    XlsxReader x(opened);
    ASSERT_TRUE(x.ok()) << qPrintable(x.error());
    EXPECT_EQ(x.rowCount(), 1);
    EXPECT_EQ(x.text(1, 5), QStringLiteral("金額"));
    EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(QStringLiteral("商品別仕入集計")));
}

}
