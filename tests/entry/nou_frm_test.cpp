// The delivery destination screen driven with real keys: the customer's next number, a stored
// destination shown and corrected, a new one saved with blanks and unchosen combos, a number
// stored meanwhile elsewhere, an unknown customer, the postal code, the delete guards and the
// lookups.
#include "entry/Nou_frm.h"

#include "dao/Database.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup. QString lives in the global
// namespace, so the function must stand here too and not in the unnamed namespace below, or failed
// comparisons would not print the text as quoted UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

// Null when no widget of the application has the keyboard focus, so a comparison with a box then
// fails instead of crashing.
QWidget* focus()
{
    return QApplication::focusWidget();
}

// Each test gets its own work folder with the same few master rows and a newly loaded screen with
// the focus in the customer box. Keys go to whatever has the focus, so the tests rely on that
// starting point.
class NouScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The comma expression runs the font setup and yields true. As a static initialiser it
        // runs once per process, however many tests follow.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // The retry policy is shared by the whole process. The copy taken here is written back in
        // TearDown, so a test may change it without affecting the next one.
        policy = entry::saveRetryPolicy();
        Global::gScale = Currency(1);
        folder.open();
        // The rows go in before the form is loaded, so they are there for anything it reads while
        // loading. Both customers belong to category 1, which the F6 test relies on.
        exec("INSERT INTO Tor (Code, TbnCode, Namae) VALUES (1, 1, '一商店'), (2, 1, '二商店')");
        exec("INSERT INTO Tbn (Code, kana, Namae) VALUES (1, 'ｲ', '分類一')");
        exec("INSERT INTO Chi (Code, Namae) VALUES (1, '部長'), (2, '課長')");
        exec("INSERT INTO Cku (Code, Namae) VALUES (1, '北'), (2, '南')");
        s = ui::FormRegistry::load<Nou_frm>();
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->ebox(0));
    }
    // The forms go first, while the database and the folder still exist; after this s must not be
    // used. The second connection is open in one test only, hence the check, and it is closed
    // before the folder member is destroyed.
    void TearDown() override
    {
        ui::FormRegistry::clear();
        guitest::flush();
        if (other.isOpen())
            other.close();
        entry::saveRetryPolicy() = policy;
    }

    static void exec(const char* sql, const dao::Params& params = {})
    {
        dbAccess::gDB.execute(QString::fromUtf8(sql), params);
    }
    // The fixed values are chosen to be recognisable on screen: ChiCode 2 shows 課長, KeishoCode 2
    // shows 御中 and CkuCode 1 shows 北. seiFlag 1 stands for billing to 得意先, 2 for 納入先.
    static void seedNou(int tor, int code, const QString& name, int seiFlag = 1)
    {
        dbAccess::gDB.execute(QStringLiteral("INSERT INTO Nou (TorCode, Code, Namae, Ryaku, ChiCode, "
                                             "KeishoCode, SeiFlag, CkuCode) VALUES (?, ?, ?, '略', 2, 2, ?, 1)"),
                              {Value(tor), Value(code), Value(name), Value(seiFlag)});
    }
    // A column name cannot be bound as a parameter, so it is joined into the statement, while the
    // two key numbers are bound. When no such row exists the result is null, which the delete test
    // uses as proof of removal.
    static Value stored(int tor, int code, const QString& field)
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT ") + field
                                        + QStringLiteral(" FROM Nou WHERE TorCode = ? AND Code = ?"),
                                    {Value(tor), Value(code)});
    }
    // Counts the rows of all customers together, so a test can tell an update from an insert.
    static int count()
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Nou")).toLong();
    }
    // Works on the focused widget. With empty text only the Enter key is sent, which in the
    // destination box asks for the proposed number.
    static void enter(const QString& text)
    {
        guitest::typeText(text);
        guitest::sendKey(Enter);
    }
    // Customer confirmed with Enter, then the destination number (empty: the proposal).
    void open(const QString& tor, const QString& code = QString())
    {
        enter(tor);
        // A fatal assertion returns from this helper only; the calling test goes on with its next
        // statement.
        ASSERT_EQ(focus(), s->ebox(1));
        enter(code);
    }
    QStringList billingChoices() const
    {
        QStringList texts;
        for (int i = 0; i < s->cbox(2)->count(); ++i)
            texts << s->cbox(2)->itemText(i);
        return texts;
    }
    // Looks at the text boxes and the customer name only. The combos and the mode caption need
    // their own checks.
    bool isEmptyScreen() const
    {
        for (int i : s->ebox.indices())
            if (!s->ebox(i)->text().isEmpty())
                return false;
        return s->TorLabel->text().isEmpty();
    }

    entry::SaveRetryPolicy policy;
    TempWorkFolder folder;
    FakeDialogs dialogs;
    // A second connection to the same master file, playing another terminal that writes while the
    // screen is open.
    dao::Database other;
    Nou_frm* s = nullptr;
};

