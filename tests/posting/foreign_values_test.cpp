// Values another program wrote into a slip line: each is posted as the slip screen reads it,
// or the posting run and the rebuild refuse the whole run naming the slip, its line and the
// column, with a true reason. No REAL and no other figure reaches a ledger.
#include "PostingRunFixture.h"

#include "posting/Rebuild.h"

using namespace ledgertest;

namespace {

// A foreign value (an SQL expression) in one column of a line; an empty reason: posted as
// the slip screen reads it.
struct Foreign {
    const char* what;
    const char* column;
    const char* value;
    const char* reason;
};

const Foreign kForeign[] = {
    {"text with separators", "UGaku", "'1,000'", "伝票の金額が数値ではありません。"},
    {"full-width digits", "UGaku", "'１０００'", "伝票の金額が数値ではありません。"},
    {"a fraction of the unit", "UGaku", "10000000.5", "伝票の金額に0.0001円未満の端数があります。"},
    {"a REAL beyond the range", "UGaku", "-1e19", "伝票の金額が大きすぎます。"},
    {"bytes", "UGaku", "x'31303030'", "伝票の金額が数値ではありません。"},
    {"tax as text", "ZeiGaku", "'５０'", "伝票の消費税額が数値ではありません。"},
    {"a fraction of a quantity", "Suu", "1.5", "伝票の数量が整数ではありません。"},
    {"a kind as text", "Kubun", "'売上'", "伝票の区分が数値ではありません。"},
    {"a tax class as a fraction", "ZeiFlag", "1.5", "伝票の税区分が整数ではありません。"},
    {"a month as text", "Getudo", "'5月'", "伝票の月度が数値ではありません。"},
    // A kind or billing month the slip screen does not offer: the amount would be in no column
    // or no partner's month while the quantity reached the product.
    {"billing month 0", "Getudo", "0", "伝票の月度が正しくありません。"},
    {"billing month 99", "Getudo", "99", "伝票の月度が正しくありません。"},
    {"billing month -3", "Getudo", "-3", "伝票の月度が正しくありません。"},
    {"no billing month", "Getudo", "NULL", "伝票の月度がありません。"},
    {"line kind 7", "Kubun", "7", "伝票の区分が正しくありません。"},
    {"line kind -1", "Kubun", "-1", "伝票の区分が正しくありません。"},
    {"no line kind", "Kubun", "NULL", "伝票の区分がありません。"},
    {"a NUL in the product code", "HinCode", "'A1' || char(0) || 'x'", "伝票の商品コードに使えない文字があります。"},
    {"a product code as bytes", "HinCode", "x'4131'", "伝票の商品コードに使えない文字があります。"},
    // Stored as the integer it is (the column's affinity): posted as shown.
    {"a REAL whole number", "UGaku", "10000000.0", ""},
    {"whole digits as text", "UGaku", "'20000000'", ""},
    {"no amount", "UGaku", "NULL", ""},
    {"no tax", "ZeiGaku", "NULL", ""},
    {"no quantity", "Suu", "NULL", ""},
};

class ForeignValuesTest : public PostingRunFixture {
protected:
    void SetUp() override
    {
        PostingRunFixture::SetUp();
        tor(100, 2);
        sir(100, 2);
    }

    // Slip 7 of two lines, pending or posted.
    void slip(bool sales, int thiFlag)
    {
        productSlip(sales, 1, 7, {{.hin = "A1", .suu = 1, .ugaku = 500}, {.hin = "A1", .suu = 2, .ugaku = 800}}, 100,
                    thiFlag);
    }
    // The slip with the foreign value in its second line.
    void seed(bool sales, const Foreign& f, int thiFlag = -1)
    {
        slip(sales, thiFlag);
        exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE Dno = 7 AND Eda = 2")
                 .arg(sales ? "Dud" : "Dsd", QLatin1String(f.column), QLatin1String(f.value)));
    }

