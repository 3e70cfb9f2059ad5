/*
 * Builds a small database for a test to read and restores the clock it replaced afterwards. SetUp
 * opens the temporary folder, fixes the Global values and the clock, and then inserts the masters.
 * The row helpers write single rows through dbAccess::gDB, so they work only once the folder is
 * open. standardSlips strings them together into slips and month rows whose amounts agree with
 * each other; a derived fixture calls it after SetUp when its tests want that set.
 */
#pragma once
// A working folder of fiscal year 2024 (from April) with the masters and slips the ledger
// list reads: sales and purchase lines, receipts and payments, month rows.
#include "FakeDialogs.h"
#include "GuiTest.h"
#include "TempWorkFolder.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "dao/Database.h"
#include "print/PB.h"
#include "runtime/Clock.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"

#include <QDate>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds this overload through QString's own namespace, so it must stay global; failed
// comparisons then print the text itself.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class LedgerListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static initialiser runs once per process, so the first test sets up the fonts and
        // later ones skip it.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // Must come before the first exec, which writes to the database opened here.
        folder.open();
        Global::gScale = Currency(1);
        Global::gEigCode = 1;
        Global::gEigName = QStringLiteral("本社");
        Global::gNendo = 2024;
        Global::gFirstMonth = 4;
        Global::gLastMonth = 3;
        Global::gSime = 31;
        // With 2 the titles show the western year. A test may switch to 1 for the era year,
        // because this line resets it for the next test.
        Global::gWareki = 2;
        // Both rates are 10 and the change date lies before every slip, so either rate gives the
        // same result.
        Global::gZeiritu = Currency(10);
        Global::gNewZeiritu = Currency(10);
        Global::gZeiChangeDate = QDate(2000, 1, 1);
        // setSource hands back the source it replaces; it is kept so that TearDown can restore it.
        clock = Clock::setSource(Clock::fixedAt(QDateTime(QDate(2024, 6, 3), QTime(9, 0))));
        print::PB().clearDataRs();
        print::PB().CallerForm = nullptr;
        // Office 1 is updated, not inserted: its row must already be in the opened database, or
        // the UPDATE would silently change nothing.
        exec("UPDATE Eig SET Namae = '本社', DurNo = 20, DsrNo = 7 WHERE Code = 1");
        exec("INSERT INTO Eig (Code, Namae, DurNo, DsrNo) VALUES (2, '支店', 3, 1)");
        exec("INSERT INTO Tbn (Code, kana, Namae) VALUES (1, 'ｱ', '卸'), (2, 'ｲ', '小売')");
        exec("INSERT INTO Sbn (Code, kana, Namae) VALUES (1, 'ｱ', '問屋')");
        exec("INSERT INTO Tan (Code, kana, Namae) VALUES (1, 'ｱ', '山田')");
        // Closing days are 31, 20 and 31. Customer 11's day 20 is why its sale of 4/30 belongs to
        // month 5. Customer 12 gets no slips in standardSlips.
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Tenmei, HsuType, Hsu, Sime, Zeituuchi, TanCode) VALUES "
             "(10, 1, 'ｱ', '得意先Ａ', '本店', 1, 1, 31, 1, 1), (11, 1, 'ｲ', '得意先Ｂ', ' ', 1, 1, 20, 1, 1), "
             "(12, 2, 'ｳ', '得意先Ｃ', ' ', 1, 1, 31, 1, 1)");
        // SeiFlag 1 bills the destination through the customer, 2 bills it separately; the listing
        // of customer 10 as a whole depends on this difference.
        exec("INSERT INTO Nou (TorCode, Code, Namae, Ryaku, Tenmei, SeiFlag) VALUES "
             "(10, 1, '納入先１', '一', '東店', 1), (10, 2, '納入先２', '二', '西店', 2)");
        exec("INSERT INTO Sir (Code, SbnCode, kana, Namae, HsuType, Hsu, Sime, SimeFlag, Zeituuchi, TanCode) VALUES "
             "(20, 1, 'ｱ', '仕入先Ａ', 1, 1, 20, 2, 1, 1), (21, 1, 'ｲ', '仕入先Ｂ', 1, 1, 31, 2, 1, 1)");
    }
    void TearDown() override
    {
        // The clock is restored last, so anything these two calls run still sees the fixed time.
        // The folder and the dialogs still exist here, since members are destroyed after TearDown.
        ui::FormRegistry::clear();
        guitest::flush();
        Clock::setSource(clock);
    }

    static void exec(const char* sql, const dao::Params& params = {})
    {
        dbAccess::gDB.execute(QString::fromUtf8(sql), params);
    }

    // Writes the slip header only; its lines come from line() with the same dno. The destination
    // is held here and not on the line, so a line's destination can be found only through this
    // row. nou 0 means the customer itself.
    static void sale(int dno, const QDate& date, int tor, int nou = 0, int office = 1)
    {
        exec("INSERT INTO Dur (Dno, Hizuke, TanCode, TbnCode, TorCode, Tekiyo, SNo, Kubun, NouCode, EigCode)"
             " VALUES (?, ?, 1, 1, ?, ' ', 0, 0, ?, ?)",
             {Value(dno), Value(date), Value(tor), Value(nou), Value(office)});
    }
    // A line of a sales (Dud) or purchase (Dsd) slip; partner into TorCode or SirCode.
    static void line(const char* table, int dno, int eda, const QDate& date, int getudo, int partner, int kubun,
                     const QString& code, const QString& name, int suu, int tanka, int ugaku, int office = 1)
    {
        // Any table but Dud counts as a purchase. Sales get half the price and amount as STanka
        // and sGaku, purchases 0: slip 2 at 500 and 1,500 stores 250 and 750. The division is
        // between integers, so an odd value loses its half.
        const bool sales = QLatin1String(table) == QLatin1String("Dud");
        // Table and column names cannot be bound as parameters, so they go in as text while the
        // values are bound.
        dbAccess::gDB.execute(
            QStringLiteral("INSERT INTO %1 (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, STanka, sGaku, UTanka,"
                           " UGaku, %2, ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1, ?, ?, 0)")
                .arg(QLatin1String(table), sales ? QStringLiteral("TorCode") : QStringLiteral("SirCode")),
            {Value(dno), Value(eda), Value(kubun), Value(date), Value(code), Value(name), Value(suu),
             Value(Currency(sales ? tanka / 2 : 0)), Value(Currency(sales ? ugaku / 2 : 0)), Value(Currency(tanka)),
             Value(Currency(ugaku)), Value(partner), Value(office), Value(getudo)});
    }
    // Unlike a sales line, a receipt carries its own destination. The kind decides the word
    // listed: 1 現金, 2 小切手, 3 振込, 6 調整.
    static void receipt(int dno, int eda, const QDate& date, int getudo, int tor, int nou, int kind, int amount,
                        int office = 1)
    {
        exec("INSERT INTO Dny (Dno, Eda, Hizuke, TanCode, TbnCode, TorCode, NouCode, Kubun, Nnaiyo, NGaku, NNo,"
             " Getudo, EigCode) VALUES (?, ?, ?, 1, 1, ?, ?, ?, '入金', ?, 0, ?, ?)",
             {Value(dno), Value(eda), Value(date), Value(tor), Value(nou), Value(kind), Value(Currency(amount)),
              Value(getudo), Value(office)});
    }
    static void payment(int dno, int eda, const QDate& date, int getudo, int sir, int kind, int amount)
    {
        exec("INSERT INTO Dsh (Dno, Eda, Hizuke, TanCode, SbnCode, SirCode, Kubun, Snaiyo, sGaku, SNo, Getudo,"
             " EigCode) VALUES (?, ?, ?, 1, 1, ?, ?, '支払', ?, 0, ?, 1)",
             {Value(dno), Value(eda), Value(date), Value(sir), Value(kind), Value(Currency(amount)), Value(getudo)});
    }
    // KTotal is not passed but derived as gaku + hgaku: 4,400 and -1,000 store 3,400. Nothing here
    // checks the row against the slips, so the caller must keep the two in step.
    static void customerMonth(int tor, int nou, int getudo, int zen, int gaku, int hgaku, int zei, int ntotal)
    {
        exec("INSERT INTO TtoD (TorCode, NouCode, EigCode, Getudo, Zenkaigaku, Gaku, HGaku, NGaku, KGaku, ZeiGaku,"
             " KTotal, NTotal, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei)"
             " VALUES (?, ?, 1, ?, ?, ?, ?, 0, 0, ?, ?, ?, 0, 0, 0, 0, 0, 0)",
             {Value(tor), Value(nou), Value(getudo), Value(Currency(zen)), Value(Currency(gaku)),
              Value(Currency(hgaku)), Value(Currency(zei)), Value(Currency(gaku + hgaku)), Value(Currency(ntotal))});
    }
    // Has no hgaku argument: HGaku is 0 and KTotal equals gaku.
    static void supplierMonth(int sir, int getudo, int zen, int gaku, int zei, int ntotal)
    {
        exec("INSERT INTO TsiD (SirCode, EigCode, Getudo, Zenkaigaku, Gaku, HGaku, NGaku, KGaku, ZeiGaku, KTotal,"
             " NTotal, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei)"
             " VALUES (?, 1, ?, ?, ?, 0, 0, 0, ?, ?, ?, 0, 0, 0, 0, 0, 0)",
             {Value(sir), Value(getudo), Value(Currency(zen)), Value(Currency(gaku)), Value(Currency(zei)),
              Value(Currency(gaku)), Value(Currency(ntotal))});
    }

    // Office 1 unless told; April is billing month 4 for every partner here except where said.
    //   Customer 10 (destinations 1 billed through it, 2 billed separately):
    //     slip 1 own, 4/5: sale 2 x 1,000 and a return -1 x 1,000
    //     slip 2 destination 1, 4/5: sale 3 x 500
    //     slip 3 destination 2, 4/10: sale 1 x 700
    //     slip 7 own, 4/12, posted and changed: the new 7 (900) and the reversal -7 (-800)
    //     slip 5 own, 2025/3/25, billing month 13: 4,000
    //     slip 8 own, 5/2, month 5: 600
    //     slip 6 of office 2, 4/5: not listed
    //     receipts: 1 own 4/5 cash 1,000; 2 destination 1 4/15 transfer 500; 3 destination 2
    //     4/15 cheque 300; 5 of office 2
    //   Customer 11 (closing day 20, no destinations): slip 4, 4/20 discount -300; slip 9,
    //     4/30 (month 5) 250; receipt 4, 4/20 adjustment 100.
    //   Supplier 20 (closing day 20): slip 1, 4/18, 10 x 100; slip 2, 4/25 (month 5) 400;
    //     payment 1, 4/19 transfer 600.
    //   Month rows: customer 10 as a whole and destination 2 in April, supplier 20 in April.
    void standardSlips()
    {
        sale(1, QDate(2024, 4, 5), 10);
        line("Dud", 1, 1, QDate(2024, 4, 5), 4, 10, 0, "0000000000123", "商品Ａ", 2, 1000, 2000);
        line("Dud", 1, 2, QDate(2024, 4, 5), 4, 10, 1, "0000000000123", "商品Ａ", -1, 1000, -1000);
        sale(2, QDate(2024, 4, 5), 10, 1);
        line("Dud", 2, 1, QDate(2024, 4, 5), 4, 10, 0, "B-1", "商品Ｂ", 3, 500, 1500);
        sale(3, QDate(2024, 4, 10), 10, 2);
        line("Dud", 3, 1, QDate(2024, 4, 10), 4, 10, 0, "B-2", "商品Ｃ", 1, 700, 700);
        sale(7, QDate(2024, 4, 12), 10);
        line("Dud", 7, 1, QDate(2024, 4, 12), 4, 10, 0, "B-3", "商品Ｄ", 1, 900, 900);
        sale(-7, QDate(2024, 4, 12), 10);
        line("Dud", -7, 1, QDate(2024, 4, 12), 4, 10, 0, "B-3", "商品Ｄ", -1, 800, -800);
        sale(5, QDate(2025, 3, 25), 10);
        // The billing month is passed by hand and never worked out from the date.
        line("Dud", 5, 1, QDate(2025, 3, 25), 13, 10, 0, "B-4", "商品Ｅ", 4, 1000, 4000);
        sale(8, QDate(2024, 5, 2), 10);
        line("Dud", 8, 1, QDate(2024, 5, 2), 5, 10, 0, "B-5", "商品Ｆ", 1, 600, 600);
        sale(6, QDate(2024, 4, 5), 10, 0, 2);
        line("Dud", 6, 1, QDate(2024, 4, 5), 4, 10, 0, "B-6", "商品Ｇ", 1, 9999, 9999, 2);
        receipt(1, 1, QDate(2024, 4, 5), 4, 10, 0, 1, 1000);
        receipt(2, 1, QDate(2024, 4, 15), 4, 10, 1, 3, 500);
        receipt(3, 1, QDate(2024, 4, 15), 4, 10, 2, 2, 300);
        receipt(5, 1, QDate(2024, 4, 15), 4, 10, 0, 1, 7777, 2);

        sale(4, QDate(2024, 4, 20), 11);
        // A discount (kubun 2) has a blank code and no quantity or price, only an amount.
        line("Dud", 4, 1, QDate(2024, 4, 20), 4, 11, 2, " ", "値引", 0, 0, -300);
        sale(9, QDate(2024, 4, 30), 11);
        line("Dud", 9, 1, QDate(2024, 4, 30), 5, 11, 0, "B-7", "商品Ｈ", 1, 250, 250);
        receipt(4, 1, QDate(2024, 4, 20), 4, 11, 0, 6, 100);

        line("Dsd", 1, 1, QDate(2024, 4, 18), 4, 20, 0, "S-1", "材料Ａ", 10, 100, 1000);
        line("Dsd", 2, 1, QDate(2024, 4, 25), 5, 20, 0, "S-2", "材料Ｂ", 1, 400, 400);
        payment(1, 1, QDate(2024, 4, 19), 4, 20, 3, 600);

        // Agrees with the April slips of office 1: 2,000 + 1,500 + 900 = 4,400 sold, -1,000
        // returned, 340 as a tenth of the remaining 3,400, and receipts of 1,000 + 500.
        // Destination 2 is left out because it has the next row. Change a slip above and these
        // figures must follow.
        customerMonth(10, 0, 4, 10000, 4400, -1000, 340, 1500);
        customerMonth(10, 2, 4, 2000, 700, 0, 70, 300);
        supplierMonth(20, 4, 5000, 1000, 100, 600);
    }

    // Declared first and so destroyed last, after the dialogs.
    TempWorkFolder folder;
    FakeDialogs dialogs;
    // The source that was in force before SetUp.
    Clock::Source clock;
};
