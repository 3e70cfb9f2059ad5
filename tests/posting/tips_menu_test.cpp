// The data-recovery screen: the month boxes, the keys, the buttons and the year-end's call.
#include "PostingRunFixture.h"
#include "GuiTest.h"

#include "common/Global.h"
#include "posting/TipsMenu_frm.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"

#include <QApplication>

using namespace ledgertest;

namespace {

const QString kRange = QStringLiteral("範囲は１から１２です。");
// The dialog text ends in "。" while the caption set at the end of a run ends in "．", so the tests
// compare the two separately.
const QString kDone = QStringLiteral("終了しました。");

// Opens the real screen over a small posted ledger. Tests spoil a month, work the screen through
// its boxes, buttons and keys, then read the month row back to see whether a rebuild reached it.
class TipsMenuTest : public PostingRunFixture {
protected:
    TipsMenu_frm* f = nullptr;

    void SetUp() override
    {
        PostingRunFixture::SetUp();
        // The static's initialiser runs once per process, although SetUp runs before each test.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // The globals repeat the values of ctx, so code that reads them and code that is handed
        // ctx agree on the fiscal year, closing and tax rates.
        Global::gScale = Currency(1);
        Global::gFirstMonth = ctx.firstMonth;
        Global::gLastMonth = ctx.lastMonth;
        Global::gNendo = ctx.nendo;
        Global::gSime = ctx.sime;
        Global::gZeiritu = ctx.zeiritu;
        Global::gNewZeiritu = ctx.newZeiritu;
        Global::gZeiChangeDate = ctx.zeiChangeDate;
        Global::gEigCode = 1;
        // Customer 100 has sales in months 2 and 4, posted.
        tor(100, 3);
        // The last number of a line is its month: 1000 goes to month 2 and 3000 to month 4, the
        // figures a successful rebuild must bring back.
        sale(1, 1, 100, 0, false, {{0, kOld, 1000, 100, 1, 2}});
        sale(1, 2, 100, 0, false, {{0, kOld, 3000, 300, 1, 4}});
        EXPECT_TRUE(run());
        f = ui::FormRegistry::load<TipsMenu_frm>();
        ASSERT_TRUE(guitest::showAndActivate(f));
    }
    // The form goes before the base fixture is torn down, and the wait cursor is reset so that it
    // cannot carry over into the next test.
    void TearDown() override
    {
        ui::FormRegistry::clear();
        ui::setHourglass(false);
        PostingRunFixture::TearDown();
    }

