// The product screen driven with real keys: a new product typed through every item, stored and
// displayed code forms, the look-up on Enter only, clearing, the save button against F10,
// prices beyond the mask, a lock held elsewhere, deleting guarded by the slip lines, and the
// lookup window for codes and categories.
#include "entry/Hin_frm.h"

#include "dao/Database.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "support/TypeAhead.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

// Runs the product form against a database in a temporary work folder. The fixture seeds two
// categories, loads the form and puts the focus in the code box; the tests then send keys or click
// buttons and compare three things: what the form shows, what the Hin table holds, and which
// dialogs the fake recorded. Keys go to the focused widget, so the focus checks between steps also
// guard the steps that follow. Two tests open a second connection to the same database to hold a
// lock. PrintTo makes QString values readable in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

// Null when no widget of the application has the focus, so a comparison with a box then fails
// instead of crashing.
QWidget* focus()
{
    return QApplication::focusWidget();
}

class Products : public ::testing::Test {
protected:
    // The order counts: the work folder is opened before the first statement, and the categories
    // are inserted before the form loads, because the tests find them in its category box straight
    // away.
    void SetUp() override
    {
        // The initializer of a static local runs once, so the fonts are set up for the first test
        // only and shared by the rest of the process.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // saveRetryPolicy() gives access to shared state that a test may overwrite; this copy is
        // what TearDown puts back.
        policy = entry::saveRetryPolicy();
        Global::gScale = Currency(1);
        folder.open();
        db().execute(QStringLiteral("INSERT INTO Hbn (Code, kana, Namae, Ryaku) VALUES "
                                    "(3, 'ｼｮｸﾋﾝ', '食品', '食品'), (7, 'ｻﾞｯｶ', '雑貨', '雑貨')"));
        s = ui::FormRegistry::load<Hin_frm>();
        ASSERT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->ebox(0));
    }
    // Runs after a failed ASSERT as well, so it cannot count on a test having reached its own
    // clean-up. The second connection is rolled back and closed here, before the members, the work
    // folder among them, are destroyed.
    void TearDown() override
    {
        ui::FormRegistry::clear();
        guitest::flush();
        if (other.isOpen()) {
            // Still above zero when a test stopped between beginTrans() and its own rollback().
            if (other.transactionLevel() > 0)
                other.rollback();
            other.close();
        }
        entry::saveRetryPolicy() = policy;
    }

    static const dao::Database& db() { return dbAccess::gDB; }
    // Writes the row directly, without the form's conversion, so the code must be given exactly as
    // it is to be stored, such as 0000000000005 for product 5. The raw value 12345000 is 1,234.50,
    // as a Currency counts in ten-thousandths. The defaults are category 7 (雑貨) and tax class 2
    // (内税), neither of them the first choice in its box, so a test can tell a loaded product from
    // a cleared form.
    static void seedProduct(const QString& code, const QString& name, int hbn = 7, int zei = 2)
    {
        db().execute(QStringLiteral("INSERT INTO Hin (Code, HbnCode, kana, Namae, Ryaku, ZeiFlag, "
                                    "UTanka, STanka) VALUES (?, ?, 'ｶﾅ', ?, '略', ?, ?, ?)"),
                     {Value(code), Value(hbn), Value(name), Value(zei),
                      Value(Currency::fromRaw(12345000)), Value(Currency(800))});
    }
    // The field name is joined into the statement because a column cannot be a bound parameter;
    // the code is bound. When no row matches, the result is null, which the delete test uses to
    // see that a product is gone.
    static Value stored(const QString& code, const QString& field)
    {
        return db().scalar(QStringLiteral("SELECT ") + field
                               + QStringLiteral(" FROM Hin WHERE Code = ?"),
                           {Value(code)});
    }
    static int count(const QString& table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLong();
    }
    // Types into whichever widget has the focus, so the caller must have it in the right box. In
    // the code box the closing Enter also starts the look-up.
    static void enter(const QString& text)
    {
        guitest::typeText(text);
        guitest::sendKey(Enter);
    }
    QString mode() const { return s->mode->caption(); }
    QString category() const { return s->cbox(0)->currentText(); }
    QString taxClass() const { return s->cbox(1)->currentText(); }
    // Looks at the text boxes only. The two combo boxes are left out because clearing sets them to
    // their first item, not to nothing.
    bool entriesEmpty() const
    {
        for (int i : s->ebox.indices())
            if (!s->ebox(i)->text().isEmpty())
                return false;
        return true;
    }
    // The retry policy as it was before the test.
    entry::SaveRetryPolicy policy;
    TempWorkFolder folder;
    FakeDialogs dialogs;
    // A second connection to the same master database, opened only by the tests that need a lock
    // held against the form.
    dao::Database other;
    // Borrowed from the form registry, which TearDown clears; the fixture never deletes it.
    Hin_frm* s = nullptr;
};

