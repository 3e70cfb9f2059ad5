// The customer and supplier screen (Deal_frm) driven with real keys: the menu's category
// check, the two layouts, a new partner saved with the default choices, the closing-day
// rules and the input check, the side labels, a code stored meanwhile elsewhere, the
// supplier's closing day, the lookups, the postal code and the delete guard.
#include "entry/Deal_frm.h"

#include "dao/Database.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "common/Global.h"
#include "common/UtilityNames.h"
#include "support/MenuFixture.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

// Returns null when no widget has the focus, so a comparison with an expected box then fails as an
// ordinary test failure.
QWidget* focus()
{
    return QApplication::focusWidget();
}

// Gives each test its own work folder, seeded with two customer categories, one supplier category,
// one title and one staff member. Dialogs are faked and recorded, so a test reads the messages
// from dialogs instead of having to close them. Tests rely on the seeded codes, for example
// customer category 2 being 卸.
class DealScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A function-local static is initialised once per process, so the fonts are set up before
        // the first screen is built and not again for later tests. The comma expression only
        // supplies a value to initialise it with.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // The retry policy is shared by the whole process. A copy is kept here and written back in
        // TearDown, so a test may change it without affecting the next one.
        policy = entry::saveRetryPolicy();
        Global::gScale = Currency(1);
        folder.open();
        exec("INSERT INTO Tbn (Code, kana, Namae, Ryaku) VALUES (1, 'ｺｳﾘ', '小売', '小売')");
        exec("INSERT INTO Tbn (Code, kana, Namae, Ryaku) VALUES (2, 'ｵﾛｼ', '卸', '卸')");
        exec("INSERT INTO Sbn (Code, kana, Namae, Ryaku) VALUES (1, 'ﾒｰｶｰ', 'メーカー', 'メーカー')");
        exec("INSERT INTO Chi (Code, kana, Namae, Ryaku) VALUES (4, 'ﾌﾞﾁｮｳ', '部長', '部長')");
        exec("INSERT INTO Tan (Code, kana, Namae, Ryaku) VALUES (3, 'ﾔﾏﾀﾞ', '山田', '山田')");
    }
    void TearDown() override
    {
        // The screen goes first, and the flush lets its pending events run before the second
        // connection is closed. The member s must not be used after the registry has been cleared.
        ui::FormRegistry::clear();
        guitest::flush();
        if (other.isOpen())
            other.close();
        entry::saveRetryPolicy() = policy;
    }

    // The SQL literals contain Japanese text, so they are read as UTF-8. Values passed in params
    // take the places of the question marks in order.
    static void exec(const char* sql, const dao::Params& params = {})
    {
        dbAccess::gDB.execute(QString::fromUtf8(sql), params);
    }
    // The choice fields get codes other than 1, such as Shicode 3 and Zeituuchi 3. A new customer
    // is stored with 1 in them, so a save that wrongly fell back to the defaults would show up.
    static void seedTor(int code, int tbn, const QString& name, int sime,
                        const QString& ryaku = QStringLiteral("略"))
    {
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku, Sime, KeishoCode, Zeituuchi, "
             "HsuType, Hsu, Shicode, KTuki) VALUES (?, ?, 'ｶﾅ', ?, ?, ?, 2, 3, 2, 2, 3, 2)",
             {Value(code), Value(tbn), Value(name), Value(ryaku), Value(sime)});
    }
    // The supplier gets SimeFlag 2 with closing day 15, which means a day of its own rather than
    // the company's.
    static void seedSir(int code, const QString& name, const QString& ryaku)
    {
        exec("INSERT INTO Sir (Code, SbnCode, kana, Namae, Ryaku, SimeFlag, Sime) "
             "VALUES (?, 1, 'ｶﾅ', ?, ?, 2, 15)",
             {Value(code), Value(name), Value(ryaku)});
    }
    // Table and field names cannot be bound as parameters, so they are put into the SQL text and
    // must be literals from the tests. The code is bound. A row that does not exist reads as null,
    // which the supplier delete test uses to see that the row is gone.
    static Value stored(const char* table, int code, const char* field)
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE Code = ?")
                                        .arg(QLatin1String(field), QLatin1String(table)),
                                    {Value(code)});
    }
    static int count(const char* table)
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toLong();
    }

    // Loads the screen for the mode code and shows it with the focus in the code box.
    void open(const char* mode)
    {
        // The mode has to be set before the load, because the screen chooses its table and layout
        // while loading and refuses an unknown mode there. Changing it later does not alter a
        // screen that is already open.
        Global::gMode = QString::fromLatin1(mode);
        s = ui::FormRegistry::load<Deal_frm>();
        // ASSERT macros return from the enclosing function without a value, so this helper and
        // enterUntil have to return void.
        ASSERT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->ebox(0));
    }
    // The text goes to whatever widget has the focus, so callers first bring the focus to the
    // right box. Where Enter leads is for the caller to check.
    static void enter(const QString& text)
    {
        guitest::typeText(text);
        guitest::sendKey(Enter);
    }
    // Enter until the focus reaches the widget (at most a screenful of items).
    void enterUntil(QWidget* target)
    {
        // No key is sent if the target already has the focus. The limit of 45 ends the loop when
        // the target is hidden or out of the Enter order, and the assertion below then reports it.
        for (int i = 0; i < 45 && focus() != target; ++i)
            guitest::sendKey(Enter);
        ASSERT_EQ(focus(), target);
    }
    // Opens a second connection to the same master file on first use and keeps it until TearDown.
    // Rows written through it play the part of another workstation that stores data while the
    // screen is open.
    dao::Database& otherStation()
    {
        if (!other.isOpen())
            other = dao::Workspace::defaultWorkspace().openDatabase(folder.masterPath());
        return other;
    }

    // Members are destroyed in reverse order of declaration, so the second database connection
    // goes before the folder that holds its file. Keep other below folder.
    entry::SaveRetryPolicy policy;
    TempWorkFolder folder;
    FakeDialogs dialogs;
    dao::Database other;
    // Set anew by each open. Tests that clear the registry inside a loop call open again before
    // they use it.
    Deal_frm* s = nullptr;
};

