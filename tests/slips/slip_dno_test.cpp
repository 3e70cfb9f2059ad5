// The running numbers screen: office 1's five counters whatever office is current, Enter
// through the boxes to the confirmation, saving, Esc, and boxes that are not slip numbers.
#include "slips/SlipDno_frm.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using namespace ui::key;

// Office 1 gets four known counters and one NULL, while office 2 is made the current office with
// its own DurNo of 900. A screen that followed the current office would show 900 in the second box
// or change office 2's row.
class SlipDnoScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.open();
        dbAccess::gDB.execute(QStringLiteral(
            "UPDATE Eig SET DsrNo = 11, DurNo = 22, DshNo = 33, DnyNo = NULL, SeikyuNo = 55 WHERE Code = 1"));
        dbAccess::gDB.execute(QStringLiteral("INSERT INTO Eig (Code, Namae, DurNo) VALUES (2, '支店', 900)"));
        Global::gEigCode = 2;
    }
    void TearDown() override
    {
        // The forms go first and the pending events are run out while the work folder and the fake
        // dialogs still exist; both members are destroyed only after TearDown.
        ui::FormRegistry::clear();
        guitest::flush();
    }
    SlipDno_frm* open()
    {
        auto* f = ui::FormRegistry::load<SlipDno_frm>();
        EXPECT_TRUE(guitest::showAndActivate(f));
        f->ebox(0)->setFocus();
        guitest::flush();
        return f;
    }
    static QString office1()
    {
        // Joining text with NULL gives NULL for the whole expression, so the NULL counter is
        // turned into the word null. The other four columns have no such guard and must hold
        // values here.
        return dbAccess::gDB
            .scalar(QStringLiteral("SELECT DsrNo || ',' || DurNo || ',' || DshNo || ',' || IFNULL(DnyNo, 'null') "
                                   "|| ',' || SeikyuNo FROM Eig WHERE Code = 1"))
            .toText();
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
};

TEST_F(SlipDnoScreen, ShowsAndSavesOfficeOneWhateverOfficeIsCurrent)
{
    auto* f = open();
    QStringList shown;
    for (int i = 0; i < 5; ++i)
        shown << f->ebox(i)->text();
    // Numbers are right-aligned to six places, and the NULL counter appears as 0.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("    11"), QStringLiteral("    22"), QStringLiteral("    33"),
                                  QStringLiteral("     0"), QStringLiteral("    55")}));
    f->ebox(3)->setText(QStringLiteral("44"));
    f->ebox(1)->setText(QStringLiteral(" 23"));
    // Five Enters go from box 0 through box 4 to the confirmation. Up then returns to box 4, so
    // two more Enters are needed: one back to the confirmation and one to save and close.
    for (int i = 0; i < 5; ++i)
        guitest::sendKey(Enter);
    EXPECT_EQ(QApplication::focusWidget(), f->RecField);
    guitest::sendKey(Up);
    EXPECT_EQ(QApplication::focusWidget(), f->ebox(4));
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    EXPECT_EQ(office1(), QStringLiteral("11,23,33,44,55"));
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SlipDno_frm>());
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT DurNo FROM Eig WHERE Code = 2")).toLong(), 900);
}

TEST_F(SlipDnoScreen, EscKeepsTheRow)
{
    // Esc is tried from a number box and from the confirmation, each time with an unsaved 99 in
    // the first box.
    for (bool fromConfirm : {false, true}) {
        auto* f = open();
        f->ebox(0)->setText(QStringLiteral("99"));
        if (fromConfirm)
            f->RecField->setFocus();
        guitest::flush();
        guitest::sendKey(Escape);
        EXPECT_FALSE(ui::FormRegistry::isLoaded<SlipDno_frm>());
        EXPECT_EQ(office1(), QStringLiteral("11,22,33,null,55"));
    }
}

TEST_F(SlipDnoScreen, ABoxThatIsNotASlipNumberIsRefused)
{
    for (const char* bad : {"", "0", "12a", "1.5", "-4"}) {
        SCOPED_TRACE(bad);
        dialogs.clear();
        auto* f = open();
        f->ebox(2)->setText(QString::fromUtf8(bad));
        guitest::sendKey(F10);
        // Box 3 still shows the 0 of its NULL counter, yet the one alert and the focus belong to
        // box 2.
        EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("伝票番号が不正です。")});
        EXPECT_EQ(QApplication::focusWidget(), f->ebox(2));
        EXPECT_TRUE(ui::FormRegistry::isLoaded<SlipDno_frm>());
        EXPECT_EQ(office1(), QStringLiteral("11,22,33,null,55"));
        // A refusal leaves the form loaded, so it is cleared to give the next value a fresh one.
        ui::FormRegistry::clear();
    }
}

TEST_F(SlipDnoScreen, AMissingOfficeOneIsToldAndNothingSaved)
{
    dbAccess::gDB.execute(QStringLiteral("DELETE FROM Eig WHERE Code = 1"));
    auto* f = open();
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("Eigマスターのエラーです。")});
    // All five boxes get valid numbers, so the second alert comes from the absent row and not from
    // the number check. The save must not insert that row either.
    for (int i = 0; i < 5; ++i)
        f->ebox(i)->setText(QString::number(i + 1));
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts().size(), 2);
    EXPECT_EQ(dialogs.alerts().last(), QStringLiteral("Eigマスターのエラーです。"));
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Eig WHERE Code = 1")).toLong(), 0);
}

}
