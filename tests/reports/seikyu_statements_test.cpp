// Invoice statements on the recording surface: which statements a run prints and in what
// order, their rows, heads and feet, paging, the range run's full-size printing and amounts
// wider than their column.
#include "reports/Seikyu_frm.h"

#include "seikyu_fixture.h"

#include "SlipScenario.h"
#include "common/dbAccess.h"
#include "posting/PostingRun.h"
#include "posting/Rebuild.h"

#include <set>

namespace {

class InvoiceStatements : public InvoiceFixture {
protected:
    int run(int month, int sime, int from = 0, int to = 0, bool ranged = true)
    {
        seikyu::RunInput in;
        in.month = int16_t(month);
        in.sime = int16_t(sime);
        in.ranged = ranged;
        in.from = from;
        in.to = to;
        print::Session session(QStringLiteral("請求書"));
        return statements.issueInvoices(in);
    }
    std::vector<QStringList> pageLines() const
    {
        std::vector<QStringList> out;
        for (const print::Page& p : rec.pages())
            out.push_back(lines(p));
        return out;
    }

    // The posting run over the pending lines of the fiscal year from April 2024.
    static bool post()
    {
        posting::PostingContext ctx = posting::PostingContext::fromGlobals();
        ctx.firstMonth = 4;
        ctx.lastMonth = 3;
        ctx.firstDay = QDate(2024, 4, 1);
        ctx.nendo = 2024;
        ctx.zeiritu = Currency(10);
        ctx.newZeiritu = Currency(10);
        ctx.zeiChangeDate = QDate(2024, 9, 30);
        return posting::runPosting(ctx, -1);
    }
    // The rows' amounts of a statement page and its foot's.
    static std::pair<int, int> rowsAndFoot(const QStringList& page)
    {
        int sum = 0;
        for (int r = 3; r < page.size() - 1; ++r)
            sum += page[r].section(u' ', -1).remove(u',').toInt();
        return {sum, page.back().section(u' ', 0, 0).remove(u',').toInt()};
    }

    print::Recorder rec;
    seikyu::Statements statements;
};

TEST_F(InvoiceStatements, RangeRunPrintsEachBillingAccountOnceInOrder)
{
    EXPECT_EQ(run(4, 31, 12, 30), 5);
    const std::vector<QStringList> expected = {
        {"ページ 1", "得意先十二", "2024 4 末 (12)",
         "りんご 2 1,000 2,000", "りんご 1 1,200 1,200", "みかん 8 500 4,000",   // no reversal line
         "7,200 720 7,920"},
        // The summary: destinations billed through the customer that have lines.
        {"ページ 1", "得意先三十", "2024 4 末 (30)", "納入先一 1,199", "2,199 219 2,418"},
        // The whole customer: own slips and destination 1, not the separately billed 2; the
        // unit price is the floor of amount / quantity, blank without a quantity.
        {"ページ 1", "得意先三十", "2024 4 末 (30)",
         "ぶどう 4 250 1,000", "なし 3 333 1,000", "値引 2 -151 -301", "送料 500",
         "2,199 219 2,418"},
        {"ページ 1", "納入先一", "2024 4 末 (30-1)",
         "なし 3 333 1,000", "値引 2 -150 -301", "送料 500", "1,199 119 1,318"},
        {"ページ 1", "納入先二", "2024 4 末 (30-2)", "もも 5 200 1,000", "1,000 100 1,100"},
    };
    const auto pages = pageLines();
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i], expected[i]);
        EXPECT_EQ(rec.pages()[i].run, int(i));   // each statement its own run
        EXPECT_EQ(rec.pages()[i].width, 15600);
        EXPECT_EQ(rec.pages()[i].height, 8880);
    }
    // The whole customer's foot is the sum of its amounts.
    int sum = 0;
    for (int r = 3; r < pages[2].size() - 1; ++r)
        sum += pages[2][r].section(u' ', -1).remove(u',').toInt();
    EXPECT_EQ(QString::number(sum), pages[2].back().section(u' ', 0, 0).remove(u','));

    // Positions on the form.
    const print::Page& p = rec.pages()[0];
    EXPECT_EQ(at(p, 720, 720), "得意先十二");
    EXPECT_EQ(at(p, 4080, 1200), "(12)");
    EXPECT_EQ(at(p, 7680, 240), "ページ 1");
    EXPECT_EQ(at(p, 600, 2400), "りんご");
    EXPECT_EQ(at(p, 7440, 2880).trimmed(), "4,000");
    EXPECT_EQ(at(p, 3840, 7920).trimmed(), "7,200");
    EXPECT_EQ(at(p, 5640, 7920).trimmed(), "720");
    EXPECT_EQ(at(p, 7200, 7920).trimmed(), "7,920");
}