// --- layouts --------------------------------------------------------------------------------------

TEST_F(DealScreen, CustomerLayoutHidesTheSupplierBlockAndEnterRunsThroughTheCustomerItems)
{
    open("Tor");
    EXPECT_EQ(s->caption().trimmed(), QStringLiteral("取引先"));
    EXPECT_EQ(s->Title->caption(), QStringLiteral("得意先マスター登録"));
    // Boxes 17 to 23, combos 10 to 16 and the LabelS captions belong to suppliers only. Boxes 0 to
    // 10 and combos 0 to 6 serve both kinds of partner.
    for (int i = 17; i <= 23; ++i)
        EXPECT_FALSE(s->ebox(i)->isVisible()) << i;
    for (int i = 10; i <= 16; ++i)
        EXPECT_FALSE(s->cbox(i)->isVisible()) << i;
    for (int i = 0; i <= 13; ++i)
        EXPECT_FALSE(s->LabelS(i)->isVisible()) << i;
    EXPECT_FALSE(s->sSir->isVisible());
    EXPECT_TRUE(s->LabelT(8)->isVisible());
    EXPECT_TRUE(s->sTor->isVisible());

    s->cbox(6)->setFocus();   // item 17
    guitest::flush();
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->cbox(7));   // item 18
    // The hidden supplier items come after this box in number, so Enter has to skip them and go
    // straight to RecField.
    s->ebox(16)->setFocus();          // item 26, the last
    guitest::flush();
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->RecField);
}

TEST_F(DealScreen, SupplierBlockStandsInTheCustomerBlocksPlaceAndFollowsItem17)
{
    open("Sir");
    EXPECT_EQ(s->Title->caption(), QStringLiteral("仕入先マスター登録"));
    // The counterpart of the customer layout: boxes 11 to 16, combos 7 to 9 and the LabelT
    // captions are for customers only.
    for (int i = 11; i <= 16; ++i)
        EXPECT_FALSE(s->ebox(i)->isVisible()) << i;
    for (int i = 7; i <= 9; ++i)
        EXPECT_FALSE(s->cbox(i)->isVisible()) << i;
    for (int i = 0; i <= 8; ++i)
        EXPECT_FALSE(s->LabelT(i)->isVisible()) << i;
    EXPECT_FALSE(s->sBank->isVisible());
    EXPECT_FALSE(s->sTor->isVisible());
    EXPECT_TRUE(s->sSir->isVisible());

    // Item 27 where item 18 stands for customers, each caption beside its item.
    EXPECT_EQ(ui::twips(s->cbox(16)).top, ui::twips(s->LabelT(0)).top);
    // LabelT(0) is hidden here, but it keeps its position and so serves as the mark for where the
    // customer block began. The supplier block has to start at the same height.
    EXPECT_EQ(ui::twips(s->LabelS(0)).top, ui::twips(s->LabelT(0)).top);
    EXPECT_EQ(ui::twips(s->ebox(17)).top, ui::twips(s->LabelS(3)).top);
    // The last supplier box must still lie above RecField, otherwise the moved block would run
    // into it.
    EXPECT_LT(ui::twips(s->ebox(23)).top, ui::twips(s->RecField).top);

    // The focus order does not follow the combo numbers. Combo 16, which holds Shicode for
    // suppliers as combo 7 does for customers, comes directly after combo 6.
    s->cbox(6)->setFocus();
    guitest::flush();
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->cbox(16));   // item 27
    s->ebox(23)->setFocus();
    guitest::flush();
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->RecField);
}

TEST_F(DealScreen, AnyOtherModeCodeOpensNothing)
{
    // The mode also names the table, so it must match exactly. The list covers another existing
    // table, a difference in case, an empty string and a longer text that merely starts with a
    // valid code. After the exception no half-built screen may remain registered.
    for (const char* mode : {"Tbn", "tor", "", "Tor; DROP TABLE Tor"}) {
        Global::gMode = QString::fromLatin1(mode);
        EXPECT_THROW(ui::FormRegistry::load<Deal_frm>(), std::invalid_argument) << mode;
        EXPECT_FALSE(ui::FormRegistry::isLoaded<Deal_frm>());
    }
}

// --- customers ------------------------------------------------------------------------------------

TEST_F(DealScreen, NewCustomerFromACleanScreenStoresTheFirstChoicesBlanksAndZeros)
{
    // With customer 1 stored, the highest code is 1 and the next free one is 2. The code box shows
    // it right-aligned in seven characters.
    seedTor(1, 1, QStringLiteral("既存"), 20);
    open("Tor");
    guitest::sendKey(Enter);   // the next free code
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("      2"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    ASSERT_EQ(focus(), s->cbox(0));
    EXPECT_EQ(s->cbox(0)->currentIndex(), -1);   // the category is not required
    EXPECT_EQ(s->cbox(2)->currentText(), QStringLiteral("様"));

    guitest::sendKey(Numpad0 + 2);   // category 2 by its code
    guitest::sendKey(Enter);
    EXPECT_EQ(s->cbox(0)->currentText(), QStringLiteral("卸"));
    ASSERT_EQ(focus(), s->ebox(1));
    guitest::typeText(QStringLiteral("たなか"));
    // Leaving the kana box converts the entry, so the hiragana typed here ends up as half-width
    // katakana.
    guitest::sendKey(Tab);
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("ﾀﾅｶ"));
    enter(QStringLiteral("あいうえおかきくけこ"));   // 20 bytes: the abbreviation takes 10
    // Leaving the name box fills the abbreviation from it. At two bytes a character, ten bytes
    // hold the first five of the ten characters.
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("あいうえお"));
    enterUntil(s->ebox(12));
    enter(QStringLiteral("31"));
    enterUntil(s->RecField);
    guitest::sendKey(Enter);

    // A successful save under the expected code shows no message. What tells the user is that the
    // screen is emptied, returns to 参照 and puts the focus back in the code box.
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(s->ebox(0)->text(), QString());
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    // Combos left untouched store the code of their first choice, 1, while number boxes and
    // optional combos left empty store 0. Only TbnCode 2 and Sime 31 come from what was entered.
    const std::pair<const char*, int> numbers[] = {
        {"TbnCode", 2},  {"KeishoCode", 1}, {"Zeituuchi", 1}, {"HsuType", 1}, {"Hsu", 1},
        {"Shicode", 1},  {"KTuki", 1},      {"ChiCode", 0},   {"TanCode", 0}, {"CkuCode", 0},
        {"RCode", 0},    {"KHi", 0},        {"Seikyu", 0},    {"BankCode", 0}, {"Sime", 31},
    };
    for (const auto& [field, v] : numbers) {
        // Null is tested apart from the number, so that a column left null is not taken for a
        // stored 0.
        EXPECT_FALSE(stored("Tor", 2, field).isNull()) << field;
        EXPECT_EQ(stored("Tor", 2, field).toLong(), v) << field;
    }
    EXPECT_EQ(stored("Tor", 2, "UMax").toCurrency(), Currency(0));
    EXPECT_EQ(stored("Tor", 2, "kana").toText(), QStringLiteral("ﾀﾅｶ"));
    EXPECT_EQ(stored("Tor", 2, "Namae").toText(), QStringLiteral("あいうえおかきくけこ"));
    EXPECT_EQ(stored("Tor", 2, "Ryaku").toText(), QStringLiteral("あいうえお"));
    // Text items left empty are stored as one space, neither as null nor as an empty string.
    for (const char* field : {"Tenmei", "Ttantou", "Tel", "Fax", "Yubin", "Addr1", "Addr2"})
        EXPECT_EQ(stored("Tor", 2, field).toText(), QStringLiteral(" ")) << field;
}