// Follows a customer's first destination from the proposed number to the stored row, with a
// reading and a name as the only entries typed after it.
TEST_F(NouScreen, FirstDestinationIsProposedAsOneAndSavedWithBlanksAndUnchosenCombos)
{
    EXPECT_EQ(s->windowTitle(), QStringLiteral("納入先マスター"));
    EXPECT_EQ(s->Title->caption(), QStringLiteral("納入先マスター"));
    EXPECT_EQ(s->Lintel(15)->caption(), QStringLiteral("地区コード"));
    EXPECT_EQ(s->cbox(1)->currentText(), QStringLiteral("様"));   // as loaded

    open(QStringLiteral("1"));
    EXPECT_EQ(s->TorLabel->text(), QStringLiteral("一商店"));
    // Confirmed numbers are right-aligned to six places: 1 becomes five blanks and the digit.
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("     1"));
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("     1"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    ASSERT_EQ(focus(), s->ebox(2));
    EXPECT_EQ(billingChoices(), (QStringList{QStringLiteral("得意先"), QStringLiteral("納入先")}));
    EXPECT_EQ(s->cbox(2)->currentIndex(), 0);
    // The billing combo is left out because it starts on its first entry. The other three start
    // unchosen, and the save below must turn that into 0.
    for (int c : {0, 1, 3})
        EXPECT_EQ(s->cbox(c)->currentIndex(), -1) << c;

    // The reading is typed in hiragana and becomes half-width katakana once Tab leaves the box.
    guitest::typeText(QStringLiteral("のうにゅう"));
    guitest::sendKey(Tab);
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("ﾉｳﾆｭｳ"));
    enter(QStringLiteral("あいうえおかきくけこ"));   // 20 bytes: the abbreviation takes 10
    // At two bytes a character, the ten-byte limit keeps five of the ten characters.
    EXPECT_EQ(s->ebox(4)->text(), QStringLiteral("あいうえお"));
    // Enter steps through the remaining fields, left as they are, until it reaches the field where
    // one more Enter saves. The loop depends on the focus moving on to RecField.
    while (focus() != s->RecField)
        guitest::sendKey(Enter);
    guitest::sendKey(Enter);

    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_TRUE(isEmptyScreen());
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    // The number kept inside the screen must be reset as well; empty boxes alone would not show
    // that.
    EXPECT_EQ(s->rememberedCode(), 0);
    EXPECT_EQ(stored(1, 1, "kana").toText(), QStringLiteral("ﾉｳﾆｭｳ"));
    EXPECT_EQ(stored(1, 1, "Namae").toText(), QStringLiteral("あいうえおかきくけこ"));
    EXPECT_EQ(stored(1, 1, "Ryaku").toText(), QStringLiteral("あいうえお"));
    // Text fields left empty are stored as a single blank, neither as an empty string nor as null.
    for (const char* f : {"Tenmei", "Ntantou", "Yubin", "Addr1", "Addr2", "Tel", "Fax"})
        EXPECT_EQ(stored(1, 1, f).toText(), QStringLiteral(" ")) << f;
    for (const char* f : {"ChiCode", "KeishoCode", "CkuCode"}) {
        // Null is tested on its own, so that the comparison with 0 below cannot be satisfied by a
        // missing value.
        EXPECT_FALSE(stored(1, 1, f).isNull()) << f;
        EXPECT_EQ(stored(1, 1, f).toLong(), 0) << f;
    }
    // The first billing entry, 得意先, is stored as 1.
    EXPECT_EQ(stored(1, 1, "SeiFlag").toLong(), 1);
}

