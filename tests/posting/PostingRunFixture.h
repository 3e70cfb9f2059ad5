#pragma once
// The ledger fixture with product lines, the whole run (posting::runPosting), row dumps and
// a refused run's alert.
// Fiscal year April 2024 to March 2025 unless the parameter says otherwise.
#include "FakeDialogs.h"
#include "LedgerFixture.h"
#include "entry/SaveRetry.h"
#include "posting/LineSums.h"
#include "posting/PostingRun.h"

#include <functional>

namespace ledgertest {

// A line with a product: sales (Dud) or purchases (Dsd).
struct ProductLine {
    QString hin = QStringLiteral("A1");
    int suu = 0;
    int ugaku = 0;
    QString hizuke = kOld;
    int kubun = 0;
    int getudo = 5;
    int zeigaku = 0;
    int zeiFlag = 3;
};

// The sums worked out in C++ from one read (true) or in SQL, for the scope of a test.
class SummedWay {
public:
    explicit SummedWay(bool oneRead) { posting::LineSums::setEnabled(oneRead); }
    ~SummedWay() { posting::LineSums::setEnabled(true); }
};

class PostingRunFixture : public LedgerFixture {
protected:
    FakeDialogs dialogs;

    void SetUp() override
    {
        LedgerFixture::SetUp();
        ctx.firstDay = QDate(2024, first(), 1);
    }

    void hin(const QString& code, const QString& name, int hbn)
    {
        exec("INSERT INTO Hin (Code, Namae, HbnCode) VALUES (?, ?, ?)", {Value(code), Value(name), Value(hbn)});
    }
    // A slip of product lines, pending; partner 0 means customer/supplier 100.
    void productSlip(bool sales, int eig, int dno, const std::vector<ProductLine>& lines, int partner = 100,
                     int thiFlag = -1)
    {
        const QString h = sales ? "Dur" : "Dsr";
        const QString p = sales ? "TorCode" : "SirCode";
        exec(QStringLiteral("INSERT OR IGNORE INTO %1 (Dno, Hizuke, %2, Kubun, EigCode) VALUES (?, ?, ?, 0, ?)").arg(h, p),
             {Value(dno), Value(lines.empty() ? kOld : lines.front().hizuke), Value(partner), Value(eig)});
        int eda = 1;
        for (const ProductLine& l : lines)
            exec(QStringLiteral("INSERT INTO %1 (Dno, Eda, Kubun, Hizuke, HinCode, Suu, UGaku, %2, ZeiGaku, "
                                "ZeiFlag, EigCode, Getudo, ThiFlag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(sales ? "Dud" : "Dsd", p),
                 {Value(dno), Value(eda++), Value(l.kubun), Value(l.hizuke), Value(l.hin), Value(l.suu),
                  yen(l.ugaku), Value(partner), yen(l.zeigaku), Value(l.zeiFlag), Value(eig), Value(l.getudo),
                  Value(thiFlag)});
    }

    bool run()
    {
        captions.clear();
        return posting::runPosting(ctx, -1);
    }

    // Stock and quantities of a product month, as "SSuu/USuu/ZSuu/TSuu/KSuu" (Null "-").
    QString stock(const QString& code, int month, int eig = 1)
    {
        dao::Recordset rs = ctx.db.openRecordset(
            "SELECT SSuu, USuu, ZSuu, TSuu, KSuu FROM ThiD WHERE HinCode = ? AND EigCode = ? AND Getudo = ?",
            {Value(code), Value(eig), Value(month)});
        if (rs.eof())
            return QStringLiteral("missing");
        QStringList out;
        for (const char* f : {"SSuu", "USuu", "ZSuu", "TSuu", "KSuu"})
            out << (rs[f].isNull() ? QStringLiteral("-") : QString::number(rs[f].toLong()));
        return out.join('/');
    }
    // Amount columns of a product month in yen, "SGaku SHGaku SNGaku SKGaku STotal | UGaku ... UTotal".
    QString productAmounts(const QString& code, int month, int eig = 1)
    {
        dao::Recordset rs = ctx.db.openRecordset(
            "SELECT SGaku, SHGaku, SNGaku, SKGaku, STotal, UGaku, UHGaku, UNGaku, UKGaku, UTotal FROM ThiD "
            "WHERE HinCode = ? AND EigCode = ? AND Getudo = ?",
            {Value(code), Value(eig), Value(month)});
        if (rs.eof())
            return QStringLiteral("missing");
        QStringList out;
        for (int i = 0; i < 10; ++i) {
            if (i == 5)
                out << "|";
            const Value v = rs.field(i);
            out << (v.isNull() ? QStringLiteral("-") : QString::number(v.toCurrency().raw() / Currency::Scale));
        }
        return out.join(' ');
    }
    int thiZan(const QString& code, int eig = 1)
    {
        return ctx.db.scalar("SELECT Zan FROM Thi WHERE HinCode = ? AND EigCode = ?", {Value(code), Value(eig)}).toLong();
    }

    // The run is refused with one alert, which is returned; nothing has changed.
    QString refused(const std::function<bool()>& work)
    {
        const QString before = dump();
        dialogs.clear();
        EXPECT_FALSE(work());
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(dialogs.alerts().size(), 1);
        return dialogs.alerts().value(0);
    }

    // No slip and no ledger row: back to an empty year for the next case.
    void clearSlipsAndLedgers()
    {
        for (const char* t : {"Dur", "Dud", "Dsr", "Dsd", "Dny", "Thi", "ThiD", "Tto", "TtoD", "Tsi", "TsiD"})
            exec(QStringLiteral("DELETE FROM %1").arg(t));
    }

    // Every row of the slip and ledger tables, as text, in key order.
    QString dump()
    {
        QStringList out;
        for (const char* t : {"Dur", "Dud", "Dsr", "Dsd", "Thi", "ThiD", "Tto", "TtoD", "Tsi", "TsiD"}) {
            dao::Recordset rs = ctx.db.openRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3, 4").arg(t));
            for (; !rs.eof(); rs.moveNext()) {
                QStringList row{QString::fromLatin1(t)};
                for (int i = 0; i < rs.fieldCount(); ++i)
                    row << (rs.field(i).isNull() ? QStringLiteral("NULL") : rs.field(i).toText());
                out << row.join('|');
            }
        }
        return out.join('\n');
    }
};

}