TEST_F(DealScreen, InputCheckAsksForClosingDayThenCategoryOnEveryWayToSave)
{
    open("Tor");
    enter(QStringLiteral("7"));
    ASSERT_EQ(focus(), s->cbox(0));
    // Both the closing day and the category are missing, yet only the closing day is reported. The
    // check stops at the first fault and moves the focus to that box.
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{Deal_frm::NoSimeMessage});
    EXPECT_EQ(focus(), s->ebox(12));
    EXPECT_EQ(count("Tor"), 0);

    dialogs.clear();
    // No focus change is needed before typing, because the refused save has already put the focus
    // in the closing-day box.
    guitest::typeText(QStringLiteral("25"));   // a new customer takes any closing day
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{Deal_frm::NoCategoryMessage});
    EXPECT_EQ(focus(), s->cbox(0));
    EXPECT_EQ(s->ebox(12)->text(), QStringLiteral("25"));
    EXPECT_EQ(count("Tor"), 0);

    // RecField's Enter and the save button check as well.
    dialogs.clear();
    enterUntil(s->RecField);
    guitest::sendKey(Enter);
    EXPECT_EQ(dialogs.alerts(), QStringList{Deal_frm::NoCategoryMessage});
    EXPECT_EQ(count("Tor"), 0);
    dialogs.clear();
    s->Command(2)->click();
    guitest::flush();
    EXPECT_EQ(dialogs.alerts(), QStringList{Deal_frm::NoCategoryMessage});
    EXPECT_EQ(count("Tor"), 0);

    dialogs.clear();
    // The first entry is category 1, as the stored TbnCode shows below. With the closing day 25
    // still in its box, the same button now saves.
    s->cbox(0)->setCurrentIndex(0);
    s->Command(2)->click();
    guitest::flush();
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored("Tor", 7, "TbnCode").toLong(), 1);
    EXPECT_EQ(stored("Tor", 7, "Sime").toLong(), 25);
}

TEST_F(DealScreen, ACodeTypedOverTheShownOneWithoutEnterIsLookedUpNotSavedOver)
{
    // The two customers differ in name, category and closing day. If the entries of 5 were written
    // over 6, the checks below would find 五番, 1 and 20 instead of 六番, 2 and 10.
    seedTor(5, 1, QStringLiteral("五番"), 20);
    seedTor(6, 2, QStringLiteral("六番"), 10);
    open("Tor");
    enter(QStringLiteral("5"));
    ASSERT_EQ(s->ebox(2)->text(), QStringLiteral("五番"));
    // After a stored code is looked up the focus stays in the code box with the code selected, so
    // the next digit replaces it instead of being added to it.
    ASSERT_EQ(focus(), s->ebox(0));
    guitest::typeText(QStringLiteral("6"));   // replaces the selected code
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored("Tor", 6, "Namae").toText(), QStringLiteral("六番"));
    EXPECT_EQ(stored("Tor", 6, "TbnCode").toLong(), 2);
    EXPECT_EQ(stored("Tor", 6, "Sime").toLong(), 10);
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("六番"));   // the typed code is shown
    EXPECT_EQ(s->ebox(12)->text(), QStringLiteral("10"));

    // A code that no customer has: prepared as new, nothing stored, by the button too.
    s->ebox(0)->setText(QStringLiteral("9"));
    // The text was set without any key, so the screen can only notice the new code when the save
    // compares it with the record shown. It then looks the code up and stores nothing, which
    // leaves the count at 2.
    s->Command(2)->click();
    guitest::flush();
    EXPECT_EQ(count("Tor"), 2);
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(s->ebox(2)->text(), QString());
    EXPECT_EQ(stored("Tor", 5, "Namae").toText(), QStringLiteral("五番"));

    // Saving again saves the record shown.
    s->ebox(2)->setText(QStringLiteral("九番"));
    s->ebox(12)->setText(QStringLiteral("15"));
    s->cbox(0)->setCurrentIndex(0);
    // This time the code box and the prepared record agree on 9, so the same button goes on to
    // store it.
    s->Command(2)->click();
    guitest::flush();
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored("Tor", 9, "Namae").toText(), QStringLiteral("九番"));
    EXPECT_EQ(count("Tor"), 3);
}