// The proposal is the customer's highest number plus one. With 1, 2 and 5 stored it is 6: the gap
// at 3 is not filled, and number 9 of customer 2 does not count, or it would be 10.
TEST_F(NouScreen, ProposalFollowsTheCustomersHighestNumberAndAStoredOneIsShownThenCorrected)
{
    seedNou(1, 1, QStringLiteral("一"));
    seedNou(1, 2, QStringLiteral("二"));
    seedNou(1, 5, QStringLiteral("五"), 2);
    seedNou(2, 9, QStringLiteral("他社"));

    open(QStringLiteral("1"));
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("     6"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));

    guitest::sendKey(F1);
    EXPECT_TRUE(isEmptyScreen());
    open(QStringLiteral("1"), QStringLiteral("5"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(focus(), s->ebox(1));
    // The shown number stays selected, so typing replaces it, while Enter on the unchanged number
    // goes on to the entries.
    EXPECT_EQ(s->ebox(1)->selectedText(), s->ebox(1)->text());
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("五"));
    EXPECT_EQ(s->TorLabel->text(), QStringLiteral("一商店"));
    EXPECT_EQ(billingChoices(), QStringList{QStringLiteral("納入先")});   // only its own
    EXPECT_EQ(s->cbox(0)->currentText(), QStringLiteral("課長"));
    EXPECT_EQ(s->cbox(1)->currentText(), QStringLiteral("御中"));
    EXPECT_EQ(s->cbox(3)->currentText(), QStringLiteral("北"));

    guitest::sendKey(Enter);   // the same number moves on
    ASSERT_EQ(focus(), s->ebox(2));
    guitest::sendKey(Enter);
    // The first Enter passed the reading box, so this goes into the name box. The stored result
    // 五号店, not 五五号店, shows that typing replaces the old name.
    enter(QStringLiteral("五号店"));
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_TRUE(isEmptyScreen());
    // Still the four seeded rows: the correction updated number 5 instead of adding a row. The
    // fields not touched keep their values, as the next lines check.
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(stored(1, 5, "Namae").toText(), QStringLiteral("五号店"));
    EXPECT_EQ(stored(1, 5, "SeiFlag").toLong(), 2);
    EXPECT_EQ(stored(1, 5, "ChiCode").toLong(), 2);
    EXPECT_EQ(stored(2, 9, "Namae").toText(), QStringLiteral("他社"));

    // A number not stored is prepared as new with both billing choices.
    open(QStringLiteral("1"), QStringLiteral("3"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(focus(), s->ebox(2));
    EXPECT_EQ(s->ebox(3)->text(), QString());
    EXPECT_EQ(billingChoices(), (QStringList{QStringLiteral("得意先"), QStringLiteral("納入先")}));

    // The same number under another customer is that customer's: looked up again.
    guitest::sendKey(F1);
    open(QStringLiteral("1"), QStringLiteral("5"));
    ASSERT_EQ(s->ebox(3)->text(), QStringLiteral("五号店"));
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->ebox(0));
    guitest::sendKey(Delete);
    enter(QStringLiteral("2"));
    ASSERT_EQ(focus(), s->ebox(1));
    EXPECT_EQ(s->TorLabel->text(), QStringLiteral("二商店"));
    // Enter on an unchanged number moved on earlier, but now the customer differs. The pair
    // decides: customer 2 has only number 9, so the entries of customer 1 must vanish and the mode
    // becomes new.
    guitest::sendKey(Enter);
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(s->ebox(3)->text(), QString());
    EXPECT_EQ(focus(), s->ebox(2));
}

TEST_F(NouScreen, CustomerMustExistAndBothNumbersAreNeededToSave)
{
    guitest::sendKey(Enter);   // empty customer box: the focus stays
    EXPECT_EQ(focus(), s->ebox(0));
    // Zero is treated like an empty box: it is no customer number and the focus stays.
    enter(QStringLiteral("0"));
    EXPECT_EQ(focus(), s->ebox(0));

    // A number no customer has clears everything when the box is left, without a message.
    s->ebox(0)->clear();
    // Text placed in another box makes the clearing visible; otherwise the screen would have been
    // empty anyway.
    s->ebox(3)->setText(QStringLiteral("残り"));
    enter(QStringLiteral("99"));
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_TRUE(isEmptyScreen());
    EXPECT_EQ(focus(), s->ebox(0));

    // F10 never stores a destination without a stored customer or without a number.
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{Nou_frm::NoCustomerMessage});
    dialogs.clear();
    // The customer is typed without Enter. F10 has to accept it first and then stops at the
    // missing destination number, so a different message appears than before.
    guitest::typeText(QStringLiteral("1"));
    s->ebox(3)->setText(QStringLiteral("名前"));
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{Nou_frm::NoCodeMessage});
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("名前"));   // the entries stay
    EXPECT_EQ(count(), 0);
}

