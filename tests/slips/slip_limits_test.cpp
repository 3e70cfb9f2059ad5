// A slip at the edge of the money range, through the model as the screen saves it: the largest
// slip the boxes allow saves whole; a line, a total or a clamped value outside the range is
// refused, named and focused, and nothing is written.
#include "slips/SlipModel.h"

#include "FakeSlipHost.h"
#include "OfficeOne.h"
#include "common/Global.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "posting/PostingRun.h"
#include "support/FakeDialogs.h"
#include "support/TempWorkFolder.h"
#include "ui/KeyCodes.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using slips::RowBox;
using slips::SlipModel;

int count(const QString& sql) { return dbAccess::gDB.scalar(sql).toLong(); }

struct Line {
    QString qty;
    QString price;
    QString amount;   // empty: quantity x price, as the boxes work it out
    int zeiFlag = 1;
};

class SlipLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.open();
        enterOfficeOne(false);
        startSlip(host, model, QStringLiteral("5"), 31, false);
    }

    // The lines as the rows leave them (first six visible), then F10.
    void save(const std::vector<Line>& ls)
    {
        for (size_t i = 0; i < ls.size(); ++i) {
            slips::SlipLine& l = model.lines[i];
            l.Kubun = 0;
            l.HinCode = QString::number(i + 1);
            l.HinNamae = QStringLiteral("品");
            l.Suu = ls[i].qty;
            l.UTanka = ls[i].price;
            l.STanka = l.SGaku = QStringLiteral("0");
            l.UGakuText = ls[i].amount;
            l.ZeiFlag = ls[i].zeiFlag;
        }
        model.showLines(0);
        for (int r = 0; r < slips::RowCount && r < int(ls.size()); ++r)
            if (ls[size_t(r)].amount.isEmpty())
                model.calcRowAmounts(r);
        for (size_t i = slips::RowCount; i < ls.size(); ++i)
            if (ls[i].amount.isEmpty())   // off screen: as the rows left them
                model.lines[i].UGakuText =
                    (Utility::toCur(ls[i].qty) * Utility::toCur(ls[i].price)).roundHalfAway(0).toString();
        model.storeRows(0);
        int key = ui::key::F10;
        model.funcKey(key);
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    FakeSlipHost host;
    SlipModel model{QStringLiteral("Dur"), host};
};

TEST_F(SlipLimits, TheLargestSlipTheBoxesAllowSavesWhole)
{
    // Quantity six digits, price at its mask's top, fifteen lines, exclusive and inclusive.
    std::vector<Line> ls;
    for (int i = 0; i < slips::LineCount; ++i)
        ls.push_back({QStringLiteral("999999"), QStringLiteral("9999999.99"), QString(), i % 2 ? 2 : 1});
    save(ls);
    ASSERT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dud WHERE Suu = 999999 AND "
                                   "(CASE ZeiFlag WHEN 2 THEN UGaku + ZeiGaku ELSE UGaku END) = 99999899900000000")),
              15);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dud WHERE typeof(UGaku) <> 'integer' OR typeof(ZeiGaku) <> 'integer'")), 0);
    // the inclusive line's split, worked out wider than the amount x 100 would allow
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dud WHERE ZeiFlag = 2 AND UGaku = 90908999909090000")), 7);

    // ...and posts: every ledger figure stays an exact integer.
    Global::gFirstMonth = 4;
    Global::gLastMonth = 3;
    ASSERT_TRUE(posting::runPosting(posting::PostingContext::fromGlobals(), -1))
        << dialogs.alerts().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dud WHERE ThiFlag <> 0")), 0);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM TtoD WHERE KTotal > 0")), 0);
    const std::pair<const char*, const char*> ledgers[] = {
        {"Tto", "typeof(Zan)"},
        {"TtoD", "typeof(Zenkaigaku), typeof(Gaku), typeof(ZeiGaku), typeof(KTotal)"},
        {"Thi", "typeof(Zan)"},
        {"ThiD", "typeof(UGaku), typeof(UTotal)"},
    };
    for (const auto& [table, types] : ledgers)
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 'real' IN (%2)").arg(table, types)), 0) << table;
}

TEST_F(SlipLimits, AValueOutsideTheRangeIsRefusedNamedAndNotStored)
{
    const QString top = QStringLiteral("999999");
    struct Case {
        const char* what;
        std::vector<Line> lines;
        QString message;
        QString focus;   // row and box of FakeSlipHost
    };
    const Case cases[] = {
        {"quantity the conversion would clamp", {{"12", "1", "12"}, {"12345678901", "1", "12345678901"}},
         "2行目の数量が大きすぎます。", "row1box2"},
        {"price of twenty digits", {{"1", "12345678901234567890", "1"}}, "1行目の単価が大きすぎます。", "row0box5"},
        {"amount beyond the range", {{"*", "0", "1000000000000000"}}, "1行目の金額が大きすぎます。", "row0box6"},
        {"quantity x price beyond the range", {{top, "922338127.00", ""}}, "1行目の金額が大きすぎます。", "row0box6"},
        {"two untaxed amounts of fifteen digits", {{"*", "0", "900000000000000", 3}, {"*", "0", "900000000000000", 3}},
         "2行目で合計金額が大きすぎます。", "row1box6"},
        {"one amount of fifteen digits and its tax", {{"*", "0", "900000000000000"}}, "1行目で合計金額が大きすぎます。",
         "row0box6"},
        {"two lines at the boxes' top", {{top, "500000000.00", "", 3}, {top, "500000000.00", "", 3}},
         "2行目で合計金額が大きすぎます。", "row1box6"},
        {"the total named on a line off screen",
         {{"1", "1", ""}, {"1", "1", ""}, {"1", "1", ""}, {"1", "1", ""}, {"1", "1", ""}, {"1", "1", ""},
          {"*", "0", "900000000000000", 3}, {"*", "0", "900000000000000", 3}},
         "8行目で合計金額が大きすぎます。", "row0box6"},   // scrolled to it
    };
    for (const Case& c : cases) {
        model.initLines();
        dialogs.clear();
        host.focus.clear();
        save(c.lines);
        EXPECT_EQ(dialogs.alerts(), QStringList{c.message}) << c.what;
        EXPECT_EQ(host.focus.value(0), c.focus) << c.what;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dud")), 0) << c.what;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Dur")), 0) << c.what;
        EXPECT_EQ(model.slipMode, QStringLiteral("NEW")) << c.what;
        EXPECT_TRUE(model.lines[0].used()) << c.what;   // the screen keeps what was typed
    }
}

TEST_F(SlipLimits, AnOverflowingProductShowsItsFigureNotTheLinesEarlierOne)
{
    host.typeRow(0, 0, QStringLiteral("1"), QStringLiteral("999999"), QStringLiteral("9999999999.99"), QStringLiteral("5"));
    model.calcRowAmounts(0);
    EXPECT_EQ(host.cell(0, RowBox::UGaku), QStringLiteral("9,999,989,999,990,000"));
    model.storeRows(0);
    model.lines[0].ZeiFlag = 1;
    model.calcLineTax(0);
    model.dispTotals(true);
    EXPECT_EQ(host.totals[slips::TotalLabel::Grand], QStringLiteral("**********"));
}

}