TEST_F(DealScreen, SideLabelsAreEmptiedWhenTheNextCodeIsNew)
{
    // The bank code selects the account column: BankCode 3 shows koza3 in sBank. The label sTor
    // shows the abbreviation of the customer whose code is in Seikyu.
    exec("UPDATE Com SET koza3 = '1234567'");
    seedTor(123456, 1, QStringLiteral("本社"), 20, QStringLiteral("本社略"));
    seedTor(10, 1, QStringLiteral("支店"), 20);
    exec("UPDATE Tor SET Seikyu = 123456, BankCode = 3 WHERE Code = 10");
    open("Tor");
    enter(QStringLiteral("10"));
    ASSERT_EQ(s->sBank->text(), QStringLiteral("1234567"));
    ASSERT_EQ(s->sTor->text(), QStringLiteral("本社略"));
    ASSERT_EQ(focus(), s->ebox(0));
    // Code 11 has no row from which the labels could be refilled, so preparing a new customer must
    // empty them itself. Otherwise the account and billing name of customer 10 would stay on view.
    enter(QStringLiteral("11"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(s->ebox(15)->text(), QString());
    EXPECT_EQ(s->sBank->text(), QString());
    EXPECT_EQ(s->sTor->text(), QString());
}

TEST_F(DealScreen, StoredCustomersClosingDayComesBackWhenChangedAndCannotBeSaved)
{
    seedTor(5, 1, QStringLiteral("五番"), 20);
    open("Tor");
    enter(QStringLiteral("5"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("五番"));
    EXPECT_EQ(s->ebox(12)->text(), QStringLiteral("20"));
    enterUntil(s->ebox(12));
    enter(QStringLiteral("25"));
    EXPECT_EQ(dialogs.alerts(), QStringList{Deal_frm::SimeFixedMessage});
    EXPECT_EQ(s->ebox(12)->text(), QStringLiteral("20"));

    // F10 before the box is left: the save refuses and puts the day back.
    dialogs.clear();
    // The refused entry still let the focus move on to the next item, so Up is needed to return to
    // the closing-day box.
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->ebox(12));
    guitest::typeText(QStringLiteral("25"));
    // The box has not been left, so its own check has not run. The save has to compare the day
    // with the stored 20 itself, refuse, and restore it.
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{Deal_frm::SimeFixedMessage});
    EXPECT_EQ(s->ebox(12)->text(), QStringLiteral("20"));
    EXPECT_EQ(stored("Tor", 5, "Sime").toLong(), 20);
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("五番"));   // the entries stay

    dialogs.clear();
    // With the day back at 20 the same entries can be saved. The emptied name box below shows that
    // the save went through.
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(s->ebox(2)->text(), QString());
    EXPECT_EQ(stored("Tor", 5, "Namae").toText(), QStringLiteral("五番"));
    EXPECT_EQ(stored("Tor", 5, "Shicode").toLong(), 3);   // the stored choices are kept
}

TEST_F(DealScreen, SideLabelsFollowBankCodeAndBillingCustomerAndSixDigitCodesSurviveASave)
{
    exec("UPDATE Com SET koza1 = 'A1', koza3 = '1234567'");
    seedTor(123456, 1, QStringLiteral("本社"), 20, QStringLiteral("本社略"));
    seedTor(10, 1, QStringLiteral("支店"), 20);
    // The billing code 123456 is larger than a 16-bit number can hold, so a conversion to a short
    // integer anywhere between loading and saving would change it.
    exec("UPDATE Tor SET Seikyu = 123456, BankCode = 3, UMax = ? WHERE Code = 10",
         {Value(Currency(1234567))});
    open("Tor");
    enter(QStringLiteral("10"));
    EXPECT_EQ(s->ebox(16)->text(), QStringLiteral("123456"));
    EXPECT_EQ(s->ebox(15)->text(), QStringLiteral("3"));
    // The amount is shown with thousands separators and right-aligned in eleven characters, hence
    // two spaces before the nine characters of 1,234,567.
    EXPECT_EQ(s->ebox(14)->text(), QStringLiteral("  1,234,567"));
    EXPECT_EQ(s->ebox(11)->text(), QStringLiteral("  "));   // a rank of 0 shows blank
    EXPECT_EQ(s->sBank->text(), QStringLiteral("1234567"));
    EXPECT_EQ(s->sTor->text(), QStringLiteral("本社略"));

    enterUntil(s->ebox(15));
    // Bank code 5 leads to no account and must empty the label, not leave the account of code 3
    // standing. Going back and entering 1 then shows koza1.
    enter(QStringLiteral("5"));
    EXPECT_EQ(s->sBank->text(), QString());
    ASSERT_EQ(focus(), s->ebox(16));
    guitest::sendKey(Up);
    enter(QStringLiteral("1"));
    EXPECT_EQ(s->sBank->text(), QStringLiteral("A1"));
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored("Tor", 10, "Seikyu").toLong(), 123456);
    EXPECT_EQ(stored("Tor", 10, "BankCode").toLong(), 1);
    EXPECT_EQ(stored("Tor", 10, "UMax").toCurrency(), Currency(1234567));
    // The save empties the entries and the labels with them.
    EXPECT_EQ(s->ebox(15)->text(), QString());
    EXPECT_EQ(s->sBank->text(), QString());
    EXPECT_EQ(s->sTor->text(), QString());
}

TEST_F(DealScreen, CodeStoredElsewhereMeanwhileIsSavedUnderTheNextFreeCode)
{
    seedTor(1, 1, QStringLiteral("一"), 20);
    seedTor(2, 1, QStringLiteral("二"), 20);
    open("Tor");
    guitest::sendKey(Enter);   // 3, new
    ASSERT_EQ(s->mode->caption(), QStringLiteral("新規"));
    // The screen worked out code 3 from the highest stored code, 2, but does not reserve it. This
    // row takes the code before the save, so the save has to find another.
    otherStation().execute(QStringLiteral("INSERT INTO Tor (Code, Namae) VALUES (3, '他端末')"));
    // The key selects category 1. The first Enter leaves the combo, the second passes the empty
    // kana box, and the text that follows goes into the name box.
    guitest::sendKey(Numpad0 + 1);
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    enter(QStringLiteral("こちら"));
    s->ebox(12)->setText(QStringLiteral("10"));
    guitest::sendKey(F10);

    // With 3 taken, the highest code plus one is 4. The user is told, because the number differs
    // from the one shown while typing, and the other station's row 3 must keep its name.
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("マスターは、No.4で登録しました。")});
    EXPECT_EQ(stored("Tor", 4, "Namae").toText(), QStringLiteral("こちら"));
    EXPECT_EQ(stored("Tor", 3, "Namae").toText(), QStringLiteral("他端末"));
    EXPECT_EQ(count("Tor"), 4);
    EXPECT_EQ(s->ebox(0)->text(), QString());
}