    // The slip's amounts as the slip screen reads them, against the customer's or supplier's
    // month and the product's month.
    void expectPostedAsShown(bool sales)
    {
        dao::Recordset rs = ctx.db.openRecordset(QStringLiteral("SELECT UGaku, Suu FROM %1 WHERE Dno = 7")
                                                     .arg(sales ? "Dud" : "Dsd"));
        Currency amount;
        int quantity = 0;
        for (; !rs.eof(); rs.moveNext()) {
            amount += rs["UGaku"].toCurrency();
            quantity += rs["Suu"].toLong();
        }
        const posting::LedgerKey key = sales ? customer(100) : supplier(100);
        EXPECT_EQ(month(key, 5).amounts.Gaku, amount);
        EXPECT_EQ(ctx.db.scalar(QStringLiteral("SELECT %1 FROM ThiD WHERE HinCode = 'A1' AND Getudo = 5")
                                    .arg(sales ? "UGaku" : "SGaku"))
                      .toCurrency(),
                  amount);
        EXPECT_EQ(stock("A1", 5), sales ? QStringLiteral("0/%1/-%1/-%1/0").arg(quantity)
                                        : QStringLiteral("%1/0/%1/%1/0").arg(quantity));
    }

    bool rebuild()
    {
        return posting::runRebuild(ctx, {1}, posting::rangeMonths(first(), last()), posting::RebuildLedgers::All);
    }

    // The refusal of a line: the reason, then the slip and its line.
    static std::string refusal(const char* reason, bool sales, int dno, int line)
    {
        return (QString::fromUtf8(reason) + QStringLiteral("\r%1　営業所 1　伝票No.%2　%3行目")
                                               .arg(sales ? "売上伝票" : "仕入伝票")
                                               .arg(dno)
                                               .arg(line))
            .toStdString();
    }
};

TEST_P(ForeignValuesTest, APostingRunPostsAForeignValueAsShownOrRefusesItsSlip)
{
    for (const bool oneRead : {true, false})
        for (const bool sales : {true, false})
            for (const Foreign& f : kForeign) {
                SCOPED_TRACE(std::string(f.what) + (sales ? ", sales" : ", purchases")
                             + (oneRead ? ", one read" : ", SQL"));
                const SummedWay way(oneRead);
                seed(sales, f);
                if (*f.reason) {
                    EXPECT_EQ(refused([this] { return run(); }).toStdString(),
                              refusal(f.reason, sales, 7, 2));
                } else {
                    ASSERT_TRUE(run());
                    expectPostedAsShown(sales);
                }
                EXPECT_TRUE(ledgerViolations(ctx.db, first(), last()).isEmpty());
                clearSlipsAndLedgers();
            }
}

TEST_P(ForeignValuesTest, TheRebuildPostsAForeignValueAsShownOrRefusesItsSlip)
{
    for (const bool oneRead : {true, false})
        for (const Foreign& f : kForeign) {
            SCOPED_TRACE(std::string(f.what) + (oneRead ? ", one read" : ", SQL"));
            const SummedWay way(oneRead);
            seed(true, f, 0);
            if (*f.reason) {
                EXPECT_EQ(refused([this] { return rebuild(); }).toStdString(),
                          refusal(f.reason, true, 7, 2));
            } else {
                ASSERT_TRUE(rebuild());
                expectPostedAsShown(true);
            }
            EXPECT_TRUE(ledgerViolations(ctx.db, first(), last()).isEmpty());
            clearSlipsAndLedgers();
        }
}

// The month tax reads the month's posted lines too: one changed since it was posted refuses
// the run that would recompute that month's tax from it.
TEST_P(ForeignValuesTest, APostedLineTheMonthTaxReadsIsRefusedToo)
{
    exec("UPDATE Tor SET Zeituuchi = 1");
    for (const bool oneRead : {true, false}) {
        SCOPED_TRACE(oneRead ? "one read" : "SQL");
        const SummedWay way(oneRead);
        productSlip(true, 1, 6, {{.ugaku = 1000, .zeiFlag = 1}});
        ASSERT_TRUE(run());
        exec("UPDATE Dud SET UGaku = '1,000' WHERE Dno = 6");
        productSlip(true, 1, 7, {{.ugaku = 500, .zeiFlag = 1}});
        EXPECT_EQ(refused([this] { return run(); }).toStdString(),
                  refusal("伝票の金額が数値ではありません。", true, 6, 1));
        clearSlipsAndLedgers();
    }
}