TEST_F(Products, NewProductTypedThroughEveryItemIsSavedFromRecFieldAndFoundAgain)
{
    EXPECT_EQ(s->caption(), QStringLiteral("商品マスター"));
    EXPECT_EQ(mode(), QStringLiteral("参照"));
    EXPECT_EQ(s->cbox(0)->count(), 2);
    EXPECT_EQ(s->cbox(0)->currentIndex(), -1);   // nothing chosen until cleared
    const QStringList taxes{QStringLiteral("外税"), QStringLiteral("内税"), QStringLiteral("非課税")};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s->cbox(1)->itemText(i), taxes[i]);

    enter(QStringLiteral("123"));
    EXPECT_EQ(mode(), QStringLiteral("新規"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("123"));
    ASSERT_EQ(focus(), s->cbox(0));
    EXPECT_EQ(category(), QStringLiteral("食品"));   // preselected: first category, 外税
    EXPECT_EQ(taxClass(), QStringLiteral("外税"));

    // F6 in the category box picks from the category list.
    QString kind;
    // Set up before F6 is sent, since the keys for the modal lookup must come from inside it. One
    // Down moves from 食品 to 雑貨. The captured kind is read only once the product form is active
    // again.
    guitest::whenModal([&](QWidget* w) {
        kind = qobject_cast<Help_frm*>(w)->pState;
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(kind, QStringLiteral("Hbn"));
    EXPECT_EQ(category(), QStringLiteral("雑貨"));
    ASSERT_EQ(focus(), s->cbox(0));
    guitest::sendKey(Enter);

    ASSERT_EQ(focus(), s->ebox(1));
    guitest::typeText(QStringLiteral("じゅーす"));   // as the input method delivers it
    guitest::sendKey(Tab);
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("ｼﾞｭｰｽ"));
    enter(QStringLiteral("りんごジュース大瓶"));   // the abbreviation takes its first 10 bytes
    // These characters count two bytes each, so ten bytes hold five of them: りんごジュ.
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("りんごジュ"));
    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), s->ebox(4));
    enter(QStringLiteral("1234.5"));
    // The price is padded on the left to nine characters: one blank before 1,234.50, and five
    // before 0.00 further down.
    EXPECT_EQ(s->ebox(4)->text(), QStringLiteral(" 1,234.50"));
    guitest::sendKey(Enter);   // an empty purchase price
    ASSERT_EQ(focus(), s->cbox(1));
    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), s->RecField);
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->cbox(1));
    // The first Enter returns from the tax class to RecField, the second one saves from there.
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);

    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_TRUE(entriesEmpty());
    EXPECT_EQ(mode(), QStringLiteral("参照"));
    EXPECT_EQ(focus(), s->ebox(0));
    // A code made of digits is filled with zeros to thirteen places, so 123 gets ten of them in
    // front.
    const QString code = QStringLiteral("0000000000123");
    EXPECT_EQ(stored(code, "HbnCode").toLong(), 7);
    EXPECT_EQ(stored(code, "kana").toText(), QStringLiteral("ｼﾞｭｰｽ"));
    EXPECT_EQ(stored(code, "Namae").toText(), QStringLiteral("りんごジュース大瓶"));
    EXPECT_EQ(stored(code, "Ryaku").toText(), QStringLiteral("りんごジュ"));
    EXPECT_EQ(stored(code, "ZeiFlag").toLong(), 1);
    EXPECT_EQ(stored(code, "UTanka").toCurrency(), Currency::fromRaw(12345000));
    EXPECT_EQ(stored(code, "STanka").toCurrency(), Currency(0));
    // A purchase price left empty has to be stored as a real zero, not as null.
    EXPECT_FALSE(stored(code, "STanka").isNull());

    // Found again by its number and by its full stored form; the focus moves on at once.
    for (const QString& typed : {QStringLiteral("123"), code}) {
        SCOPED_TRACE(typed.toStdString());
        // F1 empties the form without saving, so the second pass has to read everything from the
        // database again.
        guitest::sendKey(F1);
        s->ebox(0)->setFocus();
        guitest::flush();
        enter(typed);
        EXPECT_EQ(mode(), QStringLiteral("修正"));
        EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("123"));
        EXPECT_EQ(category(), QStringLiteral("雑貨"));
        EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("りんごジュース大瓶"));
        EXPECT_EQ(s->ebox(4)->text(), QStringLiteral(" 1,234.50"));
        EXPECT_EQ(s->ebox(5)->text(), QStringLiteral("     0.00"));
        EXPECT_EQ(taxClass(), QStringLiteral("外税"));
        EXPECT_EQ(focus(), s->cbox(0));
    }
    // Looking the product up by both forms of its code must not have added a second row.
    EXPECT_EQ(count(QStringLiteral("Hin")), 1);
}

