// The slip's lines without a database: row amounts, line and slip tax by the partner's terms,
// totals, inserting and deleting lines, and the checks before a save.
#include "slips/SlipModel.h"

#include "FakeSlipHost.h"
#include "common/Global.h"
#include "support/FakeDialogs.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using slips::RowBox;
using slips::SlipModel;
using slips::TotalLabel;

// One typed row, filled by position. The amount is given rather than worked out, so a test can
// make it disagree with quantity x price. zeiFlag is the tax class: 1 exclusive, 2 inclusive, 3
// untaxed, 4 typed tax, 0 no class.
struct L {
    QString code;
    QString qty;
    QString price;
    QString amount;
    int zeiFlag;
};

// Runs SlipModel against a fake host and fake dialogs. Tests either go through enter() or set host
// cells and model lines themselves, then read the tax from the lines and the totals from the host.
class SlipModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default date, 10 May 2024, lies before the switch date, so a test that leaves the
        // date alone is taxed at 5: 1,000 gives 50. The fiscal year runs from April 2024 to March
        // 2025.
        Global::gZeiritu = Currency(5);
        Global::gNewZeiritu = Currency(8);
        Global::gZeiChangeDate = QDate(2024, 9, 30);
        Global::gNendo = 2024;
        Global::gFirstMonth = 4;
        Global::gLastMonth = 3;
        host.year = QStringLiteral("2024");
        host.month = QStringLiteral("5");
        host.day = QStringLiteral("10");
        host.partner = 1;
        host.slipNo = QStringLiteral("12");
        model.terms = {1, 1, 3, 31};
    }
    // The globals outlive a test, so rates, fiscal year and the era setting must be put back or
    // they would leak into the next one.
    void TearDown() override { Global::resetToStartValues(); }

    // The lines as the line fields leave them: typed rows stored, each line's tax worked out,
    // the totals shown with the slip tax.
    void enter(const std::vector<L>& ls)
    {
        for (size_t r = 0; r < ls.size(); ++r)
            host.typeRow(int(r), 0, ls[r].code, ls[r].qty, ls[r].price, ls[r].amount);
        // The tax is worked out on the model's lines, not on the host's cells, so the rows must be
        // stored before the class is set and calcLineTax runs.
        model.storeRows(0);
        for (size_t r = 0; r < ls.size(); ++r) {
            model.lines[r].ZeiFlag = ls[r].zeiFlag;
            model.calcLineTax(int(r));
        }
        // The slip-wide tax needs every line in place, so this comes after the loop. It can also
        // change a line's ZeiGaku that calcLineTax has just set.
        model.dispTotals(true);
    }
    std::vector<int64_t> taxes(int n) const
    {
        std::vector<int64_t> t;
        for (int i = 0; i < n; ++i)
            t.push_back(model.lines[i].ZeiGaku.roundHalfEven());
        return t;
    }
    // Shown totals are padded by their mask; trimming leaves the figure itself to compare.
    QString total(TotalLabel t) { return host.totals[t].trimmed(); }

    // Members are built in declaration order, and model takes host in its initialiser, so host has
    // to stay above it.
    FakeDialogs dialogs;
    FakeSlipHost host;
    SlipModel model{QStringLiteral("Dur"), host};
};