// A posted line of an account and month that a pending slip touches, changed since by another
// program: the month tax reads that month's lines, so a value it reads refuses the run naming
// that line, and one it does not read lets the slip post, the same on both paths (the pending
// lines in one month, or in months enough for the tax to read the table). The rebuild of the
// month reads every column: it refuses each of them, on both paths.
TEST_P(ForeignValuesTest, APostedLineOfATouchedMonthGivesOneAnswerOnBothPaths)
{
    struct Changed {
        Foreign value;
        bool taxReadsIt;
    };
    const Changed changed[] = {
        {{"a fraction of a quantity", "Suu", "2.5", "伝票の数量が整数ではありません。"}, false},
        {{"a kind as a fraction", "Kubun", "0.5", "伝票の区分が整数ではありません。"}, false},
        {{"a NUL in the product code", "HinCode", "'A1' || char(0)", "伝票の商品コードに使えない文字があります。"}, false},
        {{"a date that is not one", "Hizuke", "'20240510'", "伝票の日付が正しくありません。"}, false},
        {{"an amount as text", "UGaku", "'1,000'", "伝票の金額が数値ではありません。"}, true},
        {{"a tax class as a fraction", "ZeiFlag", "1.5", "伝票の税区分が整数ではありません。"}, true},
    };
    for (const bool sales : {true, false})
        for (const int months : {1, 3})
            for (const Changed& c : changed) {
                const Foreign& f = c.value;
                const QString table = sales ? "Dud" : "Dsd";
                QString outcome[2], ledgers[2];
                for (const bool oneRead : {true, false}) {
                    SCOPED_TRACE(std::string(f.what) + (sales ? ", sales" : ", purchases") + ", months "
                                 + std::to_string(months) + (oneRead ? ", one read" : ", SQL"));
                    const SummedWay way(oneRead);
                    productSlip(sales, 1, 6, {{.suu = 3, .ugaku = 300, .zeiFlag = 1}});
                    ASSERT_TRUE(run());
                    exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE Dno = 6")
                             .arg(table, QLatin1String(f.column), QLatin1String(f.value)));
                    std::vector<ProductLine> lines;
                    for (int g = 5; g < 5 + months; ++g)
                        lines.push_back({.suu = 1, .ugaku = 100, .getudo = g, .zeiFlag = 1});
                    productSlip(sales, 1, 7, lines);
                    const std::string expected = refusal(f.reason, sales, 6, 1);
                    if (c.taxReadsIt) {
                        outcome[oneRead] = refused([this] { return run(); });
                        EXPECT_EQ(outcome[oneRead].toStdString(), expected);
                    } else {
                        EXPECT_TRUE(run()) << dialogs.alerts().join('\n').toStdString();
                    }
                    EXPECT_EQ(ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ThiFlag = -1").arg(table))
                                  .toLong(),
                              c.taxReadsIt ? months : 0);
                    ledgers[oneRead] = dump();
                    exec(QStringLiteral("UPDATE %1 SET ThiFlag = 0").arg(table));
                    EXPECT_EQ(refused([this] { return rebuild(); }).toStdString(), expected);
                    clearSlipsAndLedgers();
                }
                EXPECT_EQ(outcome[0].toStdString(), outcome[1].toStdString()) << f.what;
                EXPECT_TRUE(ledgers[0] == ledgers[1]) << f.what;
            }
}