TEST_F(Products, CodesAreStoredInTheirStoredFormAndShownWithoutLeadingZeros)
{
    // What is typed, what the Code column then holds, and what the code box shows once the product
    // is found.
    struct Case {
        const char* typed;
        const char* storedForm;
        const char* shown;
    };
    // Digits are zero-filled to thirteen places for storage and lose their leading zeros for
    // display, while A-100 is kept as it is. An empty entry becomes thirteen zeros and is shown as
    // a single 0, not as an empty box. Of the fourteen digits in the last case the final 4 is
    // dropped.
    const Case cases[] = {
        {"A-100", "A-100", "A-100"},
        {"", "0000000000000", "0"},
        {"00042", "0000000000042", "42"},
        {"12345678901234", "1234567890123", "1234567890123"},   // cut to 13 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        enter(typed);
        EXPECT_EQ(mode(), QStringLiteral("新規"));
        guitest::sendKey(Enter);   // category
        guitest::sendKey(Enter);   // reading
        enter(QStringLiteral("名"));
        // F10 saves from the box that has the focus, so the prices and the tax class need not be
        // passed through.
        guitest::sendKey(F10);
        EXPECT_TRUE(entriesEmpty());
        EXPECT_EQ(stored(QString::fromUtf8(c.storedForm), "Namae").toText(), QStringLiteral("名"));

        // Typing the same text again has to lead to the row just stored, which proves that saving
        // and looking up convert the code alike.
        enter(typed);
        EXPECT_EQ(mode(), QStringLiteral("修正"));
        EXPECT_EQ(s->ebox(0)->text(), QString::fromUtf8(c.shown));
        guitest::sendKey(F1);
    }
    EXPECT_EQ(count(QStringLiteral("Hin")), 4);

    // Codes compare without regard to letter case.
    enter(QStringLiteral("a-100"));
    EXPECT_EQ(mode(), QStringLiteral("修正"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("A-100"));
}

// Blanks typed after a code mean nothing: "AB-1 " is the product AB-1, stored and found so. A
// product an earlier version stored with a blank after its code keeps the code it has.
TEST_F(Products, BlanksAfterACodeMeanNothingAndAnOlderCodeWithOneStaysItsProducts)
{
    // Lists the stored codes in order, each in brackets, so that a blank at the end shows: [ZZ-9 ]
    // against [ZZ-9].
    const auto codes = [] {
        return db().scalar(QStringLiteral("SELECT group_concat('[' || Code || ']', '') FROM "
                                          "(SELECT Code FROM Hin ORDER BY Code)"))
            .toText();
    };
    enter(QStringLiteral("AB-1 "));
    EXPECT_EQ(mode(), QStringLiteral("新規"));
    guitest::sendKey(Enter);   // category
    guitest::sendKey(Enter);   // reading
    enter(QStringLiteral("英字品"));
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(codes(), QStringLiteral("[AB-1]"));
    // Differs from the stored AB-1 in letter case and by two blanks at the end, and still has to
    // find it.
    enter(QStringLiteral("ab-1  "));
    EXPECT_EQ(mode(), QStringLiteral("修正"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("AB-1"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("英字品"));
    guitest::sendKey(F1);

    // Seeded past the form, which would have dropped the blank.
    seedProduct(QStringLiteral("ZZ-9 "), QStringLiteral("旧品"));
    enter(QStringLiteral("ZZ-9"));
    EXPECT_EQ(mode(), QStringLiteral("修正"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("ZZ-9 "));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("旧品"));
    s->ebox(2)->setText(QStringLiteral("旧品改"));
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    // The save has to update the row under its old code. Had it used the trimmed code, the list
    // would show a new [ZZ-9] or the name would be unchanged.
    EXPECT_EQ(codes(), QStringLiteral("[AB-1][ZZ-9 ]"));
    EXPECT_EQ(stored(QStringLiteral("ZZ-9 "), "Namae").toText(), QStringLiteral("旧品改"));

    enter(QStringLiteral("ZZ-9  "));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("旧品改"));
    // The delete must use the stored code as well, since the typed one has two blanks and the row
    // has one.
    guitest::sendKey(F2);
    EXPECT_EQ(codes(), QStringLiteral("[AB-1]"));
}

TEST_F(Products, UnknownCodeClearsTheOtherEntriesAndDownAndF1NeverLookUp)
{
    seedProduct(QStringLiteral("0000000000005"), QStringLiteral("既存"));
    enter(QStringLiteral("5"));
    ASSERT_EQ(mode(), QStringLiteral("修正"));
    EXPECT_EQ(category(), QStringLiteral("雑貨"));
    EXPECT_EQ(taxClass(), QStringLiteral("内税"));
    EXPECT_EQ(s->ebox(4)->text(), QStringLiteral(" 1,234.50"));

    // F1 clears and leaves the caption as it was.
    guitest::sendKey(F1);
    EXPECT_TRUE(entriesEmpty());
    // The caption still says 修正 over an empty form, so the caption alone does not tell whether a
    // product is shown.
    EXPECT_EQ(mode(), QStringLiteral("修正"));
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_EQ(category(), QStringLiteral("食品"));

    // Down moves on without a look-up.
    guitest::typeText(QStringLiteral("5"));
    guitest::sendKey(Down);
    EXPECT_EQ(focus(), s->cbox(0));
    EXPECT_EQ(mode(), QStringLiteral("修正"));
    // The caption was already 修正 before Down, so it is the empty name that proves there was no
    // look-up.
    EXPECT_TRUE(s->ebox(2)->text().isEmpty());

    // An unknown code after a shown product: the others are emptied, the code stays as typed.
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->ebox(0));
    enter(QStringLiteral("5"));
    ASSERT_EQ(s->ebox(2)->text(), QStringLiteral("既存"));
    // Up returns to the code box while product 5 is still shown, so there are entries for the
    // unknown code to clear.
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->ebox(0));
    enter(QStringLiteral("0099"));
    EXPECT_EQ(mode(), QStringLiteral("新規"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("0099"));
    // Starts at 1 because box 0 keeps the code.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(s->ebox(i)->text().isEmpty()) << i;
    EXPECT_EQ(category(), QStringLiteral("食品"));
    EXPECT_EQ(taxClass(), QStringLiteral("外税"));
    EXPECT_EQ(focus(), s->cbox(0));
}

TEST_F(Products, SaveButtonKeepsTheEntriesF10ClearsThemAndLargePricesAreKept)
{
    seedProduct(QStringLiteral("0000000000005"), QStringLiteral("既存"));
    enter(QStringLiteral("5"));
    // The two Enters pass the category and the reading unchanged, and the focus reaches the name.
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    enter(QStringLiteral("改名"));
    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), s->ebox(4));
    enter(QStringLiteral("100000"));   // wider than the mask: kept whole
    EXPECT_EQ(s->ebox(4)->text(), QStringLiteral("100,000.00"));

    s->Command(2)->click();
    guitest::flush();
    EXPECT_TRUE(dialogs.calls().empty());
    // After the button the caption goes back to 参照 although the entries are still on the form;
    // after F10 the boxes are empty.
    EXPECT_EQ(mode(), QStringLiteral("参照"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("改名"));
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("略"));   // an abbreviation typed stays
    const QString code = QStringLiteral("0000000000005");
    EXPECT_EQ(stored(code, "Namae").toText(), QStringLiteral("改名"));
    EXPECT_EQ(stored(code, "UTanka").toCurrency(), Currency(100000));
    // The fields that were not touched must come through the update with their seeded values.
    EXPECT_EQ(stored(code, "STanka").toCurrency(), Currency(800));
    EXPECT_EQ(stored(code, "HbnCode").toLong(), 7);
    EXPECT_EQ(stored(code, "ZeiFlag").toLong(), 2);
    EXPECT_EQ(count(QStringLiteral("Hin")), 1);

    // F10 (here in a combo box) saves and clears; the large price shows in full.
    s->cbox(1)->setFocus();
    guitest::flush();
    // ZeiFlag is the index in the box plus one: index 2, 非課税, is stored as 3.
    s->cbox(1)->setCurrentIndex(2);
    guitest::sendKey(F10);
    EXPECT_TRUE(entriesEmpty());
    EXPECT_EQ(stored(code, "ZeiFlag").toLong(), 3);
    // Read back from the database, so the large price is shown in full after loading and not just
    // after typing.
    enter(QStringLiteral("5"));
    EXPECT_EQ(s->ebox(4)->text(), QStringLiteral("100,000.00"));
    EXPECT_EQ(taxClass(), QStringLiteral("非課税"));

    // An empty name and abbreviation are stored as one blank.
    s->ebox(2)->clear();
    s->ebox(3)->clear();
    s->Command(2)->click();
    guitest::flush();
    EXPECT_EQ(stored(code, "Namae").toText(), QStringLiteral(" "));
    EXPECT_EQ(stored(code, "Ryaku").toText(), QStringLiteral(" "));
}