// The same three exclusive lines, 6,000 in all, under each notice. Notice 2 taxes the slip as a
// whole and puts 6,000 x 5% = 300 on the first exclusive line; notice 3 taxes each line, 50 + 100
// + 150; notices 1 and 4 leave the slip without tax.
TEST_F(SlipModelTest, SlipTaxFollowsTheTaxNotice)
{
    struct Case {
        int notice;
        std::vector<int64_t> taxes;
        const char* taxTotal;
    };
    const Case cases[] = {
        {1, {0, 0, 0}, "0"},
        {2, {300, 0, 0}, "300"},
        {3, {50, 100, 150}, "300"},
        {4, {0, 0, 0}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        model.terms.Zeituuchi = int16_t(c.notice);
        enter({{"1", "1", "1000", "1,000", 1}, {"2", "1", "2000", "2,000", 1}, {"3", "1", "3000", "3,000", 1}});
        EXPECT_EQ(taxes(3), c.taxes);
        EXPECT_EQ(total(TotalLabel::Tax), QLatin1String(c.taxTotal));
        EXPECT_EQ(total(TotalLabel::Net), QStringLiteral("6,000"));
    }
    // The rows show the slip tax with its own mask: a zero shows as "0".
    EXPECT_EQ(host.cell(1, RowBox::Zei).trimmed(), QStringLiteral("0"));
}

TEST_F(SlipModelTest, TypedTaxIsZeroedOnlyWhereTheInvoiceCarriesTheTax)
{
    for (int notice : {1, 3}) {
        SCOPED_TRACE(notice);
        model.terms.Zeituuchi = int16_t(notice);
        enter({{"1", "1", "1000", "1,000", 4}});
        // 77 is not the 50 that 5% of 1,000 would give, so a recomputed tax could not pass for the
        // typed one. It is set after enter(), and the second dispTotals decides whether it stands.
        model.lines[0].ZeiGaku = Currency(77);
        model.dispTotals(true);
        EXPECT_EQ(model.lines[0].ZeiGaku, notice == 1 ? Currency() : Currency(77));
    }
}

TEST_F(SlipModelTest, InclusiveLineSplitsItsAmountExactly)
{
    enter({{"1", "1", "1050", "1,050", 2}});
    // UGaku holds the net while the box keeps the typed gross: 1,050 x 5 / 105 = 50 tax, leaving
    // 1,000.
    EXPECT_EQ(model.lines[0].UGaku, Currency(1000));
    EXPECT_EQ(model.lines[0].ZeiGaku, Currency(50));
    EXPECT_EQ(host.cell(0, RowBox::UGaku).trimmed(), QStringLiteral("1,050"));
    EXPECT_EQ(host.rows[0].taxCaption, QStringLiteral("内  税"));
    // Per invoice: an inclusive line keeps the tax split out of its amount.
    model.terms.Zeituuchi = 1;
    enter({{"1", "1", "1000", "1,000", 2}});
    // 1,000 x 5 / 105 is 47.62, held as 48, so the net is 952. The sum is checked too, because the
    // two parts must give back the typed amount without losing a yen.
    EXPECT_EQ(model.lines[0].UGaku + model.lines[0].ZeiGaku, Currency(1000));
    EXPECT_EQ(model.lines[0].ZeiGaku, Currency(48));
    EXPECT_EQ(total(TotalLabel::Grand), QStringLiteral("1,000"));
}

// Hsu picks the rounding, and each method works on the size of the figure, away from its sign. 5%
// of -1,234 is -61.7: truncating gives -61, where rounding down would give -62, and the other two
// give -62. For an inclusive -1,000 the tax is -47.62; it is rounded first and the net takes the
// rest, so -47 goes with -953 and -48 with -952.
TEST_F(SlipModelTest, ReturnsAndDiscountsRoundSymmetricallyAboutZero)
{
    struct Case {
        const char* what;
        int16_t method;
        L line;
        int64_t net;
        int64_t tax;
    };
    const Case cases[] = {
        {"return, truncate", 1, {"1", "-2", "617", "-1,234", 1}, -1234, -61},
        {"return, half away", 2, {"1", "-2", "617", "-1,234", 1}, -1234, -62},
        {"return, up", 3, {"1", "-2", "617", "-1,234", 1}, -1234, -62},
        {"discount, truncate", 1, {"1", "1", "-1234", "-1,234", 1}, -1234, -61},
        {"inclusive discount, truncate", 1, {"1", "1", "-1000", "-1,000", 2}, -953, -47},
        {"inclusive discount, half away", 2, {"1", "1", "-1000", "-1,000", 2}, -952, -48},
        {"inclusive discount, up", 3, {"1", "1", "-1000", "-1,000", 2}, -952, -48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.terms.Hsu = c.method;
        enter({c.line});
        EXPECT_EQ(model.lines[0].UGaku, Currency(int(c.net)));
        EXPECT_EQ(model.lines[0].ZeiGaku, Currency(int(c.tax)));
    }
}

// The switch date is the last day of the old rate: 30 September gives 50 on 1,000, 1 October gives
// 80. Both notices are tried because the tax per line and the tax on the whole slip must choose
// the same rate.
TEST_F(SlipModelTest, RateChangesTheDayAfterTheSwitch)
{
    struct Case {
        const char* month;
        const char* day;
        int notice;
        int tax;
    };
    const Case cases[] = {{"9", "30", 3, 50}, {"10", "1", 3, 80}, {"9", "30", 2, 50}, {"10", "1", 2, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.month) + "/" + c.day + " notice " + std::to_string(c.notice));
        host.month = QLatin1String(c.month);
        host.day = QLatin1String(c.day);
        model.terms.Zeituuchi = int16_t(c.notice);
        enter({{"1", "1", "1000", "1,000", 1}});
        EXPECT_EQ(model.lines[0].ZeiGaku, Currency(c.tax));
    }
}

// Under notice 2 the slip tax rests on the exclusive lines alone: (1,000 + 2,000) x 5% = 150,
// while the class-less 500 counts in the net of 3,500 and adds no tax.
TEST_F(SlipModelTest, BlankedAndClassLessLines)
{
    model.terms.Zeituuchi = 2;
    enter({{"1", "1", "1000", "1,000", 1}, {"2", "1", "2000", "2,000", 1}, {"3", "1", "500", "500", 0}});
    // A line without a class is its amount, untaxed.
    EXPECT_EQ(model.lines[2].UGaku, Currency(500));
    EXPECT_EQ(model.lines[2].ZeiGaku, Currency());
    EXPECT_EQ(total(TotalLabel::Net), QStringLiteral("3,500"));
    EXPECT_EQ(total(TotalLabel::Tax), QStringLiteral("150"));

    // Blanking the first line's code: it no longer counts, and the slip tax moves to the
    // next exclusive line.
    host.rows[0].text[RowBox::HinCode] = QString();
    // Blanking the cell changes the host alone; storing the rows carries the empty code into the
    // line, which then drops out of the totals: 2,000 + 500 net, and 2,000 x 5% = 100 tax.
    model.storeRows(0);
    model.dispTotals(true);
    EXPECT_EQ(model.lines[0].ZeiGaku, Currency(150));   // left as it was, not counted
    EXPECT_EQ(model.lines[1].ZeiGaku, Currency(100));
    EXPECT_EQ(total(TotalLabel::Net), QStringLiteral("2,500"));
    EXPECT_EQ(total(TotalLabel::Tax), QStringLiteral("100"));
}

// Profit is the selling sum less the cost sum, and the margin is profit over the selling sum. A
// sales slip sells at UGaku and costs SGaku: 1,000 - 600 = 400, or 40%. On a purchase slip the two
// change places, so the same 400 is divided by the second-price sum of 1,000, not by the 600 paid.
TEST_F(SlipModelTest, ProfitAndMarginBySlipKind)
{
    enter({{"1", "2", "500", "1,000", 3}});
    EXPECT_EQ(total(TotalLabel::Margin), QStringLiteral("***.**"));   // no second-price sum
    host.rows[0].text[RowBox::SGaku] = QStringLiteral("600");
    model.storeRows(0);
    model.dispTotals(true);
    EXPECT_EQ(total(TotalLabel::Profit), QStringLiteral("400"));
    EXPECT_EQ(total(TotalLabel::Margin), QStringLiteral("40.00"));

    FakeSlipHost purchaseHost;
    purchaseHost.year = host.year;
    purchaseHost.month = host.month;
    purchaseHost.day = host.day;
    SlipModel purchase(QStringLiteral("Dsr"), purchaseHost);
    purchaseHost.typeRow(0, 0, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("600"),
                         QStringLiteral("600"), QStringLiteral("1000"), QStringLiteral("1,000"));
    purchase.storeRows(0);
    purchase.lines[0].ZeiFlag = 3;
    purchase.calcLineTax(0);
    purchase.dispTotals(true);
    EXPECT_EQ(purchaseHost.totals[TotalLabel::Profit].trimmed(), QStringLiteral("400"));
    EXPECT_EQ(purchaseHost.totals[TotalLabel::Margin].trimmed(), QStringLiteral("40.00"));

    // No net amount: "***.**" as well.
    enter({{"1", "0", "500", "0", 3}});
    EXPECT_EQ(total(TotalLabel::Margin), QStringLiteral("***.**"));
}

TEST_F(SlipModelTest, RowAmountsRoundAsTheMaskAndSkipStarQuantities)
{
    // After the code come quantity, price, amount, second price and second amount. 3 x 12.50 =
    // 37.5 shows as 38 and 3 x 10.25 = 30.75 as 31.
    host.typeRow(0, 0, "1", "3", "12.50", "", "10.25", "");
    model.calcRowAmounts(0);
    EXPECT_EQ(host.cell(0, RowBox::UGaku).trimmed(), QStringLiteral("38"));
    EXPECT_EQ(host.cell(0, RowBox::SGaku).trimmed(), QStringLiteral("31"));
    host.typeRow(1, 0, "1", "*", "12.50", "999", "", "5");
    model.calcRowAmounts(1);
    // Compared without trimming: the cell must still hold the typed text itself, which shows that
    // the star row was neither recalculated nor masked.
    EXPECT_EQ(host.cell(1, RowBox::UGaku), QStringLiteral("999"));
    EXPECT_EQ(host.cell(1, RowBox::SGaku), QStringLiteral("5"));
    // Shown again, a star quantity stays as typed.
    model.storeRows(0);
    model.showLines(0);
    EXPECT_EQ(host.cell(1, RowBox::Suu), QStringLiteral("*"));
    EXPECT_EQ(host.cell(0, RowBox::Suu), QStringLiteral("     3"));
}

TEST_F(SlipModelTest, InsertAndDeleteLines)
{
    // Fifteen used lines: no room.
    for (int i = 0; i < slips::LineCount; ++i)
        model.lines[i].HinCode = QString::number(i + 1);
    model.insertRow(0);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("行がいっぱいです。")});
    EXPECT_EQ(model.lines[0].HinCode, QStringLiteral("1"));
    EXPECT_EQ(model.lines[14].HinCode, QStringLiteral("15"));

    // Scrolled to 9, row 0 inserts before line 10.
    model.lines[14] = slips::SlipLine::empty();
    model.Bar = 9;
    model.insertRow(0);
    EXPECT_TRUE(model.lines[9].HinCode.isEmpty());
    EXPECT_EQ(model.lines[9].Suu, QStringLiteral("0"));
    EXPECT_EQ(model.lines[10].HinCode, QStringLiteral("10"));
    EXPECT_EQ(model.lines[14].HinCode, QStringLiteral("14"));
    EXPECT_EQ(model.lines[8].HinCode, QStringLiteral("9"));
    EXPECT_EQ(host.rows[0].lineNo, QStringLiteral("10"));

    // Deleting line 1 of 3 moves the others up and recomputes the totals.
    model.Bar = 0;
    model.terms.Zeituuchi = 3;
    // enter() types just the rows it is given, so the codes left from the insert part have to be
    // cleared first or they would remain used lines.
    model.initLines();
    enter({{"1", "1", "100", "100", 3}, {"2", "1", "200", "200", 3}, {"3", "1", "300", "300", 3}});
    // 200 and 300 move up, which leaves 500 net. The place freed at the end must be empty, or the
    // last line would count twice.
    model.deleteRow(0);
    EXPECT_EQ(model.lines[0].HinCode, QStringLiteral("2"));
    EXPECT_EQ(model.lines[1].HinCode, QStringLiteral("3"));
    EXPECT_FALSE(model.lines[2].used());
    EXPECT_FALSE(model.lines[14].used());
    EXPECT_EQ(total(TotalLabel::Net), QStringLiteral("500"));
    EXPECT_EQ(host.focus.last(), QStringLiteral("kubun0"));
    EXPECT_TRUE(host.cell(2, RowBox::HinCode).isEmpty());
}