TEST_F(DealScreen, F6InTheCodeBoxListsCategoriesThenTheirCustomers)
{
    seedTor(5, 2, QStringLiteral("卸の客"), 20);
    seedTor(6, 1, QStringLiteral("小売の客"), 20);
    open("Tor");

    guitest::typeText(QStringLiteral("9"));
    // The handler is registered before the key is sent, because F6 does not return until the list
    // has been closed. Escape must leave the typed 9 as it was.
    guitest::whenModal([](QWidget*) { guitest::sendKey(Escape); });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("9"));
    EXPECT_EQ(focus(), s->ebox(0));

    QStringList kinds;
    guitest::whenModal([&](QWidget* w) {
        auto* help = qobject_cast<Help_frm*>(w);
        kinds << help->pState + QLatin1Char(':') + help->pSup1;
        guitest::sendKey(Down);    // category 2
        guitest::sendKey(Enter);
        // The customer list opens only after the category list has closed, so its handler is
        // registered from inside the first one.
        guitest::whenModal([&](QWidget* w2) {
            auto* h = qobject_cast<Help_frm*>(w2);
            kinds << h->pState + QLatin1Char(':') + h->pSup1;
            guitest::sendKey(Enter);
        });
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    // The category list opens with no restriction, and the customer list is then limited to the
    // picked category 2. Customer 5 is the only one in it, so a single Enter picks that customer.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Tbn:"), QStringLiteral("Tor:2")}));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("卸の客"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(focus(), s->ebox(0));
}

TEST_F(DealScreen, BillingCustomerBoxLooksUpAsTheCodeBoxDoesAndTheListButtonOpensTheLookup)
{
    seedTor(5, 1, QStringLiteral("本店"), 20, QStringLiteral("本店略"));
    open("Tor");
    enter(QStringLiteral("6"));   // a new customer
    enterUntil(s->ebox(16));
    guitest::whenModal([](QWidget*) {
        guitest::sendKey(Enter);   // category 1
        guitest::whenModal([](QWidget*) { guitest::sendKey(Enter); });
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    // The billing box is six characters wide against seven for the code box, so 5 appears with
    // five spaces before it.
    EXPECT_EQ(s->ebox(16)->text(), QStringLiteral("     5"));
    EXPECT_EQ(s->sTor->text(), QStringLiteral("本店略"));
    // A pick in this box also fills its label at once and moves on to the next item. It must not
    // load customer 5 into the screen as a pick in the code box would.
    EXPECT_EQ(focus(), s->RecField);
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));   // still the new customer 6

    // This button empties the screen, including the labels. The list button below then runs the
    // same two-step lookup, but its result goes to the code box and loads the customer.
    s->Command(1)->click();
    guitest::flush();
    EXPECT_EQ(s->sTor->text(), QString());
    guitest::whenModal([](QWidget*) {
        guitest::sendKey(Enter);
        guitest::whenModal([](QWidget*) { guitest::sendKey(Enter); });
    });
    s->Command(4)->click();
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("本店"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
}

TEST_F(DealScreen, F6InAComboSelectsThePickedCode)
{
    open("Tor");
    s->cbox(1)->setFocus();   // titles
    guitest::flush();
    // Only one title is seeded, so Enter on the first row picks it. The focus stays in the combo
    // after the pick.
    guitest::whenModal([](QWidget*) { guitest::sendKey(Enter); });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(s->cbox(1)->currentText(), QStringLiteral("部長"));
    EXPECT_EQ(focus(), s->cbox(1));
}

TEST_F(DealScreen, PostalCodeFillsOnlyAnEmptyFirstAddressLine)
{
    exec("INSERT INTO Zip7 (Code, Addr) VALUES (1000001, '東京都千代田区千代田')");
    open("Tor");
    enter(QStringLiteral("1"));
    enterUntil(s->ebox(5));
    // The hyphen is dropped for the search, so 100-0001 finds the row stored under the number
    // 1000001.
    enter(QStringLiteral("100-0001"));
    EXPECT_EQ(s->ebox(6)->text(), QStringLiteral("東京都千代田区千代田"));
    ASSERT_EQ(focus(), s->ebox(6));
    guitest::typeText(QStringLiteral("大阪"));   // replaces the selected address
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->ebox(5));
    // Passing the postal code again repeats the lookup, but the first address line now holds the
    // user's own text and must not be overwritten.
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(6)->text(), QStringLiteral("大阪"));
}

TEST_F(DealScreen, DeleteIsRefusedForACustomerWithAReceiptSlip)
{
    seedTor(5, 1, QStringLiteral("入金あり"), 20);
    exec("INSERT INTO Dny (Dno, Eda, TorCode, EigCode) VALUES (1, 1, 5, 1)");
    open("Tor");
    guitest::typeText(QStringLiteral("8"));   // no such customer: nothing happens
    guitest::sendKey(F2);
    EXPECT_TRUE(dialogs.calls().empty());

    // F1 empties the code box first, so that 5 is not typed onto the 8 still standing there.
    guitest::sendKey(F1);
    enter(QStringLiteral("5"));
    guitest::sendKey(F2);
    EXPECT_EQ(dialogs.alerts(),
              QStringList{QStringLiteral("この得意先が伝票に存在するので、削除は出来ません。")});
    // The slips are searched before the question is asked, so the user is not asked to confirm a
    // deletion that would then be refused.
    EXPECT_EQ(dialogs.count(Kind::Confirm), 0);
    EXPECT_EQ(count("Tor"), 1);
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("入金あり"));
}

// Every field of a partner: typed, saved, read back, and shown again in the same boxes.
struct FieldMap {
    const char* field;
    int box;             // an ebox, or -1 for a combo
    const char* typed;   // the box text, or the combo's code
    // Rows for boxes leave this out. Rows for combos set box to -1 and give the combo's number
    // here.
    int combo = -1;
};