TEST_F(Products, ACodeTypedOverTheShownOneWithoutEnterIsLookedUpNotSavedOver)
{
    seedProduct(QStringLiteral("0000000000005"), QStringLiteral("五番"));
    seedProduct(QStringLiteral("0000000000006"), QStringLiteral("六番"));
    enter(QStringLiteral("5"));
    ASSERT_EQ(s->ebox(2)->text(), QStringLiteral("五番"));
    s->ebox(0)->setFocus();
    guitest::flush();
    // Changes the code without an Enter, so the other boxes still hold product 5. Saving them now
    // would put the name 五番 on product 6; F10 has to look 6 up instead.
    s->ebox(0)->setText(QStringLiteral("6"));
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored(QStringLiteral("0000000000006"), "Namae").toText(), QStringLiteral("六番"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("六番"));   // the typed code is shown
    EXPECT_EQ(mode(), QStringLiteral("修正"));

    // An unknown code typed over: prepared as new by the button, nothing stored.
    s->ebox(0)->setText(QStringLiteral("7"));
    s->Command(2)->click();
    guitest::flush();
    // The first click only prepares product 7, so there are still two rows. The second click, with
    // a name filled in, stores it.
    EXPECT_EQ(count(QStringLiteral("Hin")), 2);
    EXPECT_EQ(mode(), QStringLiteral("新規"));
    EXPECT_EQ(s->ebox(2)->text(), QString());
    s->ebox(2)->setText(QStringLiteral("七番"));
    s->Command(2)->click();
    guitest::flush();
    EXPECT_EQ(stored(QStringLiteral("0000000000007"), "Namae").toText(), QStringLiteral("七番"));
    // Product 5 was on the form when the code was typed over and must not have changed either.
    EXPECT_EQ(stored(QStringLiteral("0000000000005"), "Namae").toText(), QStringLiteral("五番"));
}