// checkAmounts returns true when the user chooses to correct the line, which holds the save back,
// and false when there is no difference or the user ignores it.
TEST_F(SlipModelTest, AmountCheckComparesWholeYenAndAsksOnce)
{
    // 3 x 12.50 shown as 38 passes; a star quantity and an empty line are not checked.
    enter({{"1", "3", "12.50", "38", 1}, {"2", "*", "10", "7", 1}, {"3", "", "", "", 1}});
    EXPECT_FALSE(model.checkAmounts());
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::Confirm), 0);

    enter({{"1", "3", "12.50", "38", 1}, {"2", "1", "10", "10", 1}, {"3", "2", "10", "25", 1}, {"4", "1", "1", "9", 1}});
    dialogs.answerConfirm(true);
    EXPECT_TRUE(model.checkAmounts());
    ASSERT_EQ(dialogs.count(FakeDialogs::Kind::Confirm), 1);   // only the first one
    EXPECT_EQ(dialogs.last().text, QStringLiteral("3行で金額が個数×単価でありません。"));
    EXPECT_EQ(dialogs.last().first, QStringLiteral("修正"));
    EXPECT_EQ(dialogs.last().second, QStringLiteral("無視"));
    dialogs.answerConfirm(false);
    EXPECT_FALSE(model.checkAmounts());
}