TEST_F(NouScreen, PostalCodeFillsOnlyAnEmptyFirstAddressLineAndOnlyOnEnter)
{
    // The postal code is stored as a plain number, so 100-0001 typed with its hyphen must match
    // 1000001.
    exec("INSERT INTO Zip7 (Code, Addr) VALUES (1000001, '東京都千代田区千代田')");
    open(QStringLiteral("1"));
    while (focus() != s->ebox(7))
        guitest::sendKey(Enter);
    guitest::typeText(QStringLiteral("100-0001"));
    // Down leaves the box without a lookup, so the address is still empty when Enter is tried
    // afterwards.
    guitest::sendKey(Down);
    EXPECT_EQ(s->ebox(8)->text(), QString());
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->ebox(7));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(8)->text(), QStringLiteral("東京都千代田区千代田"));

    // An address already entered must survive a second Enter on the same postal code.
    s->ebox(8)->setText(QStringLiteral("大阪府"));
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->ebox(7));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(8)->text(), QStringLiteral("大阪府"));
}

TEST_F(NouScreen, DeleteIsRefusedWhileASlipNamesTheDestinationAndAsksOtherwise)
{
    seedNou(1, 1, QStringLiteral("伝票あり"));
    seedNou(1, 2, QStringLiteral("入金あり"));
    seedNou(1, 3, QStringLiteral("消す"));
    // The slip number is negative, so a check that looked at positive numbers only would let this
    // destination be deleted.
    exec("INSERT INTO Dur (EigCode, Dno, TorCode, NouCode) VALUES (1, -5, 1, 1)");   // reversed
    exec("INSERT INTO Dny (EigCode, Dno, Eda, TorCode, NouCode) VALUES (1, 7, 1, 1, 2)");

    // Destination 1 appears only in Dur and destination 2 only in Dny, so each pass proves the
    // check of one table by itself.
    for (const char* code : {"1", "2"}) {
        SCOPED_TRACE(code);
        dialogs.clear();
        guitest::sendKey(F1);
        open(QStringLiteral("1"), QString::fromUtf8(code));
        guitest::sendKey(F2);
        EXPECT_EQ(dialogs.alerts(), QStringList{Nou_frm::InSlipsMessage});
        // The refusal comes before the question; the user is not asked about a deletion that
        // cannot happen.
        EXPECT_EQ(dialogs.count(Kind::Confirm), 0);
    }
    EXPECT_EQ(count(), 3);

    dialogs.clear();
    guitest::sendKey(F1);
    open(QStringLiteral("1"), QStringLiteral("3"));
    // The refusal answers one question only. At the second F2 below the fake confirms again, and
    // the row goes.
    dialogs.answerConfirm(false);
    guitest::sendKey(F2);
    ASSERT_EQ(dialogs.count(Kind::Confirm), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("この納入先を削除しますか？"));
    EXPECT_EQ(dialogs.last().first, QStringLiteral("はい"));
    EXPECT_EQ(dialogs.last().second, QStringLiteral("いいえ"));
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("消す"));

    guitest::sendKey(F2);
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(stored(1, 3, "Namae").isNull());
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_EQ(s->ebox(3)->text(), QString());

    // The deleted number is new again, not found in the list nor skipped.
    open(QStringLiteral("1"), QStringLiteral("3"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(focus(), s->ebox(2));
}

TEST_F(NouScreen, PairStoredElsewhereMeanwhileIsSavedUnderTheCustomersNextNumber)
{
    seedNou(1, 1, QStringLiteral("一"));
    open(QStringLiteral("1"));
    // The proposal is taken before the other connection writes, so number 2 is already on screen
    // when it gets used elsewhere.
    ASSERT_EQ(s->ebox(1)->text(), QStringLiteral("     2"));
    other = dao::Workspace::defaultWorkspace().openDatabase(folder.masterPath());
    other.execute(QStringLiteral("INSERT INTO Nou (TorCode, Code, Namae) VALUES (1, 2, '他端末')"));
    // Number 7 belongs to customer 2 and must not affect the new number, which is 3 for customer 1
    // and not 8.
    other.execute(QStringLiteral("INSERT INTO Nou (TorCode, Code, Namae) VALUES (2, 7, '別の得意先')"));
    guitest::sendKey(Enter);
    enter(QStringLiteral("こちら"));
    guitest::sendKey(F10);

    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("納入先は、No.3で登録しました。")});
    EXPECT_EQ(stored(1, 3, "Namae").toText(), QStringLiteral("こちら"));
    EXPECT_EQ(stored(1, 2, "Namae").toText(), QStringLiteral("他端末"));
    // One seeded row, two from the other connection and the one saved here: nothing was
    // overwritten.
    EXPECT_EQ(count(), 4);
    EXPECT_TRUE(isEmptyScreen());
}