// A line's date or product code in a form the slip screen does not store: the line is in the
// product ledger and its partner's alike, or the run and the rebuild are refused naming it.
TEST_P(ForeignValuesTest, ALineIsInEveryLedgerItsSlipShowsOrItsRunIsRefused)
{
    hin("AB-009", "ねじ", 1);
    const Foreign cases[] = {
        {"a date without separators", "Hizuke", "'20241001'", "伝票の日付が正しくありません。"},
        {"no date", "Hizuke", "NULL", "伝票の日付がありません。"},
        {"a date as a number", "Hizuke", "20241001", "伝票の日付が正しくありません。"},
        {"a date after two blanks", "Hizuke", "'  2024-10-01'", "伝票の日付が正しくありません。"},
        {"a date of one-digit month", "Hizuke", "'2024-1-01'", "伝票の日付が正しくありません。"},
        {"a date of one-digit day", "Hizuke", "'2024-10-1'", "伝票の日付が正しくありません。"},
        {"a date with slashes", "Hizuke", "'2024/10/01'", ""},
        {"a date and time", "Hizuke", "'2024-10-01 09:30:00'", ""},
        {"blanks after the product code", "HinCode", "'AB-009  '", "伝票の商品コードの末尾に空白があります。"},
        {"the product code in small letters", "HinCode", "'ab-009'", ""},
    };
    const auto expectBothLedgers = [this](bool sales) {
        const posting::LedgerKey key = sales ? customer(100) : supplier(100);
        EXPECT_EQ(month(key, 10).amounts.Gaku, yen(8750 + 2500).toCurrency());
        EXPECT_EQ(stock("AB-009", 10), sales ? QStringLiteral("0/45/-45/-45/0") : QStringLiteral("45/0/45/45/0"));
        EXPECT_EQ(ctx.db.scalar("SELECT COUNT(*) FROM ThiD WHERE HinCode <> 'AB-009'").toLong(), 0);
    };
    for (const bool sales : {true, false})
        for (const Foreign& f : cases)
            for (const bool oneRead : {true, false})
                for (const bool rebuilding : {false, true}) {
                    SCOPED_TRACE(std::string(f.what) + (sales ? ", sales" : ", purchases")
                                 + (oneRead ? ", one read" : ", SQL") + (rebuilding ? ", rebuild" : ", posting"));
                    const SummedWay way(oneRead);
                    productSlip(sales, 1, 7,
                                {{.hin = "AB-009", .suu = 10, .ugaku = 2500, .hizuke = kNew, .getudo = 10},
                                 {.hin = "AB-009", .suu = 35, .ugaku = 8750, .hizuke = kNew, .getudo = 10}},
                                100, rebuilding ? 0 : -1);
                    exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE Dno = 7 AND Eda = 2")
                             .arg(sales ? "Dud" : "Dsd", QLatin1String(f.column), QLatin1String(f.value)));
                    const auto work = [&] { return rebuilding ? rebuild() : run(); };
                    if (*f.reason) {
                        EXPECT_EQ(refused(work).toStdString(),
                                  refusal(f.reason, sales, 7, 2));
                    } else {
                        ASSERT_TRUE(work());
                        expectBothLedgers(sales);
                    }
                    EXPECT_TRUE(ledgerViolations(ctx.db, first(), last()).isEmpty());
                    clearSlipsAndLedgers();
                }
}

// A header value another program wrote: the customer, the destination or the trade type
// every line of the slip is posted with. One the slip screen does not store refuses the run and
// the rebuild naming the slip's first line, on both paths, with every table unchanged.
TEST_P(ForeignValuesTest, AHeaderValueTheSlipScreenDoesNotStoreRefusesItsSlip)
{
    struct HeaderValue {
        Foreign value;
        bool salesOnly;   // the customer and destination (a purchase's supplier is on its lines)
    };
    const HeaderValue cases[] = {
        {{"no customer", "TorCode", "NULL", "伝票の得意先コードがありません。"}, true},
        {{"a customer as text", "TorCode", "'abc'", "伝票の得意先コードが数値ではありません。"}, true},
        {{"a customer as a fraction", "TorCode", "2.5", "伝票の得意先コードが整数ではありません。"}, true},
        {{"a destination as text", "NouCode", "'x'", "伝票の納入先コードが数値ではありません。"}, true},
        {{"a destination of one blank", "NouCode", "' '", "伝票の納入先コードが数値ではありません。"}, true},
        {{"a trade type as a fraction", "Kubun", "2.5", "伝票の取引区分が整数ではありません。"}, false},
        {{"trade type 2", "Kubun", "2", "伝票の取引区分が正しくありません。"}, false},
        {{"trade type -1", "Kubun", "-1", "伝票の取引区分が正しくありません。"}, false},
        {{"no trade type", "Kubun", "NULL", "伝票の取引区分がありません。"}, false},
        {{"trade type as text", "Kubun", "'現金'", "伝票の取引区分が数値ではありません。"}, false},
        // What the slip screen stores: posted.
        {{"no destination", "NouCode", "NULL", ""}, true},
        {{"destination 0", "NouCode", "0", ""}, true},
        {{"a cash slip", "Kubun", "1", ""}, false},
    };
    for (const bool sales : {true, false})
        for (const HeaderValue& c : cases) {
            if (c.salesOnly && !sales)
                continue;
            const Foreign& f = c.value;
            for (const bool oneRead : {true, false})
                for (const bool rebuilding : {false, true}) {
                    SCOPED_TRACE(std::string(f.what) + (sales ? ", sales" : ", purchases")
                                 + (oneRead ? ", one read" : ", SQL") + (rebuilding ? ", rebuild" : ", posting"));
                    const SummedWay way(oneRead);
                    slip(sales, rebuilding ? 0 : -1);
                    exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE Dno = 7")
                             .arg(sales ? "Dur" : "Dsr", QLatin1String(f.column), QLatin1String(f.value)));
                    const auto work = [&] { return rebuilding ? rebuild() : run(); };
                    if (*f.reason) {
                        EXPECT_EQ(refused(work).toStdString(), refusal(f.reason, sales, 7, 1));
                    } else {
                        ASSERT_TRUE(work()) << dialogs.alerts().join('\n').toStdString();
                        expectPostedAsShown(sales);
                    }
                    EXPECT_TRUE(ledgerViolations(ctx.db, first(), last()).isEmpty());
                    clearSlipsAndLedgers();
                }
        }
}