TEST_F(Products, LockHeldElsewhereIsReportedAndTheEntriesStay)
{
    // Applies to this test only, as TearDown restores the saved policy.
    entry::saveRetryPolicy() = {300, 50, 20, 100};
    enter(QStringLiteral("77"));
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    guitest::typeText(QStringLiteral("待つ"));
    other = dao::Workspace::defaultWorkspace().openDatabase(folder.masterPath());
    other.beginTrans();
    // The open update is on Hbn while the save writes to Hin: the lock covers the whole database,
    // not one table, so any pending write is enough to block the form.
    other.execute(QStringLiteral("UPDATE Hbn SET Namae = 'x' WHERE Code = 3"));

    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{entry::LockedMessage});
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("77"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("待つ"));
    EXPECT_EQ(mode(), QStringLiteral("新規"));
    // Releases the lock before the count, which shows that the refused save left no row behind.
    other.rollback();
    EXPECT_EQ(count(QStringLiteral("Hin")), 0);

    dialogs.clear();
    // The same entries are saved on the second try without being typed again, which is why they
    // had to stay after the alert.
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored(QStringLiteral("0000000000077"), "Namae").toText(), QStringLiteral("待つ"));
    EXPECT_TRUE(entriesEmpty());
}

TEST_F(Products, DeleteAsksThenRefusesProductsNamedBySlipLines)
{
    seedProduct(QStringLiteral("0000000000001"), QStringLiteral("売上あり"));
    seedProduct(QStringLiteral("0000000000002"), QStringLiteral("仕入あり"));
    seedProduct(QStringLiteral("0000000000003"), QStringLiteral("単価あり"));
    // One product for each outcome: 1 is named by a sales line, 2 by a purchase line, and 3 only
    // by special prices.
    db().execute(QStringLiteral("INSERT INTO Dud (Dno, Eda, EigCode, HinCode) VALUES (10, 1, 1, ?)"),
                 {Value(QStringLiteral("0000000000001"))});
    // A reversed line still waiting for the posting run counts as well.
    db().execute(QStringLiteral("INSERT INTO Dsd (Dno, Eda, EigCode, HinCode) VALUES (-4, 1, 1, ?)"),
                 {Value(QStringLiteral("0000000000002"))});
    // Each string is the rest of an INSERT statement with one placeholder, which takes the code of
    // product 3.
    for (const char* table : {"Tka (TorCode, HinCode, Tanka) VALUES (1, ?, 5)",
                              "Ska (SirCode, HinCode, Tanka) VALUES (1, ?, 5)",
                              "Nka (TorCode, NouCode, HinCode, Tanka) VALUES (1, 1, ?, 5)"})
        db().execute(QStringLiteral("INSERT INTO ") + QString::fromUtf8(table),
                     {Value(QStringLiteral("0000000000003"))});

    // 取消: nothing more is shown and nothing deleted.
    enter(QStringLiteral("1"));
    // Answers the next question with 取消. Exactly one call is expected, so the check against the
    // slip lines must not report anything before the user has agreed.
    dialogs.answerConfirm(false);
    guitest::sendKey(F2);
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.last().kind, Kind::Confirm);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("このマスターを削除しますか？"));
    EXPECT_EQ(dialogs.last().first, QStringLiteral("削除"));
    EXPECT_EQ(dialogs.last().second, QStringLiteral("取消"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("売上あり"));

    // 削除 with sales lines, then with purchase lines: refused, the row and entries stay.
    const std::pair<const char*, QString> used[] = {{"1", Hin_frm::UsedBySales},
                                                    {"2", Hin_frm::UsedByPurchases}};
    for (const auto& [code, message] : used) {
        SCOPED_TRACE(code);
        guitest::sendKey(F1);
        enter(QString::fromUtf8(code));
        // Drops the calls recorded so far, so the counts below belong to this delete alone. The
        // question is answered with 削除 from here on.
        dialogs.clear();
        guitest::sendKey(F2);   // from the category box: deletes on this screen too
        EXPECT_EQ(dialogs.count(Kind::Confirm), 1);
        EXPECT_EQ(dialogs.alerts(), QStringList{message});
        EXPECT_FALSE(s->ebox(2)->text().isEmpty());
    }
    // The loop compares the alerts with these constants, so their wording is checked here against
    // the literal text.
    EXPECT_EQ(Hin_frm::UsedBySales, QStringLiteral("売上伝票に使用していますので削除できません。"));
    EXPECT_EQ(Hin_frm::UsedByPurchases, QStringLiteral("仕入伝票に使用していますので削除できません。"));
    EXPECT_EQ(count(QStringLiteral("Hin")), 3);

    // A product with special prices only: deleted, its prices stay.
    guitest::sendKey(F1);
    enter(QStringLiteral("3"));
    dialogs.clear();
    guitest::sendKey(F2);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    // Null because the row is gone; a product that exists always has a name here.
    EXPECT_TRUE(stored(QStringLiteral("0000000000003"), "Namae").isNull());
    EXPECT_EQ(count(QStringLiteral("Hin")), 2);
    for (const char* table : {"Tka", "Ska", "Nka"})
        EXPECT_EQ(count(QString::fromUtf8(table)), 1) << table;
    EXPECT_TRUE(entriesEmpty());
    EXPECT_EQ(focus(), s->ebox(0));
}

