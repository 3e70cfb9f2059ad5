// The workbooks of the balance and sales lists, read back: headings of each mode, codes and
// amounts as numbers, the screen's names, no totals row, the file names.
#include "zandaka_fixture.h"

#include "GuiTest.h"
#include "XlsxReader.h"
#include "print/Workbook.h"
#include "reports/Zandaka_frm.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QFileInfo>

using reports::ListKind;
using reports::PartnerMonthList;

namespace {

class ListExport : public LedgerFixture {
protected:
    void SetUp() override
    {
        // The base has to open the work folder first, because standardFixture writes its rows
        // through the global database.
        LedgerFixture::SetUp();
        standardFixture();
    }
    // Drops the form that the F10 test loads while the fixture's own members still exist, since
    // TearDown runs before they are destroyed.
    void TearDown() override { ui::FormRegistry::clear(); }

    // Declared before the opener, whose callback appends to it, so it outlives that callback.
    QStringList opened;
    excel::ScopedOpener opener{[this](const QString& path) {
        opened << path;
        return true;
    }};

    static QStringList row(const XlsxReader& x, int r)
    {
        // Sheet rows and columns count from 1, and row 1 holds the headings.
        QStringList t;
        for (int c = 1; c <= x.colCount(); ++c)
            t << x.text(r, c);
        return t;
    }
};

TEST_F(ListExport, HeadingsNamesAndNumbersOfEachMode)
{
    const struct {
        ListKind kind;
        const char* mode;
        QString name;
        QStringList headings;
        QStringList firstRow;
        int rows;
    } cases[] = {
        {ListKind::Balance, "Uza", "残高一覧表",
         {"コード", "得意先", "前回請求額", "入金金額", "繰越金額", "今回売上金額", "返品値引等", "消費税額", "税込売掛残高"},
         {"10", "得意先Ａ", "100000", "80000", "20000", "50000", "-2200", "4780", "72580"}, 5},
        {ListKind::Balance, "Kza", "残高一覧表",
         {"コード", "仕入先", "前回未払額", "支払金額", "繰越金額", "今回仕入金額", "返品値引等", "消費税額", "税込買掛残高"},
         {"20", "仕入先Ａ", "40000", "40000", "0", "30000", "-1000", "2900", "31900"}, 2},
        {ListKind::Sales, "Uza", "売上一覧表",
         {"コード", "得意先", "今回売上金額", "返品値引等", "消費税額", "税込売上額"},
         {"10", "得意先Ａ", "50000", "-2200", "4780", "52580"}, 5},
        {ListKind::Sales, "Kza", "仕入一覧表",
         {"コード", "仕入先", "今回仕入金額", "返品値引等", "消費税額", "税込買上額"},
         {"20", "仕入先Ａ", "30000", "-1000", "2900", "31900"}, 2},
    };
    // The balance lists of both modes share one name, so the trace adds the mode. Clearing the
    // noted paths per case lets the check below expect exactly one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + c.mode);
        opened.clear();
        PartnerMonthList list(c.kind, c.mode);
        ASSERT_TRUE(list.query(4, 0, 1));
        const auto path = list.exportWorkbook();
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(opened, QStringList{*path});
        const QFileInfo file(*path);
        EXPECT_EQ(file.absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
        EXPECT_TRUE(file.fileName().startsWith(c.name)) << file.fileName().toStdString();
        EXPECT_EQ(file.suffix(), "xlsx");

        XlsxReader x(*path);
        ASSERT_TRUE(x.ok()) << qPrintable(x.error());
        EXPECT_EQ(x.rowCount(), 1 + c.rows);   // no totals row
        EXPECT_EQ(row(x, 1), c.headings);
        EXPECT_EQ(row(x, 2), c.firstRow);
        // Only the name in column 2 is text. Amounts stay plain numbers, 72580 and not "72,580",
        // so the sheet can calculate with them.
        for (int col = 1; col <= x.colCount(); ++col) {
            EXPECT_EQ(x.isNumber(2, col), col != 2) << col;
            EXPECT_EQ(x.numberFormat(2, col), "General") << col;
        }
    }
}

TEST_F(ListExport, DestinationRowCarriesTheCustomerCodeAndBothNames)
{
    PartnerMonthList list(ListKind::Balance, "Uza");
    ASSERT_TRUE(list.query(4, 31, 1));
    const auto path = list.exportWorkbook();
    ASSERT_TRUE(path.has_value());
    XlsxReader x(*path);
    ASSERT_TRUE(x.ok());
    // Sheet row 4 is the third list row, after the headings, 10 and 12. The screen's "12-1"
    // becomes the number 12 here, so the destination shows only in the name.
    EXPECT_EQ(row(x, 4), (QStringList{"12", "得意先Ｃ 納入先１", "5000", "3000", "2000", "20000", "0", "2000", "24000"}));
    EXPECT_EQ(x.number(4, 1), 12.0);
}

TEST_F(ListExport, F10AfterF1ExportsTheKeptList)
{
    // No list is built directly in this test, so the receivables mode is given through the global,
    // before the form is loaded.
    Global::gMode = "Uza";
    auto* f = ui::FormRegistry::load<Zandaka_frm>();
    ASSERT_TRUE(guitest::showAndActivate(f));
    f->ebox(0)->setText("4");
    f->ebox(1)->setText("31");
    f->Command_Click();
    guitest::sendKey(ui::key::F1);
    guitest::sendKey(ui::key::F10);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), f->DoExcel);
    XlsxReader x(opened[0]);
    ASSERT_TRUE(x.ok());
    // The headings plus 10, 12 and 12-1, which shows that month 4 and closing day 31 came from the
    // two boxes.
    EXPECT_EQ(x.rowCount(), 4);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

}
