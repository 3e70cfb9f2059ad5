#pragma once
// Invoice data: fiscal year 2024 from April, sales slips and the ledger month rows the customer
// posting leaves for them (a customer row takes its own slips and its destinations billed
// through it; a destination billed separately keeps its own). Office 1, billing month 4
// unless told.
//
//   12 得意先十二 (31), no destinations: りんご 2 at 1,000 and 1 at 1,200; a changed posted slip
//      of みかん 8 at 500 with its reversal -8 still pending. KTotal 7,200, tax 720.
//      Also month 3: りんご 1 at 1,000 (KTotal 1,000, tax 100).
//   20 得意先二十 (5), no destinations: ばなな 1 at 300 (KTotal 300, tax 30).
//   30 得意先三十 (31): own slip ぶどう 4 at 250; destination 1 納入先一 (billed through it):
//      なし 3 at 333 for 1,000, 値引 2 at -150 for -301, 送料 quantity 0 for 500; destination 2
//      納入先二 (billed separately): もも 5 at 200; destination 3 納入先三 (through it), month
//      row KTotal 0 and no lines. Rows: customer 2,199 / 219, destination 1 1,199 / 119,
//      destination 2 1,000 / 100, destination 3 0 / 0.
//   40 得意先四十 (31): 22 products 商品01..商品22 of 1 at 100 each (KTotal 2,200, tax 220).
//   50 得意先五十 (31): 23 destinations (through it), each 1 line of 10 (KTotal 230, tax 23).
//   Slips of another office (customer 12, 99,999) and month 5 (customer 12) stay out.
#include "FakeDialogs.h"
#include "TempWorkFolder.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "print/PB.h"
#include "print/Session.h"
#include "print/Surface.h"
#include "ui/Fonts.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class InvoiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        folder.open();
        Global::gEigCode = 1;
        Global::gFirstMonth = 4;
        print::PB().clearDataRs();
        print::PB().CallerForm = nullptr;
        print::PB().NoReduce = false;
        exec("PRAGMA synchronous = OFF");
        exec("PRAGMA slip.synchronous = OFF");
        exec("INSERT INTO Tbn (Code, kana, Namae) VALUES (1, 'ｵ', '卸')");
        standard();
    }
    void TearDown() override { print::PB().NoReduce = false; }

    static void exec(const char* sql, const dao::Params& p = {}) { dbAccess::gDB.execute(QString::fromUtf8(sql), p); }

    static void tor(int code, const QString& name, int sime)
    {
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Sime) VALUES (?, 1, ?, ?, ?)",
             {Value(code), Value(QStringLiteral("ｱ%1").arg(code)), Value(name), Value(sime)});
    }
    static void nou(int torCode, int code, const QString& name, int seiFlag)
    {
        exec("INSERT INTO Nou (TorCode, Code, Namae, SeiFlag) VALUES (?, ?, ?, ?)",
             {Value(torCode), Value(code), Value(name), Value(seiFlag)});
    }
    struct Line {
        QString hin;
        QString name;
        int suu;
        double tanka;
        int gaku;
    };
    // A slip: its header and lines (billing month `getudo`, office `eig`).
    static void slip(int dno, int torCode, int nouCode, const std::vector<Line>& lines, int getudo = 4, int eig = 1,
                     int thiFlag = 0)
    {
        exec("INSERT INTO Dur (Dno, Hizuke, TorCode, NouCode, Kubun, EigCode) VALUES (?, '2024-04-20', ?, ?, 0, ?)",
             {Value(dno), Value(torCode), Value(nouCode), Value(eig)});
        int eda = 1;
        for (const Line& l : lines)
            exec("INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, UTanka, UGaku, TorCode, "
                 "ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag) VALUES (?, ?, 0, '2024-04-20', ?, ?, ?, ?, ?, ?, 0, 1, ?, ?, ?)",
                 {Value(dno), Value(eda++), Value(l.hin.rightJustified(13, u'0')),
                  Value(l.name), Value(l.suu), Value(Currency::fromDouble(l.tanka)),
                  Value(Currency(l.gaku)), Value(torCode), Value(eig), Value(getudo), Value(thiFlag)});
    }
    // The head and one month row of an account, as the posting leaves them.
    static void ledger(int torCode, int nouCode, int getudo, int ktotal, int zei, int eig = 1)
    {
        exec("INSERT OR IGNORE INTO Tto (TorCode, NouCode, EigCode, TorNamae, NouNamae, Sime, SeiFlag, Zan) "
             "VALUES (?, ?, ?, ' ', ' ', 31, 0, 0)",
             {Value(torCode), Value(nouCode), Value(eig)});
        exec("INSERT INTO TtoD (TorCode, NouCode, EigCode, Getudo, Zenkaigaku, Gaku, HGaku, NGaku, KGaku, ZeiGaku, "
             "KTotal, NTotal, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei) "
             "VALUES (?, ?, ?, ?, 0, ?, 0, 0, 0, ?, ?, 0, 0, 0, 0, 0, 0, 0)",
             {Value(torCode), Value(nouCode), Value(eig), Value(getudo), Value(Currency(ktotal)),
              Value(Currency(zei)), Value(Currency(ktotal))});
    }

    void standard()
    {
        tor(12, QStringLiteral("得意先十二"), 31);
        slip(1001, 12, 0, {{"1", "りんご", 2, 1000, 2000}, {"1", "りんご", 1, 1200, 1200}});
        slip(1002, 12, 0, {{"2", "みかん", 8, 500, 4000}});
        slip(-1002, 12, 0, {{"2", "みかん", -8, -500, -4000}});   // the reversal of its posted version
        slip(1003, 12, 0, {{"1", "りんご", 1, 1000, 1000}}, 3);
        slip(1004, 12, 0, {{"9", "他月", 1, 1, 1}}, 5);
        slip(1001, 12, 0, {{"9", "他営業所", 1, 99999, 99999}}, 4, 2);
        ledger(12, 0, 4, 7200, 720);
        ledger(12, 0, 3, 1000, 100);
        ledger(12, 0, 4, 99999, 0, 2);

        tor(20, QStringLiteral("得意先二十"), 5);
        slip(1101, 20, 0, {{"3", "ばなな", 1, 300, 300}});
        ledger(20, 0, 4, 300, 30);

        tor(30, QStringLiteral("得意先三十"), 31);
        nou(30, 1, QStringLiteral("納入先一"), 1);
        nou(30, 2, QStringLiteral("納入先二"), 2);
        nou(30, 3, QStringLiteral("納入先三"), 1);
        slip(2001, 30, 0, {{"4", "ぶどう", 4, 250, 1000}});
        // The later slip first: the group's name is its first line by number, not by storage.
        slip(2003, 30, 1, {{"5", "なし二", 1, 333, 334}, {"7", "送料", 0, 0, 500}});
        slip(2002, 30, 1, {{"5", "なし", 2, 333, 666}, {"6", "値引", 2, -150, -301}});
        slip(2004, 30, 2, {{"8", "もも", 5, 200, 1000}});
        ledger(30, 0, 4, 2199, 219);
        ledger(30, 1, 4, 1199, 119);
        ledger(30, 2, 4, 1000, 100);
        ledger(30, 3, 4, 0, 0);

        tor(40, QStringLiteral("得意先四十"), 31);
        std::vector<Line> many;
        for (int i = 1; i <= 22; ++i)
            many.push_back({QString::number(100 + i), QStringLiteral("商品%1").arg(i, 2, 10, QLatin1Char('0')), 1, 100, 100});
        slip(4001, 40, 0, many);
        ledger(40, 0, 4, 2200, 220);

        tor(50, QStringLiteral("得意先五十"), 31);
        for (int n = 1; n <= 23; ++n) {
            nou(50, n, QStringLiteral("店%1").arg(n, 2, 10, QLatin1Char('0')), 1);
            slip(5000 + n, 50, n, {{"10", "配送", 1, 10, 10}});
            ledger(50, n, 4, 10, 1);
        }
        ledger(50, 0, 4, 230, 23);
    }

    // A page's texts as lines: the texts of one height joined by blanks in x order, lines from
    // the top; blank texts dropped and each text trimmed.
    static QStringList lines(const print::Page& page)
    {
        std::map<int, std::map<int, QString>> rows;
        for (const print::TextOp& t : page.texts) {
            const QString text = t.text.trimmed();
            if (!text.isEmpty())
                rows[int(t.y + 0.5)][int(t.x + 0.5)] = text;
        }
        QStringList out;
        for (const auto& [y, cells] : rows) {
            QStringList parts;
            for (const auto& [x, text] : cells)
                parts << text;
            out << parts.join(u' ');
        }
        return out;
    }
    // The text printed at (x, y), or "" when none.
    static QString at(const print::Page& page, int x, int y)
    {
        for (const print::TextOp& t : page.texts)
            if (int(t.x + 0.5) == x && int(t.y + 0.5) == y && !t.text.trimmed().isEmpty())
                return t.text;
        return QString();
    }

    FakeDialogs dialogs;
    TempWorkFolder folder;
};