TEST_F(Products, DeleteThatTheDatabaseRefusesIsReportedAndKeepsTheRow)
{
    seedProduct(QStringLiteral("0000000000008"), QStringLiteral("残る"));
    enter(QStringLiteral("8"));
    other = dao::Workspace::defaultWorkspace().openDatabase(folder.masterPath());
    other.beginTrans();
    other.execute(QStringLiteral("UPDATE Hbn SET Namae = 'x' WHERE Code = 3"));
    // A short wait makes the refusal come quickly. The default is restored right after the key and
    // before the ASSERT, which could otherwise leave the test with the short timeout still set.
    dbAccess::gDB.setBusyTimeout(50);

    guitest::sendKey(F2);
    dbAccess::gDB.setBusyTimeout(dao::defaultBusyTimeout());
    ASSERT_EQ(dialogs.alerts().size(), 1);
    // Only the beginning is compared, so whatever text comes after the fixed message is not
    // checked.
    EXPECT_TRUE(dialogs.alerts().front().startsWith(Hin_frm::DeleteFailedMessage));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("残る"));
    other.rollback();
    EXPECT_EQ(stored(QStringLiteral("0000000000008"), "Namae").toText(), QStringLiteral("残る"));
}

TEST_F(Products, F6AndTheListButtonPickAProductAndShowIt)
{
    seedProduct(QStringLiteral("0000000000001"), QStringLiteral("一番"));
    // Category 3 and tax class 1 set it apart from the first product, so the category shown
    // afterwards proves that the picked row was loaded.
    seedProduct(QStringLiteral("0000000000002"), QStringLiteral("二番"), 3, 1);

    QString kind;
    // One Down and Enter pick the second row. The lookup hands back the code, and the form shows
    // that product at once, with no Enter in the code box.
    guitest::whenModal([&](QWidget* w) {
        kind = qobject_cast<Help_frm*>(w)->pState;
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(kind, QStringLiteral("Hin"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("2"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("二番"));
    EXPECT_EQ(category(), QStringLiteral("食品"));
    EXPECT_EQ(mode(), QStringLiteral("修正"));
    EXPECT_EQ(focus(), s->cbox(0));

    // Esc in the lookup window leaves the code box alone.
    guitest::sendKey(F1);
    guitest::typeText(QStringLiteral("9"));
    // The keys are arranged again for every opening of the lookup window, and always before the
    // key or click that opens it.
    guitest::whenModal([](QWidget*) { guitest::sendKey(Escape); });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("9"));
    EXPECT_EQ(focus(), s->ebox(0));

    // Enter without Down takes the first row, product 1, which also replaces the 9 left in the
    // code box.
    guitest::whenModal([](QWidget*) { guitest::sendKey(Enter); });
    s->Command(4)->click();
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("一番"));
    EXPECT_EQ(mode(), QStringLiteral("修正"));
}


// Keys sent with no pause (a fast typist, a keyboard-wedge scanner): each box takes what was
// typed into it, as if typed slowly.
TEST_F(Products, KeysTypedAheadAreStoredAsTyped)
{
    // the category as preselected, the tax class, saved from RecField; handed over in batches
    TypeAhead()
        .text("106").key(Enter).key(Enter).text("PF").key(Enter).text("Pro").batch()
        .text("d-F").key(Enter).text("P").batch()
        .text("F").key(Enter).text("10").batch()
        .text("00").key(Enter).text("6").batch()
        .text("00").key(Enter).key(Enter).key(Enter)
        .send();
    EXPECT_TRUE(dialogs.calls().empty());
    const QString code = QStringLiteral("0000000000106");
    ASSERT_EQ(count(QStringLiteral("Hin")), 1);
    // 3 is the first category, which Enter accepted as it was preselected.
    EXPECT_EQ(stored(code, "HbnCode").toLong(), 3);
    EXPECT_EQ(stored(code, "kana").toText(), QStringLiteral("PF"));
    // Its letters were sent in two batches, Pro and then d-F, and must arrive as one name.
    EXPECT_EQ(stored(code, "Namae").toText(), QStringLiteral("Prod-F"));
    // The PF typed here has to replace the abbreviation filled in from the name, which would have
    // been Prod-F.
    EXPECT_EQ(stored(code, "Ryaku").toText(), QStringLiteral("PF"));
    EXPECT_EQ(stored(code, "UTanka").toCurrency(), Currency(1000));
    EXPECT_EQ(stored(code, "STanka").toCurrency(), Currency(600));
    EXPECT_EQ(stored(code, "ZeiFlag").toLong(), 1);
}

// F6 and at once a reading and Enter: the keys go to the lookup window, which narrows the list
// by them; the next Enter picks.
TEST_F(Products, KeysTypedRightAfterF6GoToTheLookup)
{
    // Inserted directly because seedProduct gives every product the same reading, and this test
    // needs readings that differ.
    db().execute(QStringLiteral("INSERT INTO Hin (Code, HbnCode, kana, Namae, Ryaku, ZeiFlag, UTanka, STanka) "
                                "VALUES ('0000000000001', 7, 'A', '一番', '一', 1, 0, 0), "
                                "('0000000000002', 7, 'Z', '二番', '二', 1, 0, 0)"));
    // keys lost: the lookup would wait for them for ever
    QTimer::singleShot(3000, s, [] {
        // After three seconds any modal window still open is hidden, so lost keys make the checks
        // below fail rather than hang the run. With s as the context object, the timer does
        // nothing if the form is destroyed first.
        if (QWidget* m = QApplication::activeModalWidget())
            m->hide();
    });
    TypeAhead().key(F6).text("Z").key(Enter).key(Enter).send();
    ASSERT_TRUE(guitest::waitActive(s));
    // Product 1 is first in the full list, so getting 2 shows that the Z reached the lookup
    // window.
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("2"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("二番"));
    EXPECT_EQ(mode(), QStringLiteral("修正"));
}

}