TEST_F(InvoiceStatements, HeadShowsTheBillingYearMonthAndClosingDay)
{
    const struct {
        int month, sime, customer, wareki;
        int yearX;
        const char* year;
        const char* day;
    } cases[] = {
        {4, 31, 12, 0, 840, "2024", "末"},
        {3, 31, 12, 0, 840, "2025", "末"},    // before the first fiscal month: the next year
        {4, 5, 20, 0, 840, "2024", " 5"},
        {4, 31, 12, 1, 720, "平成 36", "末"},
        {3, 31, 12, 1, 720, "平成 37", "末"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        rec.clear();
        Global::gWareki = int16_t(c.wareki);
        ASSERT_EQ(run(c.month, c.sime, c.customer, c.customer), 1);
        const print::Page& p = rec.pages().at(0);
        EXPECT_EQ(at(p, c.yearX, 1200), QString::fromUtf8(c.year));
        EXPECT_EQ(at(p, 2040, 1200), QString::number(c.month));
        EXPECT_EQ(at(p, 2760, 1200), QString::fromUtf8(c.day));
    }
    Global::gWareki = 0;
}

TEST_F(InvoiceStatements, TwentyTwoRowsTakeTwoPagesWithTheFootOnTheLast)
{
    ASSERT_EQ(run(4, 31, 40, 40), 1);
    const auto pages = pageLines();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), 3 + 21);
    EXPECT_EQ(pages[0].front(), "ページ 1");
    EXPECT_EQ(pages[0].back(), "商品21 1 100 100");
    EXPECT_EQ(pages[1], (QStringList{"ページ 2", "得意先四十", "2024 4 末 (40)", "商品22 1 100 100",
                                     "2,200 220 2,420"}));
}

TEST_F(InvoiceStatements, LongSummaryRepeatsItsFiguresOnEveryPageOnce)
{
    ASSERT_EQ(run(4, 31, 50, 50), 2 + 23);   // summary, whole customer, 23 destinations
    // The summary: 23 destinations over two pages, the three figures once on each.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QStringList l = lines(rec.pages().at(size_t(i)));
        EXPECT_EQ(l.back(), "230 23 253");
        EXPECT_EQ(l.filter(QStringLiteral("230")).size(), 1);
        int atFoot = 0;
        for (const print::TextOp& t : rec.pages()[size_t(i)].texts)
            atFoot += int(t.y + 0.5) == 7920 ? 1 : 0;
        EXPECT_EQ(atFoot, 3);
    }
    EXPECT_EQ(lines(rec.pages()[0]).at(3), "店01 10");
    EXPECT_EQ(lines(rec.pages()[1]), (QStringList{"ページ 2", "得意先五十", "2024 4 末 (50)", "店22 10", "店23 10",
                                                  "230 23 253"}));
    // Then the whole customer (one product of 23 pieces) and the destinations.
    EXPECT_EQ(lines(rec.pages()[2]).at(3), "配送 23 10 230");
    EXPECT_EQ(lines(rec.pages()[3]).at(2), "2024 4 末 (50-1)");
}