TEST_F(DealScreen, EveryCustomerAndSupplierFieldIsStoredAndShownAgain)
{
    exec("INSERT INTO Cku (Code, kana, Namae, Ryaku) VALUES (5, 'ｷﾀ', '北', '北')");
    exec("UPDATE Com SET koza2 = '7654321'");
    seedTor(123456, 1, QStringLiteral("請求先"), 20);
    seedSir(12345, QStringLiteral("支払先"), QStringLiteral("払先"));
    // These columns have the same names in both partner tables, so one list serves both modes. The
    // combo values are codes other than 1, which makes a default stored by mistake visible.
    const FieldMap shared[] = {
        {"kana", 1, "ﾃｽﾄ"},          {"Namae", 2, "名称テスト"},  {"Ryaku", 3, "略称"},
        {"Tenmei", 4, "店名テスト"}, {"Yubin", 5, "100-0001"},   {"Addr1", 6, "住所一丁目"},
        {"Addr2", 7, "住所ビル二階"}, {"Tel", 8, "03-1111-2222"}, {"Fax", 9, "03-3333-4444"},
        {"ChiCode", -1, "4", 1},     {"KeishoCode", -1, "2", 2}, {"CkuCode", -1, "5", 3},
        {"Zeituuchi", -1, "3", 4},   {"HsuType", -1, "4", 5},    {"Hsu", -1, "3", 6},
    };
    const FieldMap customer[] = {
        {"Ttantou", 10, "担当太郎"}, {"RCode", 11, "7"},       {"Sime", 12, "20"},
        {"KHi", 13, "15"},           {"UMax", 14, "500,000"},  {"BankCode", 15, "2"},
        {"Seikyu", 16, "123456"},    {"TbnCode", -1, "2", 0},  {"Shicode", -1, "5", 7},
        {"TanCode", -1, "3", 8},     {"KTuki", -1, "3", 9},
    };
    // Some columns sit in another control than for customers: Sime is in box 17 instead of 12,
    // TanCode in combo 10 instead of 8. Combo 0 holds SbnCode here and TbnCode there.
    const FieldMap supplier[] = {
        {"Stantou", 10, "担当花子"}, {"Sime", 17, "25"},         {"Bank", 18, "みずほ"},
        {"Mise", 19, "新宿支店"},    {"Koza", 20, "1234567"},    {"BKana", 21, "ﾃｽﾄｶﾅ"},
        {"Saito", 22, "60"},         {"Shiharai", 23, "12345"},  {"SbnCode", -1, "1", 0},
        {"TanCode", -1, "3", 10},    {"SimeFlag", -1, "2", 11},  {"Shurui", -1, "2", 12},
        {"FCode", -1, "3", 13},      {"aCode", -1, "2", 14},     {"Tesuryo", -1, "2", 15},
        {"Shicode", -1, "5", 16},
    };
    // Sets the controls directly, without keys. Combos are selected by code, not by position, and
    // an index of -1 means that the list lacks the code, which ends the filling there.
    auto fill = [&](const auto& fields) {
        for (const FieldMap& f : fields) {
            if (f.box >= 0)
                s->ebox(f.box)->setText(QString::fromUtf8(f.typed));
            else
                Utility::selectByItemData(s->cbox(f.combo), Value(QString::fromUtf8(f.typed).toInt()));
            if (f.box < 0) {
                ASSERT_GE(s->cbox(f.combo)->currentIndex(), 0) << f.field;
            }
        }
    };
    // Compares by kind of column: codes and days as numbers, the amount typed as 500,000 as a
    // currency value of 500000, and everything else as the exact text.
    auto check = [&](const char* table, const auto& fields) {
        for (const FieldMap& f : fields) {
            const QString typed = QString::fromUtf8(f.typed);
            const Value v = stored(table, 21, f.field);
            if (f.box < 0 || QStringLiteral("RCode Sime KHi BankCode Seikyu Saito Shiharai")
                                 .split(u' ').contains(QLatin1String(f.field))) {
                EXPECT_EQ(v.toLong(), typed.toInt()) << f.field;
            } else if (QLatin1String(f.field) == QLatin1String("UMax")) {
                EXPECT_EQ(v.toCurrency(), Currency(500000)) << f.field;
            } else {
                EXPECT_EQ(v.toText(), typed) << f.field;
            }
        }
    };
    // Number boxes are padded on the left when a record is loaded, so the text is trimmed before
    // it is compared with what was typed.
    auto shownAgain = [&](const auto& fields) {
        for (const FieldMap& f : fields) {
            if (f.box >= 0) {
                EXPECT_EQ(s->ebox(f.box)->text().trimmed(), QString::fromUtf8(f.typed)) << f.field;
            } else {
                EXPECT_EQ(Utility::cboxValue(s->cbox(f.combo)).toLong(), QString::fromUtf8(f.typed).toInt())
                    << f.field;
            }
        }
    };

    for (const char* mode : {"Tor", "Sir"}) {
        SCOPED_TRACE(mode);
        const bool isTor = QLatin1String(mode) == QLatin1String("Tor");
        open(mode);
        enter(QStringLiteral("21"));
        ASSERT_EQ(s->mode->caption(), QStringLiteral("新規"));
        fill(shared);
        if (isTor)
            fill(customer);
        else
            fill(supplier);
        guitest::sendKey(F10);
        EXPECT_TRUE(dialogs.calls().empty());
        // An emptied code box is the sign that the save went through. If it had been refused, the
        // comparisons with the table would only produce misleading failures.
        ASSERT_EQ(s->ebox(0)->text(), QString());   // saved and cleared
        check(mode, shared);
        if (isTor)
            check(mode, customer);
        else
            check(mode, supplier);

        enter(QStringLiteral("21"));
        shownAgain(shared);
        if (isTor) {
            shownAgain(customer);
            EXPECT_EQ(s->sBank->text(), QStringLiteral("7654321"));
            EXPECT_EQ(s->sTor->text(), QStringLiteral("略"));
        } else {
            shownAgain(supplier);
            EXPECT_EQ(s->sSir->text(), QStringLiteral("払先"));
        }
        // The layout is fixed when the screen is loaded, so the customer screen has to be gone
        // before the next round can open one for suppliers.
        ui::FormRegistry::clear();
        guitest::flush();
    }
}