    // Month g of customer 100 emptied (its balances follow), so a rebuild of it shows.
    void spoil(int g) { exec("UPDATE TtoD SET Gaku = 0, KTotal = 0, ZeiGaku = 0 WHERE Getudo = ?", {Value(g)}); }
    // The raw value counts ten-thousandths, so 10000000 becomes 1000; the integer division drops
    // any fraction.
    int gaku(int g) { return month(customer(100), g).amounts.Gaku.raw() / Currency::Scale; }
    // Rebuilds all twelve months directly, without the screen, so a month left spoiled on purpose
    // does not outlast its case. A failing ASSERT here leaves only this helper, not the calling
    // test.
    void repairChain()
    {
        ASSERT_TRUE(posting::runRebuild(ctx, {1}, posting::rangeMonths(1, 12), posting::RebuildLedgers::Customers));
    }
    // QAbstractButton::click() does not move the focus, so it is set first. A box that has the
    // focus afterwards was therefore given it by the screen.
    void click(int index)
    {
        f->Command(index)->setFocus();
        f->Command(index)->click();
        guitest::flush();
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
};

TEST_P(TipsMenuTest, StartsEmptyWithTheFocusInTheFirstBox)
{
    EXPECT_EQ(f->windowTitle(), QStringLiteral("データ復旧メニュー"));
    EXPECT_EQ(f->Information->caption(), QStringLiteral("選択してください。"));
    EXPECT_TRUE(f->Text1->text().isEmpty());
    EXPECT_TRUE(f->Text2->text().isEmpty());
    EXPECT_EQ(focus(), f->Text1);
    EXPECT_EQ(f->Command(0)->text(), QStringLiteral("伝票より全ての台帳を再作成する"));
    EXPECT_EQ(f->Command(7)->text(), QStringLiteral("メニューへ戻る"));
}

// A box outside 1..12 (as valText reads it) is refused and gets the focus, Text1 first.
TEST_P(TipsMenuTest, MonthBoxesOutsideOneToTwelveAreRefused)
{
    struct Case {
        const char* text1;
        const char* text2;
        bool firstWrong;
    };
    const Case cases[] = {{"0", "4", true},   {"13", "4", true},     {"", "4", true},
                          {"abc", "4", true}, {"１２", "4", true},  {"4", "0", false},
                          {"4", "13", false}, {"99", "0", true}};
    // Month 4 stays emptied through all the cases; a run started despite a refused box 4 would
    // bring its 3000 back.
    spoil(4);
    for (const Case& c : cases) {
        dialogs.clear();
        f->Text1->setText(QString::fromUtf8(c.text1));
        f->Text2->setText(QString::fromUtf8(c.text2));
        click(2);
        QLineEdit* wrong = c.firstWrong ? f->Text1 : f->Text2;
        EXPECT_EQ(dialogs.alerts(), QStringList{kRange}) << c.text1 << " " << c.text2;
        EXPECT_EQ(focus(), wrong) << c.text1 << " " << c.text2;
        // The whole text is selected, ready to be typed over; for the empty box both sides are
        // empty.
        EXPECT_EQ(wrong->selectedText(), wrong->text()) << c.text1 << " " << c.text2;
    }
    EXPECT_EQ(gaku(4), 0);
    repairChain();
}

// Accepted months are whole by halves to even: 4.5 rebuilds month 4, 1.5 month 2, and the run
// ends with the message and the caption.
TEST_P(TipsMenuTest, HalvesGoToTheEvenMonth)
{
    struct Case {
        const char* text;
        int month;
    };
    for (const Case c : {Case{"4.5", 4}, Case{"1.5", 2}, Case{"12", 4}}) {
        dialogs.clear();
        spoil(c.month);
        f->Text1->setText(QString::fromUtf8(c.text));
        f->Text2->setText(QString::fromUtf8(c.text));
        click(2);
        EXPECT_EQ(dialogs.alerts(), QStringList{kDone}) << c.text;
        EXPECT_EQ(f->Information->caption(), QStringLiteral("終了しました．"));
        // The "12" case spoils month 4, not 12: the upper limit is accepted, yet a month outside
        // the range must stay at 0.
        if (QByteArray(c.text) != "12")
            EXPECT_EQ(gaku(c.month), c.month == 4 ? 3000 : 1000) << c.text;
        else
            EXPECT_EQ(gaku(4), 0) << "12 rebuilds month 12 only";
        repairChain();
    }
}

// The range wraps after December, 4 to 12 and then 1 to 3, so month 2 is reached only after the
// wrap.
TEST_P(TipsMenuTest, FourToThreeRebuildsTheYear)
{
    spoil(2);
    spoil(4);
    f->Text1->setText("4");
    f->Text2->setText("3");
    click(0);
    EXPECT_EQ(dialogs.alerts(), QStringList{kDone});
    EXPECT_EQ(gaku(2), 1000);
    EXPECT_EQ(gaku(4), 3000);
}

// Enter moves on without a run; the code "*" repairs empty amounts and empties the box.
TEST_P(TipsMenuTest, KeysMoveAndTheCodeRepairs)
{
    spoil(4);
    f->Text1->setFocus();
    guitest::typeText("5");
    guitest::sendKey(ui::key::Enter);
    EXPECT_EQ(focus(), f->Text2);
    guitest::typeText("7");
    guitest::sendKey(ui::key::Up);
    EXPECT_EQ(focus(), f->Text1);
    EXPECT_EQ(f->Text1->selectedText(), QStringLiteral("5"));
    guitest::sendKey(ui::key::Enter);
    guitest::sendKey(ui::key::Enter);
    EXPECT_EQ(focus(), f->Command(0));
    // A finished run leaves a message, so an empty list shows that Enter only moved the focus.
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_EQ(gaku(4), 0);
    repairChain();

    exec("UPDATE TtoD SET Genkin = NULL WHERE Getudo = 6");
    f->Text1->setFocus();
    // The box still holds the "5" typed earlier; the code has to stand alone in it.
    f->Text1->clear();
    guitest::typeText("*");
    guitest::sendKey(ui::key::Enter);
    EXPECT_TRUE(f->Text1->text().isEmpty());
    EXPECT_EQ(focus(), f->Text1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TtoD WHERE Genkin IS NULL"), 0);
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    // Escape unloads the form, so f must not be used after this.
    guitest::sendKey(ui::key::Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<TipsMenu_frm>());
}

// A rebuild that meets another workstation's lock shows that it waits, says the rebuild could
// not be done, and the screen no longer says it is working.
TEST_P(TipsMenuTest, ALockedRebuildIsToldAsTheRebuildsAndItsCaptionCleared)
{
    const entry::SaveRetryPolicy saved = entry::saveRetryPolicy();
    entry::saveRetryPolicy().lockWaitMs = 200;
    entry::saveRetryPolicy().lockSliceMs = 20;
    spoil(4);
    QString shownAtAlert;
    // The caption is caught while the alert is up, because it is already reset when click returns.
    dialogs.onCall = [&](const FakeDialogs::Call&) { shownAtAlert = f->Information->caption(); };
    dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
    other.setBusyTimeout(0);
    other.beginTrans();
    // Changes no value but takes the write lock on the slip file, held until the rollback below.
    other.execute("UPDATE Eig SET Namae = Namae");
    f->Text1->setText("4");
    f->Text2->setText("4");
    click(0);
    other.rollback();
    other.close();
    entry::saveRetryPolicy() = saved;
    // The handler refers to a local variable, so it is removed before the test ends.
    dialogs.onCall = {};
    EXPECT_EQ(dialogs.alerts(), QStringList{posting::RebuildLockedMessage});
    EXPECT_EQ(shownAtAlert, posting::LockWaitCaption);
    EXPECT_EQ(f->Information->caption(), QStringLiteral("選択してください。"));
    EXPECT_EQ(gaku(4), 0);
    repairChain();
}

TEST_P(TipsMenuTest, ReflectionButtonShowsItsCaptionAndEnds)
{
    exec("UPDATE Tor SET Namae = '新名'");
    click(5);
    EXPECT_EQ(f->Information->caption(), QStringLiteral("終了しました．"));
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Tto WHERE TorNamae = '新名'"), 1);
}

TEST_P(TipsMenuTest, AfterNenjiKosinRebuildsTheFirstMonth)
{
    sale(1, 3, 100, 0, false, {{0, kOld, 500, 50, 1, first()}});
    ASSERT_TRUE(run());
    spoil(first());
    EXPECT_TRUE(f->AfterNenjiKosin());
    EXPECT_EQ(f->Text1->text(), QString::number(first()));
    EXPECT_EQ(f->Text2->text(), QString::number(first()));
    // With first month 4 the new 500 joins the 3000 already there, giving 3500; month 1 holds only
    // the 500.
    EXPECT_EQ(gaku(first()), first() == 4 ? 3500 : 500);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

// In a year from month 4, month 2 comes after month 4; in one from month 1 it comes before.
INSTANTIATE_TEST_SUITE_P(FirstMonth, TipsMenuTest, ::testing::Values(4, 1));

}