TEST_F(InvoiceStatements, RunsThatPrintNothing)
{
    const struct {
        const char* what;
        int month, sime, from, to;
        bool ranged;
    } cases[] = {
        {"last code below the first", 4, 31, 30, 12, true},
        {"no customer of that closing day", 4, 10, 0, 0, false},
        {"no month row", 6, 31, 12, 12, true},
        {"closing day of no customer in the range", 4, 5, 30, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.month, c.sime, c.from, c.to, c.ranged), 0);
        EXPECT_TRUE(rec.pages().empty());
    }
    // KTotal 0: nothing for that account (destination 3 of customer 30 above); a customer row
    // of 0 prints neither summary nor whole customer, the destinations still print.
    exec("UPDATE TtoD SET KTotal = 0 WHERE TorCode = 30 AND NouCode = 0");
    EXPECT_EQ(run(4, 31, 30, 30), 2);
    EXPECT_EQ(lines(rec.pages()[0]).at(2), "2024 4 末 (30-1)");
    EXPECT_EQ(lines(rec.pages()[1]).at(2), "2024 4 末 (30-2)");
    // No destination with a figure: the customer with destinations still prints its summary
    // and the whole customer, not a plain statement.
    rec.clear();
    exec("UPDATE TtoD SET KTotal = 2199 WHERE TorCode = 30 AND NouCode = 0");
    exec("UPDATE TtoD SET KTotal = 0 WHERE TorCode = 30 AND NouCode <> 0");
    EXPECT_EQ(run(4, 31, 30, 30), 2);
    EXPECT_EQ(lines(rec.pages()[0]).at(3), "納入先一 1,199");
    EXPECT_EQ(lines(rec.pages()[1]).at(2), "2024 4 末 (30)");
}

TEST_F(InvoiceStatements, RangeRunPrintsAtFullSizeInTheReducedMode)
{
    Global::gTaiwanMode = true;
    struct Reset {
        ~Reset() { Global::gTaiwanMode = false; }
    } reset;
    auto sizes = [&] {
        std::set<double> s;
        for (const print::Page& p : rec.pages())
            for (const print::TextOp& t : p.texts)
                if (!t.text.trimmed().isEmpty())
                    s.insert(t.points);
        return s;
    };
    ASSERT_EQ(run(4, 5, 20, 20), 1);
    EXPECT_EQ(sizes(), std::set<double>{11});
    EXPECT_FALSE(print::PB().NoReduce);

    rec.clear();
    ASSERT_EQ(run(4, 5, 0, 0, false), 1);
    EXPECT_EQ(sizes(), std::set<double>{10});   // 11 x 9 / 10, rounded
    EXPECT_FALSE(print::PB().NoReduce);

    // A run without a range leaves the flag as another part set it.
    rec.clear();
    print::PB().NoReduce = true;
    ASSERT_EQ(run(4, 5, 0, 0, false), 1);
    EXPECT_EQ(sizes(), std::set<double>{11});
    EXPECT_TRUE(print::PB().NoReduce);
}

TEST_F(InvoiceStatements, AmountWiderThanItsColumnPrintsStarsAndTheFootInFull)
{
    tor(60, QStringLiteral("得意先六十"), 31);
    slip(6001, 60, 0, {{"11", "大口", 1, 12345678, 12345678}});
    ledger(60, 0, 4, 12345678, 0);
    ASSERT_EQ(run(4, 31, 60, 60), 1);
    const QStringList l = lines(rec.pages().at(0));
    EXPECT_EQ(l.at(3), "大口 1 ******* *********");
    EXPECT_EQ(l.at(4), "12,345,678 12,345,678");
}

TEST_F(InvoiceStatements, AlphaIsTheFloorOfAmountOverQuantity)
{
    const struct {
        Value suu, gaku;
        const char* shown;
    } cases[] = {
        {Value(3), Value(Currency(1000)), "333"},
        {Value(2), Value(Currency(-301)), "-151"},
        {Value(0), Value(Currency(500)), "0"},
        {Value::null(), Value(Currency(500)), "0"},
        {Value(-3), Value(Currency(1000)), "-334"},
    };
    // One destination, so the whole-customer statement (the one with the computed price) prints.
    tor(70, QStringLiteral("得意先七十"), 31);
    nou(70, 1, QStringLiteral("一"), 1);
    exec("INSERT INTO Dur (Dno, TorCode, NouCode, EigCode) VALUES (9001, 70, 1, 1)");
    ledger(70, 0, 4, 1, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        exec("DELETE FROM Dud WHERE Dno = 9001");
        exec("INSERT INTO Dud (Dno, Eda, HinCode, HinNamae, Suu, UTanka, UGaku, EigCode, Getudo) "
             "VALUES (9001, 1, 'X', 'X', ?, 0, ?, 1, 4)",
             {c.suu, c.gaku});
        rec.clear();
        ASSERT_EQ(run(4, 31, 70, 70), 2);   // summary and whole customer
        const print::Page& whole = rec.pages().at(1);
        const QString shown = at(whole, 6480, 2400).trimmed();
        EXPECT_EQ(shown.isEmpty() ? QStringLiteral("0") : shown, QString::fromUtf8(c.shown));
    }
}