TEST_F(DealScreen, EachSlipTableAloneKeepsItsPartnerFromBeingDeleted)
{
    // The customer and the supplier share the code 5, and each case has one slip row only. A
    // refusal can therefore come from nothing but the table under test.
    seedTor(5, 1, QStringLiteral("得意先"), 20);
    seedSir(5, QStringLiteral("仕入先"), QStringLiteral("仕"));
    const QString torRefusal = QStringLiteral("この得意先が伝票に存在するので、削除は出来ません。");
    const QString sirRefusal = QStringLiteral("この仕入先が伝票に存在するので、削除は出来ません。");
    struct Case {
        const char* mode;
        // Holds the rest of an INSERT statement from the table name on. The name is repeated in
        // table so that the row can be removed again.
        const char* slip;   // a row naming partner 5 and nothing else
        const char* table;
        QString message;
    } cases[] = {
        {"Tor", "Dur (Dno, TorCode, EigCode) VALUES (1, 5, 1)", "Dur", torRefusal},
        {"Tor", "Dny (Dno, Eda, TorCode, EigCode) VALUES (1, 1, 5, 1)", "Dny", torRefusal},
        {"Sir", "Dsr (Dno, SirCode, EigCode) VALUES (1, 5, 1)", "Dsr", sirRefusal},
        {"Sir", "Dsh (Dno, Eda, SirCode, EigCode) VALUES (1, 1, 5, 1)", "Dsh", sirRefusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        exec((std::string("INSERT INTO ") + c.slip).c_str());
        dialogs.clear();
        open(c.mode);
        enter(QStringLiteral("5"));
        guitest::sendKey(F2);
        EXPECT_EQ(dialogs.alerts(), QStringList{c.message});
        EXPECT_EQ(dialogs.count(Kind::Confirm), 0);
        EXPECT_EQ(count(c.mode), 1);
        // Removes the slip before the next case. If it stayed, it could cause the next refusal and
        // hide a table that the delete check leaves out.
        exec((std::string("DELETE FROM ") + c.table).c_str());
        ui::FormRegistry::clear();
        guitest::flush();
    }
    // Without slips both are deleted after the question.
    for (const char* mode : {"Tor", "Sir"}) {
        open(mode);
        enter(QStringLiteral("5"));
        // The faked question is answered with yes unless a test sets another answer, so F2 deletes
        // at once here.
        guitest::sendKey(F2);
        EXPECT_EQ(count(mode), 0) << mode;
        EXPECT_EQ(s->ebox(2)->text(), QString());
        ui::FormRegistry::clear();
        guitest::flush();
    }
}

TEST_F(DealScreen, APostalCodeWithSeveralAddressesOffersThemAndFillsThePickedOne)
{
    exec("INSERT INTO Zip7 (Code, Addr) VALUES (1000001, '東京都千代田区一'), (1000001, '東京都千代田区二')");
    // The chooser is shared by the whole process. The call returns the one set before, which is
    // put back once the pick has been made.
    const Utility::PostalChooser previous = Utility::setPostalChooser(&Help_frm::postalChoice);
    open("Tor");
    enter(QStringLiteral("1"));
    enterUntil(s->ebox(5));
    QString kind;
    guitest::whenModal([&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w))
            kind = help->pState;
        guitest::sendKey(Down);
        guitest::sendKey(Enter);   // the second row
    });
    enter(QStringLiteral("1000001"));
    ASSERT_TRUE(guitest::waitActive(s));
    Utility::setPostalChooser(previous);
    EXPECT_EQ(kind, QStringLiteral("Zip7"));
    EXPECT_EQ(s->ebox(6)->text(), QStringLiteral("東京都千代田区二"));
}

// --- suppliers ------------------------------------------------------------------------------------

TEST_F(DealScreen, SupplierClosingDayFollowsTheReflectChoiceAndTheAccountTypeStartsEmpty)
{
    // The company's closing day is set before the screen opens, and to a value other than the 10
    // typed below, so the stored day shows which of the two was used.
    Global::gSime = 25;
    open("Sir");
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("      1"));
    guitest::sendKey(Numpad0 + 1);
    guitest::sendKey(Enter);
    enter(QStringLiteral("ｼｲﾚ"));
    enter(QStringLiteral("仕入元"));
    enterUntil(s->ebox(17));   // item 30
    // The first choice, flag 1, is preselected. With it the 10 typed next is accepted in the box,
    // but the save replaces it with the company's 25.
    EXPECT_EQ(s->cbox(11)->currentText(), QStringLiteral("反映しない"));
    enter(QStringLiteral("10"));
    enterUntil(s->RecField);
    guitest::sendKey(Enter);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored("Sir", 1, "SimeFlag").toLong(), 1);
    EXPECT_EQ(stored("Sir", 1, "Sime").toLong(), 25);   // the company's closing day
    EXPECT_FALSE(stored("Sir", 1, "Shurui").isNull());
    EXPECT_EQ(stored("Sir", 1, "Shurui").toLong(), 0);
    for (const char* field : {"FCode", "aCode", "Tesuryo", "Shicode", "KeishoCode"})
        EXPECT_EQ(stored("Sir", 1, field).toLong(), 1) << field;
    EXPECT_EQ(stored("Sir", 1, "Shiharai").toLong(), 0);

    // Shown again: the stored day, whichever flag.
    enter(QStringLiteral("1"));
    EXPECT_EQ(s->ebox(17)->text(), QStringLiteral("25"));
    EXPECT_EQ(s->cbox(11)->currentText(), QStringLiteral("反映しない"));

    // The supplier's own day; a payee beyond 16 bits is kept whole.
    seedSir(40000, QStringLiteral("支払先"), QStringLiteral("払略"));
    // The second choice stores flag 2, and with it the day in the box is kept: 10 this time
    // instead of 25.
    s->cbox(11)->setCurrentIndex(1);
    s->ebox(17)->setText(QStringLiteral("10"));
    s->ebox(23)->setText(QStringLiteral("40000"));
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored("Sir", 1, "SimeFlag").toLong(), 2);
    EXPECT_EQ(stored("Sir", 1, "Sime").toLong(), 10);
    EXPECT_EQ(stored("Sir", 1, "Shiharai").toLong(), 40000);
    enter(QStringLiteral("1"));
    EXPECT_EQ(s->ebox(23)->text(), QStringLiteral("40000"));
    EXPECT_EQ(s->sSir->text(), QStringLiteral("払略"));

    // A closing day that no 16-bit field holds is refused, the entries kept.
    s->ebox(17)->setText(QStringLiteral("99999"));
    // The value is refused before anything is written, so the stored day stays 10 and the faulty
    // entry remains in the box for correction.
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{Deal_frm::BadSimeMessage});
    EXPECT_EQ(stored("Sir", 1, "Sime").toLong(), 10);
    EXPECT_EQ(s->ebox(17)->text(), QStringLiteral("99999"));
}

