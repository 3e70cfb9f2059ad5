// Every drop-down list the keyboard reaches on the master screens (product, destination, company,
// customer, supplier): Down and Up move on to the next or the previous item and never change the
// list they leave, the last list of a screen included (its Down goes to the confirmation box);
// a save after them stores the choice the list showed. An open pop-up still moves with the arrows.
// The staff and code-table screens have no list.
#include "entry/Deal_frm.h"
#include "entry/Hin_frm.h"
#include "entry/Kaisya_frm.h"
#include "entry/Nou_frm.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "entry/SaveRetry.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/ListArrows.h"
#include "support/TempWorkFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QComboBox>
#include <gtest/gtest.h>

namespace {

using namespace ui::key;

// Checks list by list that arrow keys pass over a drop-down without altering it and that a save
// stores what it showed. SetUp writes one record for each screen that looks its record up by code,
// plus the tables that fill the lists; open() brings a record on screen, and the main test chooses
// an entry, walks the arrows across the list, saves and compares the column. The screens differ in
// how they are opened, how they save and where their record lies, which info() and open() hide
// from the test. A second test covers an open pop-up, where the arrows must still choose.
enum class Screen { Product, Destination, Company, Customer, Supplier };
// The company and supplier screens are saved with F10 from wherever the focus is, the others with
// Enter on the confirmation box.
enum class Save { F10, RecFieldEnter };

struct ScreenInfo {
    const char* name;
    Save save;
    const char* record;   // FROM ... of the record the screen shows
};

const ScreenInfo& info(Screen s)
{
    // Indexed by the value of Screen, so the rows must stay in the order of that enum; a new
    // screen needs its row at the same position.
    static const ScreenInfo screens[] = {
        {"product", Save::RecFieldEnter, "Hin WHERE Code = '0000000000123'"},
        {"destination", Save::RecFieldEnter, "Nou WHERE TorCode = 21 AND Code = 1"},
        {"company", Save::F10, "Com"},
        {"customer", Save::RecFieldEnter, "Tor WHERE Code = 21"},
        {"supplier", Save::F10, "Sir WHERE Code = 21"},
    };
    return screens[int(s)];
}

QWidget* focus()
{
    return QApplication::focusWidget();
}

void focusOn(QWidget* w)
{
    w->setFocus();
    guitest::flush();
}

class MasterLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // A copy of a process-wide setting, which TearDown writes back through the reference that
        // saveRetryPolicy() returns.
        policy = entry::saveRetryPolicy();
        Global::gScale = Currency(1);
        folder.open();
        Global::gNendo = 2024;
        Global::gWareki = 2;
        Global::gZeiritu = Currency(8);
        Global::gNewZeiritu = Currency(10);
        Global::gZeiChangeDate = QDate(2019, 9, 30);
        // Three entries in every table list, so that a middle one can be chosen.
        for (const char* table : {"Hbn", "Tbn", "Sbn", "Chi", "Cku", "Tan"})
            exec(QStringLiteral("INSERT INTO %1 (Code, kana, Namae, Ryaku) VALUES (1, 'ｱ', '一', '一'), "
                                "(2, 'ｲ', '二', '二'), (3, 'ｳ', '三', '三')")
                     .arg(QLatin1String(table)));
        // The records below refer to code 1 in their lists, while the test picks a middle entry,
        // so a save that kept the old value would be noticed.
        exec(QStringLiteral("INSERT INTO Hin (Code, HbnCode, kana, Namae, Ryaku, ZeiFlag, UTanka, STanka) "
                            "VALUES ('0000000000123', 1, 'ｶﾅ', '商品', '略', 1, 0, 0)"));
        exec(QStringLiteral("INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku, Sime, KeishoCode, Zeituuchi, "
                            "HsuType, Hsu, Shicode, KTuki, ChiCode, CkuCode, TanCode) "
                            "VALUES (21, 1, 'ｶﾅ', '得意先', '略', 20, 1, 1, 1, 1, 1, 1, 1, 1, 1)"));
        exec(QStringLiteral("INSERT INTO Sir (Code, SbnCode, kana, Namae, Ryaku, SimeFlag, Sime) "
                            "VALUES (21, 1, 'ｶﾅ', '仕入先', '略', 1, 15)"));
        exec(QStringLiteral("INSERT INTO Nou (TorCode, Code, Namae, Ryaku, ChiCode, KeishoCode, SeiFlag, CkuCode) "
                            "VALUES (21, 1, '倉庫', '略', 1, 1, 1, 1)"));
    }
    void TearDown() override
    {
        ui::FormRegistry::clear();
        guitest::flush();
        entry::saveRetryPolicy() = policy;
    }

    static void exec(const QString& sql) { dbAccess::gDB.execute(sql); }
    static Value stored(Screen which, const char* field)
    {
        // The record text is a table name with its WHERE clause, so it can follow FROM directly.
        // The two-argument arg() replaces both places in one pass.
        return dbAccess::gDB.scalar(QStringLiteral("SELECT %1 FROM %2")
                                        .arg(QLatin1String(field), QLatin1String(info(which).record)));
    }
    static void enter(const QString& text)
    {
        guitest::typeText(text);
        guitest::sendKey(Enter);
    }

    // Loads the screen and brings its stored record on screen as the keyboard does.
    EntryHost* open(Screen which)
    {
        // Stays null for a value outside the enum; a null return also reports a window that could
        // not be activated. The gtest ASSERT macros need a void function, so the caller checks the
        // result instead.
        EntryHost* s = nullptr;
        switch (which) {
        case Screen::Product: s = ui::FormRegistry::load<Hin_frm>(); break;
        case Screen::Destination: s = ui::FormRegistry::load<Nou_frm>(); break;
        case Screen::Company: s = ui::FormRegistry::load<Kaisya_frm>(); break;
        case Screen::Customer:
        case Screen::Supplier:
            // Customer and supplier share one form class, which has to know its role before it is
            // loaded.
            Global::gMode = which == Screen::Customer ? QStringLiteral("Tor") : QStringLiteral("Sir");
            s = ui::FormRegistry::load<Deal_frm>();
            break;
        }
        if (!guitest::showAndActivate(s))
            return nullptr;
        // The code is typed as keys, so the focus must be in the code box first.
        focusOn(s->ebox(0));
        switch (which) {
        // The short number is enough to find the record stored as 0000000000123.
        case Screen::Product: enter(QStringLiteral("123")); break;
        case Screen::Destination:
            // A destination is identified by two numbers, the customer 21 and then its own code 1.
            enter(QStringLiteral("21"));
            enter(QStringLiteral("1"));
            break;
        case Screen::Customer:
        case Screen::Supplier: enter(QStringLiteral("21")); break;
        case Screen::Company: break;   // its one record is shown at once
        }
        return s;
    }

    entry::SaveRetryPolicy policy;
    TempWorkFolder folder;
    FakeDialogs dialogs;
};