// One row per product (its code in any case) and price, named as the first of its lines by
// slip and row; the rows in code order.
TEST_F(InvoiceStatements, ARowIsNamedAfterItsFirstLine)
{
    tor(71, QStringLiteral("得意先七一"), 31);
    for (int dno : {9010, 9011, 9012})
        exec("INSERT INTO Dur (Dno, TorCode, NouCode, EigCode) VALUES (?, 71, 0, 1)", {Value(dno)});
    ledger(71, 0, 4, 1, 0);
    const struct {
        int dno, eda;
        const char *code, *name;
        int price;
    } lines[] = {
        {9011, 1, "b1", "後の伝票", 100}, {9010, 3, "B1", "最初の伝票の三行目", 100}, {9010, 2, "A1", "甲", 50},
        {9012, 1, "b1", "別の単価", 120}, {9010, 4, "b1", "四行目", 100},
    };
    for (const auto& l : lines)
        exec("INSERT INTO Dud (Dno, Eda, HinCode, HinNamae, Suu, UTanka, UGaku, EigCode, Getudo) "
             "VALUES (?, ?, ?, ?, 1, ?, ?, 1, 4)",
             {Value(l.dno), Value(l.eda), Value(QString::fromUtf8(l.code)), Value(QString::fromUtf8(l.name)),
              Value(Currency(l.price)), Value(Currency(l.price))});
    ASSERT_EQ(run(4, 31, 71, 71), 1);
    const print::Page& page = rec.pages().at(0);
    QStringList names;
    for (int y = 2400; y < 2400 + 240 * 3; y += 240)
        names << at(page, 600, y).trimmed();
    EXPECT_EQ(names, (QStringList{"甲", "最初の伝票の三行目", "別の単価"}));
    EXPECT_EQ(at(page, 5232, 2400 + 240).trimmed(), "3");
}

TEST_F(InvoiceStatements, FeetOfPostedLedgersMatchTheLinesOfTheirStatements)
{
    // Pending slips of a customer with a destination billed through it and one billed
    // separately, carried into the ledger by the posting run itself.
    tor(80, QStringLiteral("得意先八十"), 31);
    exec("UPDATE Tor SET Zeituuchi = 1, HsuType = 1, Hsu = 1 WHERE Code = 80");
    nou(80, 1, QStringLiteral("通し"), 1);
    nou(80, 2, QStringLiteral("別請求"), 2);
    slip(8001, 80, 0, {{"21", "自社分", 2, 1000, 2000}}, 4, 1, -1);
    slip(8002, 80, 1, {{"22", "通し分", 3, 500, 1500}, {"23", "値引", 1, -200, -200}}, 4, 1, -1);
    slip(8003, 80, 2, {{"24", "別請求分", 1, 3000, 3000}}, 4, 1, -1);
    ASSERT_TRUE(post());

    ASSERT_EQ(run(4, 31, 80, 80), 4);
    const auto pages = pageLines();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0], (QStringList{"ページ 1", "得意先八十", "2024 4 末 (80)", "通し 1,300", "3,300 330 3,630"}));
    const struct {
        size_t page;
        const char* head;
        int total;
    } statements[] = {{1, "2024 4 末 (80)", 3300}, {2, "2024 4 末 (80-1)", 1300}, {3, "2024 4 末 (80-2)", 3000}};
    for (const auto& st : statements) {
        SCOPED_TRACE(st.head);
        const QStringList& p = pages[st.page];
        EXPECT_EQ(p.at(2), QString::fromUtf8(st.head));
        EXPECT_EQ(rowsAndFoot(p), std::make_pair(st.total, st.total));
    }
}