// A product stored with a blank after its code (as the product screen once stored what was
// typed so), and the lines that name it, post under that code; so does a code that names no
// product with or without its blanks. Only a code that would name a product without its blanks,
// and names none with them, refuses the run: on both paths, in the rebuild and the year-end's.
TEST_P(ForeignValuesTest, ACodeWithABlankAfterItPostsWhereAProductIsStoredSo)
{
    hin("ZZ-9 ", "ねじ", 1);
    hin("AB-1", "ボルト", 1);
    struct Case {
        const char* code;
        const char* head;   // the product head's name; empty: refused
    };
    const Case cases[] = {{"ZZ-9 ", "ねじ"}, {"zz-9 ", "ねじ"}, {"QQ-1 ", nullptr}, {"AB-1 ", ""}};
    for (const bool sales : {true, false})
        for (const Case& c : cases)
            for (const bool oneRead : {true, false})
                for (const bool rebuilding : {false, true}) {
                    SCOPED_TRACE(std::string(c.code) + (sales ? ", sales" : ", purchases")
                                 + (oneRead ? ", one read" : ", SQL") + (rebuilding ? ", rebuild" : ", posting"));
                    const SummedWay way(oneRead);
                    const QString code = QString::fromLatin1(c.code);
                    productSlip(sales, 1, 7, {{.hin = code, .suu = 10, .ugaku = 2500}, {.hin = code, .suu = 35, .ugaku = 8750}},
                                100, rebuilding ? 0 : -1);
                    const auto work = [&] { return rebuilding ? rebuild() : run(); };
                    if (c.head && !*c.head) {
                        EXPECT_EQ(refused(work).toStdString(),
                                  refusal("伝票の商品コードの末尾に空白があります。", sales, 7, 1));
                    } else {
                        ASSERT_TRUE(work()) << dialogs.alerts().join('\n').toStdString();
                        EXPECT_EQ(stock(code, 5), sales ? QStringLiteral("0/45/-45/-45/0") : QStringLiteral("45/0/45/45/0"));
                        EXPECT_EQ(month(sales ? customer(100) : supplier(100), 5).amounts.Gaku, yen(11250).toCurrency());
                        EXPECT_EQ(ctx.db.scalar("SELECT group_concat(HinCode || ':' || HinNamae) FROM Thi").toText(),
                                  c.head ? code + ':' + QString::fromUtf8(c.head) : QString());
                        EXPECT_EQ(count("SELECT COUNT(DISTINCT HinCode) FROM ThiD"), 1);
                    }
                    EXPECT_TRUE(ledgerViolations(ctx.db, first(), last()).isEmpty());
                    clearSlipsAndLedgers();
                }
}

// A slip an earlier version posted with 'AB-1 ' and that is then changed on the screen leaves
// a reversal carrying that code: it posts, as no screen can change it.
TEST_P(ForeignValuesTest, AReversalKeepsTheCodeItsLineWasPostedUnder)
{
    hin("AB-1", "ボルト", 1);
    for (const bool sales : {true, false})
        for (const bool oneRead : {true, false}) {
            SCOPED_TRACE(std::string(sales ? "sales" : "purchases") + (oneRead ? ", one read" : ", SQL"));
            const SummedWay way(oneRead);
            productSlip(sales, 1, -7, {{.hin = "AB-1 ", .suu = -10, .ugaku = -2500}});
            ASSERT_TRUE(run()) << dialogs.alerts().join('\n').toStdString();
            EXPECT_EQ(month(sales ? customer(100) : supplier(100), 5).amounts.Gaku, yen(-2500).toCurrency());
            EXPECT_EQ(stock("AB-1", 5), QStringLiteral("missing"));
            clearSlipsAndLedgers();
        }
}