TEST_F(MasterLists, ArrowsMoveOnAndLeaveTheChoiceWhichTheSaveStores)
{
    struct Case {
        Screen screen;
        int list;
        const char* field;
    };
    // The number is the cbox index on that screen and the name is the column it is saved in. The
    // supplier rows go from 6 to 10 because the numbers belong to the form it shares with the
    // customer.
    const Case cases[] = {
        {Screen::Product, 0, "HbnCode"},        {Screen::Product, 1, "ZeiFlag"},   // the last item
        {Screen::Destination, 0, "ChiCode"},    {Screen::Destination, 1, "KeishoCode"},
        {Screen::Destination, 2, "SeiFlag"},    {Screen::Destination, 3, "CkuCode"},   // the last item
        {Screen::Company, 0, "Zeituuchi"},      {Screen::Company, 1, "HsuType"},
        {Screen::Company, 2, "Hsu"},            {Screen::Company, 3, "Hiz"},
        {Screen::Company, 4, "shurui1"},        {Screen::Company, 5, "shurui2"},
        {Screen::Company, 6, "shurui3"},        {Screen::Company, 7, "shurui4"},
        {Screen::Customer, 0, "TbnCode"},       {Screen::Customer, 1, "ChiCode"},
        {Screen::Customer, 2, "KeishoCode"},    {Screen::Customer, 3, "CkuCode"},
        {Screen::Customer, 4, "Zeituuchi"},     {Screen::Customer, 5, "HsuType"},
        {Screen::Customer, 6, "Hsu"},           {Screen::Customer, 7, "Shicode"},
        {Screen::Customer, 8, "TanCode"},       {Screen::Customer, 9, "KTuki"},
        {Screen::Supplier, 0, "SbnCode"},       {Screen::Supplier, 1, "ChiCode"},
        {Screen::Supplier, 2, "KeishoCode"},    {Screen::Supplier, 3, "CkuCode"},
        {Screen::Supplier, 4, "Zeituuchi"},     {Screen::Supplier, 5, "HsuType"},
        {Screen::Supplier, 6, "Hsu"},           {Screen::Supplier, 10, "TanCode"},
        {Screen::Supplier, 11, "SimeFlag"},     {Screen::Supplier, 12, "Shurui"},
        {Screen::Supplier, 13, "FCode"},        {Screen::Supplier, 14, "aCode"},
        {Screen::Supplier, 15, "Tesuryo"},      {Screen::Supplier, 16, "Shicode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(info(c.screen).name) + " cbox(" + std::to_string(c.list) + ") " + c.field);
        dialogs.clear();
        EntryHost* s = open(c.screen);
        ASSERT_NE(s, nullptr);
        // The caption for a new record would mean that the code was not found, and the save would
        // then not be testing the stored record.
        ASSERT_NE(s->mode->caption(), QStringLiteral("新規"));
        QComboBox* box = s->cbox(c.list);
        // The form is shared by two screens, so a row naming a list that its screen hides must
        // fail here, since the keyboard could not reach it.
        ASSERT_TRUE(box->isVisible());
        ASSERT_GE(box->count(), 1);
        // A middle entry where there is one; else the first, which Down would change.
        const int choice = box->count() >= 3 ? box->count() / 2 : 0;
        // Three entries give row 1 and eight give row 4, which leaves a neighbour on both sides,
        // so a change by Up or by Down would show. With one or two entries row 0 is taken.
        box->setCurrentIndex(choice);
        // Columns hold the entry's value and not its row, and it is read before the arrows so that
        // a later change cannot hide itself.
        const int want = box->itemData(choice).toInt();

        guitest::walkArrowsAcross(box);

        if (info(c.screen).save == Save::RecFieldEnter) {
            // The walk over a screen's last list can already end on the confirmation box; from any
            // other list the focus is placed there.
            if (focus() != s->RecField)
                focusOn(s->RecField);
            guitest::sendKey(Enter);
        } else {
            guitest::sendKey(F10);
        }
        // On failure the alert texts are printed, since a refused save would otherwise show up
        // only as a wrong column value.
        EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(u'|').toStdString();
        EXPECT_EQ(stored(c.screen, c.field).toLong(), want);
        // The next case needs a newly loaded form. The database stays as it is, so the cases of
        // one screen save the same record one after another.
        ui::FormRegistry::clear();
        guitest::flush();
    }
}

TEST_F(MasterLists, AnOpenPopUpStillMovesWithTheArrows)
{
    // The cast keeps a null pointer null, so the check after it still catches a failed open.
    auto* s = static_cast<Hin_frm*>(open(Screen::Product));
    ASSERT_NE(s, nullptr);
    QComboBox* box = s->cbox(1);
    focusOn(box);
    // Starts on the first row so that one Down has a definite result, row 1.
    box->setCurrentIndex(0);
    box->showPopup();
    guitest::flush();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // An open pop-up is a window of its own and takes the keys, so they are sent to its focus
    // widget; sent to the box they would test the closed list again.
    guitest::sendKey(Down, 0, QApplication::activePopupWidget()->focusWidget());
    guitest::sendKey(Enter, 0, QApplication::activePopupWidget()->focusWidget());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(box->currentIndex(), 1);
    // Enter confirmed the row and closed the pop-up, and was not also taken as the key that moves
    // on to the next item.
    EXPECT_EQ(focus(), box);
}

}