// A customer with destinations: each statement holds its own lines. A product's lines group
// without regard to ASCII letter case and by unit price across destinations, named after their
// first line; a slip naming no destination is the customer's own but not destination 0's in
// the summary; a destination billed on its own is in neither the whole customer nor the
// summary; one the master lacks is billed through the customer.
TEST_F(InvoiceStatements, EachStatementOfACustomerWithDestinationsHoldsItsOwnLines)
{
    tor(90, QStringLiteral("得意先九十"), 31);
    nou(90, 0, QStringLiteral("本店"), 1);
    nou(90, 1, QStringLiteral("通し"), 1);
    nou(90, 2, QStringLiteral("別請求"), 2);
    slip(9001, 90, 0, {{"ab", "最初", 1, 100, 100}});
    exec("UPDATE Dur SET NouCode = NULL WHERE Dno = 9001");
    slip(9002, 90, 0, {{"AB", "二番", 2, 100, 200}, {"", "送料", 0, 0, 50}});
    exec("UPDATE Dud SET HinCode = NULL, Suu = NULL, UTanka = NULL WHERE Dno = 9002 AND Eda = 2");
    slip(9003, 90, 1, {{"Ab", "三番", 3, 100, 300}, {"ab", "別単価", 1, 120, 120}});
    exec("UPDATE Dud SET TorCode = NULL WHERE Dno = 9003 AND Eda = 2");   // its header's customer's
    slip(9004, 90, 2, {{"ab", "別請求分", 4, 100, 400}});
    slip(9005, 90, 3, {{"cd", "宛先なし", 1, 10, 10}});
    ledger(90, 0, 4, 780, 78);
    ledger(90, 1, 4, 420, 42);
    ledger(90, 2, 4, 400, 40);

    ASSERT_EQ(run(4, 31, 90, 90), 5);
    const std::vector<QStringList> expected = {
        {"ページ 1", "得意先九十", "2024 4 末 (90)", "本店 250", "通し 420", "780 78 858"},
        {"ページ 1", "得意先九十", "2024 4 末 (90)", "送料 50", "最初 6 100 600", "別単価 1 120 120",
         "宛先なし 1 10 10", "780 78 858"},
        {"ページ 1", "得意先九十", "2024 4 末 (90)", "送料 50", "最初 3 100 300", "780 78 858"},
        {"ページ 1", "通し", "2024 4 末 (90-1)", "三番 3 100 300", "別単価 1 120 120", "420 42 462"},
        {"ページ 1", "別請求", "2024 4 末 (90-2)", "別請求分 4 100 400", "400 40 440"},
    };
    EXPECT_EQ(pageLines(), expected);
}

// Slips another tool wrote: a line naming another customer than its header, or none, is billed
// to its header's customer, on the invoice as in the ledger.
TEST_F(InvoiceStatements, ALineIsBilledToItsHeadersCustomerAsItsLedgerCountsIt)
{
    tor(81, QStringLiteral("得意先八一"), 31);
    tor(82, QStringLiteral("得意先八二"), 31);
    slip(8101, 81, 0, {{"31", "八一分", 1, 1000, 1000}, {"32", "八二分", 2, 500, 1000}}, 4, 1, -1);
    exec("UPDATE Dud SET TorCode = 82 WHERE Dno = 8101 AND Eda = 2");
    // A slip with a line naming no customer and one naming its header's: each counts once.
    slip(8201, 82, 0, {{"33", "名なし", 3, 100, 300}, {"34", "八二自身", 1, 200, 200}}, 4, 1, -1);
    exec("UPDATE Dud SET TorCode = NULL WHERE Dno = 8201 AND Eda = 1");
    ASSERT_TRUE(post());

    ASSERT_EQ(run(4, 31, 81, 82), 2);
    const auto pages = pageLines();
    ASSERT_EQ(pages.size(), 2u);
    const struct {
        int tor;
        const char* head;
        int total;
    } statements[] = {{81, "2024 4 末 (81)", 2000}, {82, "2024 4 末 (82)", 500}};
    for (size_t i = 0; i < 2; ++i) {
        const auto& st = statements[i];
        SCOPED_TRACE(st.head);
        EXPECT_EQ(pages[i].at(2), QString::fromUtf8(st.head));
        EXPECT_EQ(rowsAndFoot(pages[i]), std::make_pair(st.total, st.total));
        EXPECT_EQ(dbAccess::gDB
                      .scalar("SELECT KTotal FROM TtoD WHERE TorCode = ? AND NouCode = 0 AND EigCode = 1 AND Getudo = 4",
                              {Value(st.tor)})
                      .toCurrency(),
                  Currency(st.total));
    }
}

