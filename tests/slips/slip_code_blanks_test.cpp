// A product code typed on a slip line with blanks after it: the product is found, the line
// stores the code without them, and the posting run and the year-end take the year as it is.
// A product an earlier version stored with a blank after its code keeps that code on its lines.
#include "SlipLinesFixture.h"

#include "posting/Ledger.h"
#include "posting/PostingRun.h"
#include "posting/YearEnd.h"

namespace {

using namespace ui::key;

QString lineCodes(const char* table, int dno)
{
    return dbAccess::gDB
        .scalar(QStringLiteral("SELECT group_concat('[' || HinCode || ']', '') FROM "
                               "(SELECT HinCode FROM %1 WHERE Dno = ? ORDER BY Eda)")
                    .arg(QLatin1String(table)),
                {Value(dno)})
        .toText();
}

class SlipCodeBlanks : public SlipLines {
protected:
    // The next line finished by hand after an unknown code: name, quantity and unit price.
    void byHand(int r, const QString& code, const QString& name, const QString& qty, const QString& price)
    {
        product(r, code);
        ASSERT_EQ(focus(), s->fHinCode(r));   // no such product
        guitest::sendKey(Down);
        guitest::typeText(name);
        guitest::sendKey(Enter);
        guitest::typeText(qty);
        guitest::sendKey(Enter);   // the second price
        guitest::sendKey(Enter);
        guitest::typeText(price);
        guitest::sendKey(Enter);   // the amount
        guitest::sendKey(Enter);
    }
    // F10 on the slip shown; its number.
    int save()
    {
        const int dno = s->ebox(0)->text().trimmed().toInt();
        dialogs.clear();
        guitest::sendKey(F10);
        EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char('|')).toStdString();
        return dno;
    }
};

TEST_F(SlipCodeBlanks, ABlankAfterTheCodeFindsTheProductIsNotStoredAndTheYearPostsAndCloses)
{
    start("Dsr", 5);
    product(0, QStringLiteral("AB-1 "));
    EXPECT_EQ(s->fHinNamae(0)->text(), QStringLiteral("英字品"));
    EXPECT_EQ(s->fHinCode(0)->text(), QStringLiteral("AB-1"));
    byHand(1, QStringLiteral("XY-3  "), QStringLiteral("手書き"), QStringLiteral("2"), QStringLiteral("100"));
    const int purchase = save();
    EXPECT_EQ(lineCodes("Dsd", purchase), QStringLiteral("[AB-1][XY-3]"));
    ui::FormRegistry::clear();

    start("Dur", 8);
    product(0, QStringLiteral("ab-1  "));
    EXPECT_EQ(s->fHinNamae(0)->text(), QStringLiteral("英字品"));
    const int sale = save();
    EXPECT_EQ(lineCodes("Dud", sale), QStringLiteral("[AB-1]"));

    // A pending slip an earlier version stored with the blank, recalled and saved again.
    header("Dur", 40, QDate(2024, 6, 3), 8, 0);
    line("Dud", 40, 1, QStringLiteral("AB-1 "), 1, 1100, 1100, 0, 2);
    slipNo(QStringLiteral("40"));
    EXPECT_EQ(s->fHinCode(0)->text(), QStringLiteral("AB-1 "));
    save();
    EXPECT_EQ(lineCodes("Dud", 40), QStringLiteral("[AB-1]"));
    ui::FormRegistry::clear();
    guitest::flush();

    dialogs.clear();
    EXPECT_TRUE(posting::runPosting(posting::PostingContext::fromGlobals(), -1));
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dbAccess::gDB
                  .scalar(QStringLiteral("SELECT group_concat('[' || HinCode || ']', '') FROM "
                                         "(SELECT DISTINCT HinCode FROM ThiD ORDER BY HinCode)"))
                  .toText(),
              QStringLiteral("[AB-1][XY-3]"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1") + count("SELECT COUNT(*) FROM Dsd WHERE ThiFlag = -1"),
              0);

    QStringList told;
    bool ended = false;
    yearend::Hooks hooks;
    hooks.alert = [&](const QString& t) { told << t; };
    hooks.terminate = [&] { ended = true; };
    EXPECT_EQ(yearend::run(hooks), yearend::Result::Done) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ended);
}

// A product stored as 'ZZ-9 ' by an earlier version: typed without the blank it is found, and
// its lines, repeated with "=" or recalled and saved again, keep the code it has.
TEST_F(SlipCodeBlanks, AProductStoredWithABlankAfterItsCodeIsFoundAndKeepsItOnItsLines)
{
    exec("INSERT INTO Hin (Code, Namae, ZeiFlag, UTanka, STanka) VALUES ('ZZ-9 ', '旧品', 3, 3000000, 2000000)");
    start("Dur", 8);
    product(0, QStringLiteral("ZZ-9"));
    EXPECT_EQ(s->fHinNamae(0)->text(), QStringLiteral("旧品"));
    EXPECT_EQ(s->fTanka(0)->text(), QStringLiteral("      300.00"));
    EXPECT_EQ(s->fHinCode(0)->text(), QStringLiteral("ZZ-9 "));
    product(1, QStringLiteral("="));
    EXPECT_EQ(s->fHinNamae(1)->text(), QStringLiteral("旧品"));
    const int dno = save();
    EXPECT_EQ(lineCodes("Dud", dno), QStringLiteral("[ZZ-9 ][ZZ-9 ]"));

    slipNo(QString::number(dno));
    EXPECT_EQ(s->fHinNamae(1)->text(), QStringLiteral("旧品"));
    save();
    EXPECT_EQ(lineCodes("Dud", dno), QStringLiteral("[ZZ-9 ][ZZ-9 ]"));
    ui::FormRegistry::clear();
    guitest::flush();

    // Posted under the code as it is stored.
    dialogs.clear();
    EXPECT_TRUE(posting::runPosting(posting::PostingContext::fromGlobals(), -1));
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count("SELECT SUM(USuu) FROM ThiD WHERE HinCode = 'ZZ-9 ' AND Getudo = 6"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Thi WHERE HinCode = 'ZZ-9 '"), 1);
}

// A slip an earlier version posted with 'AB-1 ' (the product stored as AB-1), saved again on the
// screen: its reversal keeps the code the line was posted under, and the posting takes it.
TEST_F(SlipCodeBlanks, APostedLineWithABlankAfterItsCodeIsReversedAndThePostingRuns)
{
    header("Dur", 41, QDate(2024, 6, 3), 8, 0);
    line("Dud", 41, 1, QStringLiteral("AB-1 "), 1, 1100, 1100, 0, 2);
    exec("UPDATE Dud SET ThiFlag = 0, Hizuke = '2024-06-03' WHERE Dno = 41");
    start("Dur", 8);
    slipNo(QStringLiteral("41"));
    save();
    EXPECT_EQ(lineCodes("Dud", -41), QStringLiteral("[AB-1 ]"));
    EXPECT_EQ(lineCodes("Dud", 41), QStringLiteral("[AB-1]"));
    ui::FormRegistry::clear();
    guitest::flush();

    dialogs.clear();
    EXPECT_TRUE(posting::runPosting(posting::PostingContext::fromGlobals(), -1));
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE ThiFlag = -1"), 0);
}

}
