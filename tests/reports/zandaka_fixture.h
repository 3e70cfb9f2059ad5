#pragma once
// Ledger months written directly into Tto/TtoD and Tsi/TsiD, as the posting leaves them, for
// the balance lists and the sales and purchase lists.
#include "FakeDialogs.h"
#include "TempWorkFolder.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "print/PB.h"
#include "print/Session.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// One month row's amounts in yen; nullopt stores Null. KTotal is the sum of the four sales
// columns unless given.
struct MonthAmounts {
    std::optional<int> zen = 0, gaku = 0, hgaku = 0, ngaku = 0, kgaku = 0, zei = 0, ntotal = 0;
    std::optional<int> ktotal = std::nullopt;
    bool ktotalNull = false;
};

class LedgerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.open();
        Global::gEigCode = 1;
        print::PB().clearDataRs();
        print::PB().CallerForm = nullptr;
    }

    static Value money(const std::optional<int>& yen) { return yen ? Value(Currency(*yen)) : Value::null(); }

    static dao::Params amounts(const MonthAmounts& a)
    {
        std::optional<int> k = a.ktotal;
        if (!k && !a.ktotalNull)
            k = a.gaku.value_or(0) + a.hgaku.value_or(0) + a.ngaku.value_or(0) + a.kgaku.value_or(0);
        return {money(a.zen), money(a.gaku), money(a.hgaku), money(a.ngaku), money(a.kgaku), money(a.zei),
                money(k), money(a.ntotal)};
    }

    // A customer row (nou 0) or destination row with one month.
    void customer(int tor, int nou, const QString& name, const QString& nouName, int sime, int seiFlag,
                  int getudo, const MonthAmounts& a, int eig = 1)
    {
        dbAccess::gDB.execute(
            "INSERT OR IGNORE INTO Tto (TorCode, NouCode, EigCode, TorNamae, NouNamae, Sime, SeiFlag, Zan)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
            {Value(tor), Value(nou), Value(eig), Value(name), Value(nouName.isEmpty() ? QStringLiteral(" ") : nouName),
             Value(sime), Value(seiFlag)});
        dao::Params p{Value(tor), Value(nou), Value(eig), Value(getudo)};
        for (const Value& v : amounts(a))
            p.push_back(v);
        dbAccess::gDB.execute(
            "INSERT INTO TtoD (TorCode, NouCode, EigCode, Getudo, Zenkaigaku, Gaku, HGaku, NGaku, KGaku,"
            " ZeiGaku, KTotal, NTotal, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0)",
            p);
    }

    void supplier(int sir, const QString& name, int sime, int getudo, const MonthAmounts& a, int eig = 1)
    {
        dbAccess::gDB.execute(
            "INSERT OR IGNORE INTO Tsi (SirCode, EigCode, SirNamae, Sime, Zan) VALUES (?, ?, ?, ?, 0)",
            {Value(sir), Value(eig), Value(name), Value(sime)});
        dao::Params p{Value(sir), Value(eig), Value(getudo)};
        for (const Value& v : amounts(a))
            p.push_back(v);
        dbAccess::gDB.execute(
            "INSERT INTO TsiD (SirCode, EigCode, Getudo, Zenkaigaku, Gaku, HGaku, NGaku, KGaku,"
            " ZeiGaku, KTotal, NTotal, Genkin, Kogite, Furikomi, Tegata, Sousai, Chousei)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0)",
            p);
    }

    // Customers and suppliers of closing days 20 and 31 in April (month 4), office 1 unless
    // told:
    //   10 得意先Ａ (31): every amount; also a month-13 row.
    //   11 得意先Ｂ (20): sales and returns that cancel: not listed.
    //   12 得意先Ｃ (31): a previous balance only; destination 1 納入先１ billed separately
    //      (own row "12-1"); destination 2 納入先２ billed through the customer (never a row).
    //   13 得意先Ｅ (31) of office 2: not listed.
    //   14 (20): Null previous balance, net sales and receipts: not listed.
    //   15 得意先Ｆ (20): Null previous balance and sales, tax 100: listed.
    //   16 得意先Ｇ (20): sales, returns and tax.
    //   Suppliers 20 仕入先Ａ (31) every amount, 21 (20) cancelling, 22 仕入先Ｃ (20) a previous
    //   balance only, 23 office 2.
    void standardFixture()
    {
        customer(10, 0, "得意先Ａ ", "", 31, 0, 4,
                 {.zen = 100000, .gaku = 50000, .hgaku = -2000, .ngaku = -500, .kgaku = 300, .zei = 4780, .ntotal = 80000});
        customer(10, 0, "得意先Ａ ", "", 31, 0, 13, {.zen = 72580});
        customer(11, 0, "得意先Ｂ", "", 20, 0, 4, {.gaku = 10000, .hgaku = -10000});
        customer(12, 0, "得意先Ｃ", "", 31, 2, 4, {.zen = 30000});
        customer(12, 1, "得意先Ｃ", " 納入先１ ", 31, 2, 4, {.zen = 5000, .gaku = 20000, .zei = 2000, .ntotal = 3000});
        customer(12, 2, "得意先Ｃ", "納入先２", 31, 1, 4, {.gaku = 7000, .zei = 700});
        customer(13, 0, "得意先Ｅ", "", 31, 0, 4, {.gaku = 9999}, 2);
        customer(14, 0, "得意先Ｈ", "", 20, 0, 4,
                 {.zen = std::nullopt, .gaku = 500, .zei = 0, .ntotal = std::nullopt, .ktotalNull = true});
        customer(15, 0, "得意先Ｆ", "", 20, 0, 4, {.zen = std::nullopt, .gaku = std::nullopt, .zei = 100, .ktotal = 0});
        customer(16, 0, "得意先Ｇ", "", 20, 0, 4, {.gaku = 80000, .hgaku = -5000, .zei = 7500});

        supplier(20, "仕入先Ａ", 31, 4, {.zen = 40000, .gaku = 30000, .hgaku = -1000, .zei = 2900, .ntotal = 40000});
        supplier(21, "仕入先Ｂ", 20, 4, {.gaku = 500, .hgaku = -500});
        supplier(22, "仕入先Ｃ", 20, 4, {.zen = 1000});
        supplier(23, "仕入先Ｄ", 31, 4, {.gaku = 800}, 2);
    }

    FakeDialogs dialogs;
    TempWorkFolder folder;
};