// The rebuild's receipts and payments: an amount as text refuses the rebuild.
TEST_P(ForeignValuesTest, ARebuildRefusesAReceiptOrPaymentAmountThatIsNotANumber)
{
    for (const bool oneRead : {true, false})
        for (const bool receipt : {true, false}) {
            SCOPED_TRACE(std::string(receipt ? "receipt" : "payment") + (oneRead ? ", one read" : ", SQL"));
            const SummedWay way(oneRead);
            exec(receipt ? "INSERT INTO Dny (Dno, Eda, Hizuke, TorCode, NouCode, Kubun, NGaku, Getudo, EigCode) "
                           "VALUES (5, 1, '2024-05-01', 100, 0, 1, '1,000', 5, 1)"
                         : "INSERT INTO Dsh (Dno, Eda, Hizuke, SirCode, Kubun, sGaku, Getudo, EigCode) "
                           "VALUES (5, 1, '2024-05-01', 100, 1, '1,000', 5, 1)");
            EXPECT_EQ(refused([this] { return rebuild(); }).toStdString(),
                      (QStringLiteral("伝票の金額が数値ではありません。\r%1　営業所 1　伝票No.5　1行目")
                           .arg(receipt ? "入金伝票" : "支払伝票"))
                          .toStdString());
            exec("DELETE FROM Dny");
            exec("DELETE FROM Dsh");
        }
}

// A sales line counts for its header's customer and destination, amounts and tax alike, whatever
// customer another program stored on the line itself: another customer, none, text or a
// fraction neither moves the line nor refuses its slip, in the posting and the rebuild, on both
// paths.
TEST_P(ForeignValuesTest, ASaleLinesOwnCustomerNeitherMovesNorRefusesItsSlip)
{
    const char* values[] = {"'abc'", "2.5"};
    for (const char* value : values)
        for (const bool oneRead : {true, false})
            for (const bool rebuilding : {false, true}) {
                SCOPED_TRACE(std::string(value) + (oneRead ? ", one read" : ", SQL")
                             + (rebuilding ? ", rebuild" : ", posting"));
                const SummedWay way(oneRead);
                seed(true, {"a line's customer", "TorCode", value, ""}, rebuilding ? 0 : -1);
                ASSERT_TRUE(rebuilding ? rebuild() : run()) << dialogs.alerts().join('\n').toStdString();
                expectPostedAsShown(true);
                EXPECT_TRUE(ledgerViolations(ctx.db, first(), last()).isEmpty());
                clearSlipsAndLedgers();
            }
}

TEST_P(ForeignValuesTest, ASaleLineNamingAnotherCustomerCountsForItsHeadersInThePostingAndTheRebuild)
{
    tor(200, 1);
    exec("UPDATE Tor SET Zeituuchi = 1");
    nou(100, 3, 0);
    QString ledgers[2];
    for (const bool oneRead : {true, false}) {
        SCOPED_TRACE(oneRead ? "one read" : "SQL");
        const SummedWay way(oneRead);
        // Posted first: one line naming 200 on a slip of 100's; then the day's slip, the month's
        // only, with a line naming 200 and one naming none.
        sale(1, 6, 100, 3, false, {{.ugaku = 1000}, {.ugaku = 3000}});
        exec("UPDATE Dud SET TorCode = 200 WHERE Dno = 6 AND Eda = 2");
        ASSERT_TRUE(run());
        sale(1, 7, 100, 3, false, {{.ugaku = 2000}, {.ugaku = 500}, {.ugaku = 700}});
        exec("UPDATE Dud SET TorCode = 200 WHERE Dno = 7 AND Eda = 2");
        exec("UPDATE Dud SET TorCode = NULL WHERE Dno = 7 AND Eda = 3");
        ASSERT_TRUE(run());
        const auto a = month(customer(100, 3), 5).amounts;
        EXPECT_EQ(a.Gaku, yen(7200).toCurrency());
        EXPECT_EQ(a.ZeiGaku, yen(360).toCurrency());
        EXPECT_EQ(ctx.db.scalar("SELECT COUNT(*) FROM TtoD WHERE TorCode = 200").toLong(), 0);
        ledgers[oneRead] = dump();
        ASSERT_TRUE(rebuild()) << dialogs.alerts().join('\n').toStdString();
        EXPECT_TRUE(dump() == ledgers[oneRead]);
        clearSlipsAndLedgers();
    }
    EXPECT_TRUE(ledgers[0] == ledgers[1]);
}

INSTANTIATE_TEST_SUITE_P(FirstMonth, ForeignValuesTest, ::testing::Values(4, 1));

}