// checkInput returns true when something holds the save back. A bad slip number or date ends the
// checks at once, while partner, destination and amounts are gone through together, so one call
// can report all three.
TEST_F(SlipModelTest, InputChecksInOrder)
{
    const QString bad = QStringLiteral("伝票番号が不正です。");
    for (const char* no : {"", "-57", "10-3", "1e3", "0"}) {
        SCOPED_TRACE(no);
        dialogs.clear();
        host.focus.clear();
        host.slipNo = QLatin1String(no);
        // With the year blank the date is bad as well; a single alert proves that the check
        // stopped at the slip number.
        host.year.clear();   // not reached
        EXPECT_TRUE(model.checkInput());
        EXPECT_EQ(dialogs.alerts(), QStringList{bad});
        EXPECT_EQ(host.focus, QStringList{QStringLiteral("slipNo")});
    }
    // Leading blanks, as the mask leaves them, are accepted, so the check moves on and it is 30
    // February that gets refused.
    host.slipNo = QStringLiteral("    57");
    host.year = QStringLiteral("2024");
    host.month = QStringLiteral("2");
    host.day = QStringLiteral("30");
    dialogs.clear();
    EXPECT_TRUE(model.checkInput());
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("日付が不正です。")});

    // Partner, destination and amounts are all checked, in this order.
    host.day = QStringLiteral("29");
    host.partner = 0;
    host.destinations = 2;
    // 2 x 10 is 20, not 21, so the amount question comes up after the two missing fields, and the
    // focus list shows the order of the three.
    enter({{"1", "2", "10", "21", 3}});
    dialogs.clear();
    host.focus.clear();
    dialogs.answerConfirm(true);
    EXPECT_TRUE(model.checkInput());
    EXPECT_EQ(dialogs.alerts(), (QStringList{QStringLiteral("得意先が記入されていません。"),
                                             QStringLiteral("納入先が記入されていません。")}));
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::Confirm), 1);
    EXPECT_EQ(host.focus, (QStringList{"partner", "destination", "kubun0"}));

    // All well.
    host.partner = 1;
    host.destinationIsChosen = true;
    enter({{"1", "2", "10", "20", 3}});
    dialogs.clear();
    EXPECT_FALSE(model.checkInput());
    EXPECT_TRUE(dialogs.calls().empty());

    // A copy of the valid host with just the partner removed, so the one alert can come from
    // nothing else. It names the supplier where the sales slip named the customer.
    FakeSlipHost purchaseHost = host;
    purchaseHost.partner = 0;
    SlipModel purchase(QStringLiteral("Dsr"), purchaseHost);
    EXPECT_TRUE(purchase.checkInput());
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("仕入先が記入されていません。")});
}