// Generated slips whose lines another tool changed or wrote: naming another customer than their
// header, none, text or a fraction, on the customer's own slips and on destinations billed
// through it and separately. Posted before they changed (as any head posts the slip screen's
// slips), posted as they are, and rebuilt: each line is billed to its header's customer and
// destination, so every statement's rows add up to the total its ledger prints, and the rebuild
// prints what the day-to-day posting printed.
TEST_F(InvoiceStatements, LinesNamingAnotherCustomerAreBilledToTheirHeadersAfterPostingAndRebuild)
{
    for (const char* sql : {"DELETE FROM Dud", "DELETE FROM Dur", "DELETE FROM TtoD", "DELETE FROM Tto",
                            "DELETE FROM Nou", "DELETE FROM Tor"})
        exec(sql);
    SlipScenario scenario({.seed = 102, .customers = 8, .products = 6});
    scenario.setUp();
    const posting::PostingContext ctx = SlipScenario::context();
    const auto foreign = [] {
        exec("UPDATE Dud SET TorCode = CASE rowid % 4 WHEN 0 THEN TorCode % 8 + 1 WHEN 1 THEN NULL WHEN 2 THEN 'abc' "
             "ELSE 2.5 END WHERE rowid % 3 = 0 AND typeof(TorCode) = 'integer'");
    };
    // Every statement of office 1's year, from the first page of each.
    const auto invoices = [&] {
        rec.clear();
        for (int month = 1; month <= 12; ++month)
            for (int sime : {10, 20, 31})
                run(month, sime, 1, 8);
        std::vector<std::vector<QStringList>> out;
        for (const QStringList& page : pageLines()) {
            if (page.value(0) == "ページ 1")
                out.emplace_back();
            out.back().push_back(page);
        }
        return out;
    };
    const auto expectRowsAddUp = [](const std::vector<std::vector<QStringList>>& statements) {
        ASSERT_GT(statements.size(), 20u);
        for (size_t i = 0; i < statements.size(); ++i) {
            const std::vector<QStringList>& pages = statements[i];
            // A summary is followed by its customer's whole statement, under the same head.
            if (i + 1 < statements.size() && statements[i + 1].front().value(2) == pages.front().value(2))
                continue;
            int rows = 0;
            for (const QStringList& page : pages) {
                const qsizetype end = &page == &pages.back() ? page.size() - 1 : page.size();
                for (qsizetype r = 3; r < end; ++r)
                    rows += page[r].section(u' ', -1).remove(u',').toInt();
            }
            EXPECT_EQ(rows, pages.back().back().section(u' ', 0, 0).remove(u',').toInt())
                << pages.front().join(" / ").toStdString();
        }
    };

    scenario.play({.newSlips = 80});
    ASSERT_TRUE(posting::runPosting(ctx, -1));
    foreign();
    ASSERT_GT(dbAccess::gDB
                  .scalar("SELECT COUNT(*) FROM Dud l JOIN Dur h ON h.EigCode = l.EigCode AND h.Dno = l.Dno "
                          "WHERE l.EigCode = 1 AND l.TorCode = h.TorCode % 8 + 1 AND h.NouCode = 2")
                  .toLong(),
              0);
    expectRowsAddUp(invoices());

    scenario.play({.newSlips = 30, .edits = 4, .deletions = 2});
    foreign();
    ASSERT_TRUE(posting::runPosting(ctx, -1)) << dialogs.alerts().join('\n').toStdString();
    const auto posted = invoices();
    expectRowsAddUp(posted);
    ASSERT_TRUE(posting::runRebuild(ctx, {1}, posting::rangeMonths(1, 12), posting::RebuildLedgers::Customers))
        << dialogs.alerts().join('\n').toStdString();
    EXPECT_TRUE(invoices() == posted);
}

}