TEST_F(DealScreen, F6InThePayeeBoxListsAllSuppliersAndLeavesTheLabelUntilEnter)
{
    seedSir(1, QStringLiteral("一社"), QStringLiteral("一略"));
    seedSir(2, QStringLiteral("二社"), QStringLiteral("二略"));
    open("Sir");
    enter(QStringLiteral("1"));
    enterUntil(s->ebox(23));
    QString kind;
    guitest::whenModal([&](QWidget* w) {
        auto* help = qobject_cast<Help_frm*>(w);
        kind = help->pState + QLatin1Char(':') + help->pSup1;
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    // Suppliers are listed straight away without a category step, unlike the customer lookup,
    // which asks for the category first.
    EXPECT_EQ(kind, QStringLiteral("Sir:ALL"));
    EXPECT_EQ(s->ebox(23)->text().trimmed(), QStringLiteral("2"));
    EXPECT_EQ(focus(), s->RecField);   // moved on
    // A pick fills in the code and moves on but does not look up the name. Going back and pressing
    // Enter in the box does that, whereas the customer's billing box fills its label on the pick
    // itself.
    EXPECT_EQ(s->sSir->text(), QString());
    guitest::sendKey(Up);
    guitest::sendKey(Enter);
    EXPECT_EQ(s->sSir->text(), QStringLiteral("二略"));
}

TEST_F(DealScreen, SupplierDeleteAsksAndKeepsTheRowOnNo)
{
    seedSir(3, QStringLiteral("三社"), QStringLiteral("三略"));
    seedSir(4, QStringLiteral("四社"), QStringLiteral("四略"));
    exec("INSERT INTO Dsr (Dno, SirCode, EigCode) VALUES (1, 4, 1)");
    open("Sir");
    enter(QStringLiteral("3"));
    // The answer is set before the key is sent, because the question is asked and answered while
    // F2 is being handled.
    dialogs.answerConfirm(false);
    guitest::sendKey(F2);
    // Asserted, not just expected, because the lines below read the last recorded dialog and need
    // one to exist.
    ASSERT_EQ(dialogs.count(Kind::Confirm), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("この仕入先を削除しますか？"));
    EXPECT_EQ(dialogs.last().first, QStringLiteral("はい"));
    EXPECT_EQ(dialogs.last().second, QStringLiteral("いいえ"));
    EXPECT_EQ(count("Sir"), 2);
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("三社"));

    dialogs.answerConfirm(true);
    // After No the supplier is still on the screen, so F2 can ask again without a new lookup.
    guitest::sendKey(F2);
    EXPECT_TRUE(stored("Sir", 3, "Namae").isNull());
    EXPECT_EQ(s->ebox(2)->text(), QString());

    dialogs.clear();
    enter(QStringLiteral("4"));
    guitest::sendKey(F2);
    EXPECT_EQ(dialogs.alerts(),
              QStringList{QStringLiteral("この仕入先が伝票に存在するので、削除は出来ません。")});
    EXPECT_EQ(count("Sir"), 1);
}

TEST_F(DealScreen, NextCodeIsOneForAnEmptyTableElseTheHighestPlusOne)
{
    open("Sir");
    EXPECT_EQ(s->nextCode(), 1);
    // Codes 1, 2 and 40 leave a gap on purpose. The next code is 41, not 3, because gaps are not
    // filled, and the second call has to read the table again to see the new rows.
    for (int code : {1, 2, 40})
        seedSir(code, QStringLiteral("社"), QStringLiteral("略"));
    EXPECT_EQ(s->nextCode(), 41);
}

// --- the menu -------------------------------------------------------------------------------------

class DealMenu : public MenuFixture {};

TEST_F(DealMenu, CategoryCheckKeepsTheScreenClosedUntilACategoryExists)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    // Discards whatever the start of the menu recorded, so the comparison below sees only the
    // message caused by the menu item.
    dialogs.clear();
    m->SelectMenu(QStringLiteral("得意先"));
    EXPECT_EQ(dialogs.alerts(), QStringList{Deal_frm::NoTbnMessage});
    guitest::flush();
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Deal_frm>());
    dialogs.clear();
    m->SelectMenu(QStringLiteral("仕入先"));
    EXPECT_EQ(dialogs.alerts(), QStringList{Deal_frm::NoSbnMessage});
    guitest::flush();
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Deal_frm>());

    // Only a customer category is added. The supplier item would still fail its own category
    // check, which matters for the last step.
    dbAccess::gDB.execute(QStringLiteral("INSERT INTO Tbn (Code, Namae) VALUES (1, '小売')"));
    dialogs.clear();
    m->SelectMenu(QStringLiteral("得意先"));
    auto* f = ui::FormRegistry::find<Deal_frm>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->Title->caption(), QStringLiteral("得意先マスター登録"));
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    // The other item brings the open screen forward, still for customers.
    m->SelectMenu(QStringLiteral("仕入先"));
    // There is still no supplier category, yet no message appears. A screen that is already open
    // is brought forward without the category check, and it keeps its customer table.
    EXPECT_EQ(ui::FormRegistry::find<Deal_frm>(), f);
    EXPECT_EQ(f->tableCode(), QStringLiteral("Tor"));
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

}