// A date after the closing day belongs to the next month: with closing day 20, 20 May is month 5
// and 21 May is month 6. 25 March 2024 is taken because it bills to April, the first month. 25
// March 2025 runs past the last month and becomes 13, which keeps it apart from the opening
// April's 4, but a date of 1 April 2025 is out of range.
TEST_F(SlipModelTest, BillingMonthByClosingDay)
{
    struct Case {
        int sime;
        const char* y;
        const char* m;
        const char* d;
        const char* getudo;
    };
    const Case cases[] = {
        {20, "2024", "5", "20", "5"},   {20, "2024", "5", "21", "6"},   {31, "2024", "5", "31", "5"},
        {20, "2025", "3", "25", "13"},  {20, "2024", "3", "25", "4"},   {31, "2025", "3", "31", "3"},
        {31, "2024", "3", "31", "RangeOver"}, {20, "2025", "4", "1", "RangeOver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.y) + "/" + c.m + "/" + c.d + " closing " + std::to_string(c.sime));
        dialogs.clear();
        model.terms.Sime = int16_t(c.sime);
        host.year = QLatin1String(c.y);
        host.month = QLatin1String(c.m);
        host.day = QLatin1String(c.d);
        const bool inside = QLatin1String(c.getudo) != QLatin1String("RangeOver");
        EXPECT_EQ(model.checkGetudo(), inside);
        EXPECT_EQ(model.slipGetudo, QLatin1String(c.getudo));
        EXPECT_EQ(dialogs.alerts(), inside ? QStringList() : QStringList{QStringLiteral("対象年度の範囲内ではありません。")});
    }
    // Era years.
    Global::gWareki = 1;
    // Era year 36 has to be read as 2024 (1988 + 36) for May to fall inside the fiscal year. The
    // closing day is still 20 from the last case, so 1 May stays in month 5.
    host.year = QStringLiteral("36");
    host.month = QStringLiteral("5");
    host.day = QStringLiteral("1");
    EXPECT_TRUE(model.checkGetudo());
    EXPECT_EQ(model.slipGetudo, QStringLiteral("5"));
}

}