// The handlers note each list as its pState and pSup1. This shows that a list is narrowed by the
// choice before it: customers by category, destinations by customer.
TEST_F(NouScreen, F6PicksACustomerByCategoryThenOneOfItsDestinations)
{
    seedNou(2, 4, QStringLiteral("四"));
    QStringList kinds;
    auto pickSecond = [&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w))
            kinds << help->pState + QLatin1Char(':') + help->pSup1;
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    };
    auto pickFirst = [&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w))
            kinds << help->pState + QLatin1Char(':') + help->pSup1;
        guitest::sendKey(Enter);
    };
    // Category 1 (the only row), then its second customer by reading order; both have none.
    exec("UPDATE Tor SET kana = CASE Code WHEN 1 THEN 'ｱ' ELSE 'ｲ' END");
    // Handlers are set before the key that opens the list. The second one is set inside the first,
    // after its Enter, so that it meets the customer list and not the category list.
    guitest::whenModal([&](QWidget* w) {
        pickFirst(w);
        guitest::whenModal(pickSecond);
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    guitest::flush();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Tbn:"), QStringLiteral("Tor:1")}));
    EXPECT_EQ(s->TorLabel->text(), QStringLiteral("二商店"));
    // The focus now stands in the destination box, which is why the next F6 lists the destinations
    // of customer 2 instead of categories.
    ASSERT_EQ(focus(), s->ebox(1));

    kinds.clear();
    guitest::whenModal(pickFirst);
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    guitest::flush();
    EXPECT_EQ(kinds, QStringList{QStringLiteral("Nou:2")});
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("四"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));

    // Esc in the category list leaves the customer box as it was.
    guitest::sendKey(F1);
    guitest::typeText(QStringLiteral("1"));
    guitest::whenModal([](QWidget*) { guitest::sendKey(Escape); });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    // The text is still the bare digit, not padded to six places, so the cancelled list did not
    // confirm the customer either.
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(focus(), s->ebox(0));
}

TEST_F(NouScreen, DestinationBoxReachedWithoutConfirmingTheCustomerWorksOnTheCustomerTyped)
{
    seedNou(1, 1, QStringLiteral("一"));
    seedNou(2, 8, QStringLiteral("八"));
    guitest::typeText(QStringLiteral("1"));
    s->ebox(1)->setFocus();   // as a click would
    guitest::flush();
    EXPECT_EQ(s->TorLabel->text(), QStringLiteral("一商店"));
    guitest::sendKey(Enter);
    // Customer 1 has 1 as its highest number, giving 2. Taken over all rows, the 8 of customer 2
    // would have given 9.
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("     2"));   // not the highest of all rows
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));

    // The list button there lists this customer's destinations.
    s->ebox(1)->setFocus();
    guitest::flush();
    QString kind;
    guitest::whenModal([&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w))
            kind = help->pState + QLatin1Char(':') + help->pSup1;
        guitest::sendKey(Enter);
    });
    s->Command(4)->click();
    ASSERT_TRUE(guitest::waitActive(s));
    guitest::flush();
    EXPECT_EQ(kind, QStringLiteral("Nou:1"));
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("一"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
}

