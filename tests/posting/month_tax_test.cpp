// The month tax of an account: which lines count, by notice, tax class, cash or credit and
// the side of the switch date.
#include "LedgerFixture.h"

#include "posting/MonthTax.h"

using namespace ledgertest;

namespace {

class MonthTaxTest : public LedgerFixture {
protected:
    // Sixteen lines in month 5: every tax class 1..4 x credit/cash x before/after the switch.
    // The stored tax of each is its own power of two, so a sum tells which lines counted; the
    // amounts of the exclusive lines are 1010 / 2030 (credit / cash, up to the switch date) and
    // 4050 / 8070 (after it). A reversal row and a line of month 6 must never count.
    void seed(posting::LedgerKind kind, int code)
    {
        const int amount[2][2] = {{1010, 4050}, {2030, 8070}};   // [cash][after]
        int dno = code * 10;
        for (int cash = 0; cash < 2; ++cash) {
            std::vector<Line> lines;
            for (int zf = 1; zf <= 4; ++zf)
                for (int after = 0; after < 2; ++after)
                    lines.push_back({0, after ? kNew : kSwitch, amount[cash][after],
                                     1 << ((zf - 1) * 4 + cash * 2 + after), zf});
            lines.push_back({0, kOld, 5000, 1 << 20, 1, 6});
            ++dno;
            if (kind == posting::LedgerKind::Customer)
                sale(1, dno, code, 0, cash == 1, lines);
            else
                purchase(1, dno, code, cash == 1, lines);
        }
        const std::vector<Line> reversal{{0, kOld, -3000, -(1 << 21), 2}, {0, kOld, -3000, -(1 << 22), 1}};
        if (kind == posting::LedgerKind::Customer) {
            sale(1, 9000 + code, code, 0, false, reversal);
            reverse("Dur", "Dud", 1, 9000 + code);
        } else {
            purchase(1, 9000 + code, code, false, reversal);
            reverse("Dsr", "Dsd", 1, 9000 + code);
        }
    }
};

TEST_P(MonthTaxTest, ByNoticeAndLine)
{
    struct Case {
        posting::LedgerKind kind;
        int code;
        int notice;   // 0: missing from the master
        int expected;
    };
    const posting::LedgerKind C = posting::LedgerKind::Customer;
    const posting::LedgerKind S = posting::LedgerKind::Supplier;
    const Case cases[] = {
        // inclusive 240 + old rate on 1010 + 2030 (150) + new rate on 4050 + 8070 (970)
        {C, 1, 1, 1360},
        // suppliers: credit slips only: 240 + 1010 (50) + 4050 (320)
        {S, 1, 1, 610},
        // stored tax of classes 1, 2 and 4: 15 + 240 + 61440
        {C, 2, 2, 61695}, {C, 3, 3, 61695}, {C, 4, 4, 61695}, {C, 9, 9, 61695},
        {S, 2, 2, 61695}, {S, 3, 3, 61695}, {S, 4, 4, 61695}, {S, 9, 9, 61695},
        // missing partner: inclusive lines only
        {C, 99, 0, 240}, {S, 99, 0, 240},
    };
    for (const Case& c : cases) {
        if (c.notice != 0) {
            if (c.kind == C)
                tor(c.code, c.notice, 2, 2);
            else
                sir(c.code, c.notice, 2, 2);
        }
        seed(c.kind, c.code);
    }
    for (const Case& c : cases) {
        const posting::LedgerKey key{c.kind, c.code, 0, 1};
        EXPECT_EQ(posting::MonthTax::of(ctx, key, 5), Currency(c.expected))
            << (c.kind == C ? "customer " : "supplier ") << c.code;
    }

    // The work rows of a run give the same sums.
    posting::Ledger::deleteWorkRows(ctx, C);
    posting::Ledger::deleteWorkRows(ctx, S);
    for (const Case& c : cases)
        exec(c.kind == C ? QStringLiteral("INSERT INTO temp.TtoWork (TorCode, NouCode, EigCode, Getudo) VALUES (?, 0, 1, ?)")
                         : QStringLiteral("INSERT INTO temp.TsiWork (SirCode, EigCode, Getudo) VALUES (?, 1, ?)"),
             {Value(c.code), Value(posting::Ledger::workGetudo(5, 1))});
    posting::MonthTax::insertWorkRows(ctx, C);
    posting::MonthTax::insertWorkRows(ctx, S);
    for (const Case& c : cases) {
        const posting::Ledger::Tables& t = posting::Ledger::tables(c.kind);
        dao::Recordset rs = ctx.db.openRecordset(
            QStringLiteral("SELECT COALESCE(SUM(ZeiGaku), 0) AS Tax FROM %1 WHERE %2 = ? AND Getudo < -501")
                .arg(t.work, t.keys.front()),
            {Value(c.code)});
        rs.setFieldType("Tax", dao::FieldType::Currency);
        EXPECT_EQ(rs["Tax"].toCurrency(), Currency(c.expected)) << "work rows of " << c.code;
    }
    posting::Ledger::deleteWorkRows(ctx, C);
    posting::Ledger::deleteWorkRows(ctx, S);
}

INSTANTIATE_TEST_SUITE_P(FirstMonth, MonthTaxTest, ::testing::Values(4));

}