TEST_F(NouScreen, NumbersTypedOverTheShownDestinationWithoutEnterAreLookedUpNotSavedOver)
{
    seedNou(1, 1, QStringLiteral("一"));
    seedNou(1, 2, QStringLiteral("二"));
    open(QStringLiteral("1"), QStringLiteral("1"));
    ASSERT_EQ(s->ebox(3)->text(), QStringLiteral("一"));
    ASSERT_EQ(focus(), s->ebox(1));
    guitest::typeText(QStringLiteral("2"));   // replaces the selected number
    // The box says 2 while the entries still belong to destination 1. Saving now would write 一
    // over 二, so F10 only looks up the typed number and shows it.
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored(1, 2, QStringLiteral("Namae")).toText(), QStringLiteral("二"));
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("二"));   // the typed destination is shown

    // Another customer typed over: its destination 2 (new) is prepared, nothing stored.
    s->ebox(0)->setText(QStringLiteral("2"));
    // The first click only prepares the pair 2/2, because the customer was changed behind the
    // shown entries. The second click, with the pair unchanged, stores it.
    s->Command(2)->click();
    guitest::flush();
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(s->ebox(3)->text(), QString());
    s->ebox(3)->setText(QStringLiteral("二の二"));
    s->Command(2)->click();
    guitest::flush();
    EXPECT_EQ(stored(2, 2, QStringLiteral("Namae")).toText(), QStringLiteral("二の二"));
    EXPECT_EQ(stored(1, 2, QStringLiteral("Namae")).toText(), QStringLiteral("二"));
}

TEST_F(NouScreen, BillingModeOfADestinationWithSlipsOrReceiptsCannotChange)
{
    seedNou(1, 1, QStringLiteral("一"), 1);
    // Each text is the tail of an INSERT statement. One slip is present at a time, so either table
    // must be enough to block the change.
    const char* slips[] = {"Dur (Dno, TorCode, NouCode, EigCode) VALUES (1, 1, 1, 1)",
                           "Dny (Dno, Eda, TorCode, NouCode, EigCode) VALUES (1, 1, 1, 1, 1)"};
    // A stored destination offers only its own billing mode, so the other one is added by hand
    // with value 2 and selected. This reaches the check made when saving, beyond what the combo
    // offers.
    auto billSeparately = [&] {
        s->cbox(2)->addItem(QStringLiteral("納入先"), 2);
        s->cbox(2)->setCurrentIndex(s->cbox(2)->count() - 1);
    };
    for (const char* slip : slips) {
        SCOPED_TRACE(slip);
        // The temporary string lives until the end of the full expression, so the pointer stays
        // valid during the call.
        exec((std::string("INSERT INTO ") + slip).c_str());
        dialogs.clear();
        s->ebox(0)->setFocus();
        guitest::flush();
        s->ebox(0)->clear();
        open(QStringLiteral("1"), QStringLiteral("1"));
        s->ebox(3)->setText(QStringLiteral("改名"));
        billSeparately();
        guitest::sendKey(F10);
        EXPECT_EQ(dialogs.alerts(), QStringList{Nou_frm::BillingFixedMessage});
        EXPECT_EQ(stored(1, 1, QStringLiteral("SeiFlag")).toLong(), 1);
        // The save is refused as a whole: the new name is not stored either, although only the
        // billing mode was at fault.
        EXPECT_EQ(stored(1, 1, QStringLiteral("Namae")).toText(), QStringLiteral("一"));
        EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("改名"));   // the entries stay
        exec("DELETE FROM Dur");
        exec("DELETE FROM Dny");
        s->Command(1)->click();
        guitest::flush();
    }
    // Other changes of a destination with slips still save.
    exec(("INSERT INTO " + std::string(slips[0])).c_str());
    dialogs.clear();
    s->ebox(0)->setFocus();
    guitest::flush();
    open(QStringLiteral("1"), QStringLiteral("1"));
    // The slip is there but the mode is unchanged, so the save passes: the check concerns a change
    // of mode, not the mere presence of slips.
    s->ebox(3)->setText(QStringLiteral("改名"));
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored(1, 1, QStringLiteral("Namae")).toText(), QStringLiteral("改名"));

    // Without slips the mode changes freely.
    exec("DELETE FROM Dur");
    s->ebox(0)->setFocus();
    guitest::flush();
    open(QStringLiteral("1"), QStringLiteral("1"));
    // Both slip tables are empty by now, Dny since the loop, so the same change from 1 to 2 that
    // was refused above is stored.
    billSeparately();
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored(1, 1, QStringLiteral("SeiFlag")).toLong(), 2);
}

}
