// The small code masters (ms_frm) and the staff screen (Tan_frm) driven with real keys: the
// next code, a found code shown and corrected, a new code saved, a code stored meanwhile by
// another workstation, a lock held by one, F2, F6 into the lookup window, the abbreviation
// taken from the name, and the codes that do not fit.
#include "entry/SaveRetry.h"
#include "entry/Tan_frm.h"
#include "entry/ms_frm.h"

#include "dao/Database.h"
#include "entry/Help_frm.h"
#include "common/Global.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

// Lets failed checks show the text in quotes. It stands outside the unnamed namespace because
// googletest finds PrintTo by the argument's type, and QString is in the global namespace.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

// What differs between the two screens, so that one set of tests can run on both through the
// CodeMaster base.
struct ScreenKind {
    const char* name;
    const char* mode;         // gMode when the menu loads it
    const char* table;
    const char* title;
    const char* renumbered;   // the message before the code used
    const char* deleteTail;   // the delete question after the name
    CodeMaster* (*load)();
};

// The two delete questions differ by one character (も), and each screen must keep its own wording.
// The staff row has an empty mode, as its table doesn't come from gMode.
const ScreenKind kScreens[] = {
    {"ms_frm", "Tbn", "Tbn", "得意先分類マスター", "マスターは、No.", "を削除してよろしいですか？",
     [] { return static_cast<CodeMaster*>(ui::FormRegistry::load<ms_frm>()); }},
    {"Tan_frm", "", "Tan", "担当者", "担当者は、No.", "を削除してもよろしいですか？",
     [] { return static_cast<CodeMaster*>(ui::FormRegistry::load<Tan_frm>()); }},
};

// Stands in the namespace of ScreenKind so that googletest finds it; otherwise a failure would
// show the raw bytes of the struct.
void PrintTo(const ScreenKind& k, std::ostream* os)
{
    *os << k.name;
}

QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

QWidget* focus()
{
    return QApplication::focusWidget();
}

// Not derived from a googletest class, so that the parameterised and the plain fixtures can both
// inherit it beside their own test base. Each of them must call setUpFolder() and tearDownAll()
// itself.
class ScreenFixture {
protected:
    void setUpFolder()
    {
        // The static initialiser runs once in the process, however many tests call this.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // saveRetryPolicy() gives a reference to shared state; the copy lets tearDownAll() undo
        // what a test changed.
        policy = entry::saveRetryPolicy();
        Global::gScale = Currency(1);
        folder.open();
    }
    void tearDownAll()
    {
        ui::FormRegistry::clear();
        guitest::flush();
        if (other.isOpen()) {
            // A test may end while its transaction is still open, so that is rolled back before
            // the connection closes.
            if (other.transactionLevel() > 0)
                other.rollback();
            other.close();
        }
        entry::saveRetryPolicy() = policy;
    }
    // Shows the screen with the focus in the code box.
    void show(CodeMaster* screen)
    {
        // A failed ASSERT leaves just this function, not the test that called it, so s is set
        // first and stays usable for the caller.
        s = screen;
        ASSERT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->ebox(0));
    }
    void seed(const QString& table, int code, const QString& name, const QString& ryaku = QString())
    {
        // The table name is joined into the text because an SQL parameter can't stand for a name.
        // An empty abbreviation is stored as null.
        dbAccess::gDB.execute(QStringLiteral("INSERT INTO ") + table
                                  + QStringLiteral(" (Code, kana, Namae, Ryaku) VALUES (?, 'ｶﾅ', ?, ?)"),
                              {Value(code), Value(name), ryaku.isEmpty() ? Value::null() : Value(ryaku)});
    }
    // The tests read a null result as "no such row". A null in an existing row would look the
    // same, so ask for a field that the row is sure to have.
    static Value stored(const QString& table, int code, const QString& field)
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM ") + table
                                        + QStringLiteral(" WHERE Code = ?"),
                                    {Value(code)});
    }
    static int count(const QString& table)
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLong();
    }
    // Another workstation on the same main database.
    dao::Database& otherStation()
    {
        // Opened on first use as a second connection, so that its writes and locks meet the
        // screen's from outside. Tests may use other directly once this has been called.
        if (!other.isOpen())
            other = dao::Workspace::defaultWorkspace().openDatabase(folder.masterPath());
        return other;
    }
    // The keys go to whichever widget has the focus, so selected text is replaced and unselected
    // text is added to.
    static void enter(const QString& text)
    {
        guitest::typeText(text);
        guitest::sendKey(Enter);
    }
    bool isEmptyScreen() const
    {
        for (int i : s->ebox.indices())
            if (!s->ebox(i)->text().isEmpty())
                return false;
        return true;
    }

    entry::SaveRetryPolicy policy;
    TempWorkFolder folder;
    FakeDialogs dialogs;
    dao::Database other;
    CodeMaster* s = nullptr;
};

// --- both screens ------------------------------------------------------------------------------

class CodeMasters : public ScreenFixture, public ::testing::TestWithParam<ScreenKind> {
protected:
    void SetUp() override
    {
        setUpFolder();
        table = u8(GetParam().table);
        // Codes 1 to 3 exist before the screen loads, which is why the tests below expect 4 as the
        // next code.
        for (int code = 1; code <= 3; ++code)
            seed(table, code, QStringLiteral("名前%1").arg(code), QStringLiteral("略%1").arg(code));
        // Must come before the load: ms_frm chooses its table from gMode while it is being loaded.
        Global::gMode = u8(GetParam().mode);
        show(GetParam().load());
    }
    void TearDown() override { tearDownAll(); }

    // Enter through the boxes after the abbreviation (the staff level) up to RecField.
    void toRecField()
    {
        // The staff screen has one box more, so the number of keys isn't fixed. Stopping at the
        // code box as well keeps the loop from running on if the focus goes back to the start.
        while (focus() != s->RecField && focus() != s->ebox(0))
            guitest::sendKey(Enter);
    }
    QString renumbered(int code) const
    {
        return u8(GetParam().renumbered) + QString::number(code) + QStringLiteral("で登録しました。");
    }

    QString table;
};

TEST_P(CodeMasters, EmptyCodeGetsTheNextCodeAndTheNewRowIsSavedFromRecField)
{
    EXPECT_EQ(s->Title->caption(), u8(GetParam().title));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    guitest::sendKey(Enter);
    // The proposed code is right-aligned to five characters: four blanks and the digit.
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("    4"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    ASSERT_EQ(focus(), s->ebox(1));

    guitest::typeText(QStringLiteral("たなか"));   // as the input method delivers it
    // Leaving the box converts the reading to half-width katakana; Tab does this as well as Enter.
    guitest::sendKey(Tab);
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("ﾀﾅｶ"));
    ASSERT_EQ(focus(), s->ebox(2));
    enter(QStringLiteral("あいうえおかきくけこ"));   // 20 bytes: the abbreviation takes 10
    // A full-width character counts as two bytes, so ten bytes hold the first five of the ten
    // typed.
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("あいうえお"));
    toRecField();
    ASSERT_EQ(focus(), s->RecField);
    guitest::sendKey(Up);
    EXPECT_NE(focus(), s->RecField);   // back to the last item
    toRecField();
    guitest::sendKey(Enter);

    // A plain save asks and reports nothing; a dialog here would mean a refusal or a changed code.
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_TRUE(isEmptyScreen());
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(stored(table, 4, "kana").toText(), QStringLiteral("ﾀﾅｶ"));
    EXPECT_EQ(stored(table, 4, "Namae").toText(), QStringLiteral("あいうえおかきくけこ"));
    EXPECT_EQ(stored(table, 4, "Ryaku").toText(), QStringLiteral("あいうえお"));

    // The next proposal counts the new row.
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("    5"));
}

TEST_P(CodeMasters, AReadingTypedAsHiraganaIsCountedInHalfWidthAndStoredWhole)
{
    // Nine half-width characters in a ten-byte box, left with Enter or saved from inside it.
    for (int key : {Enter, F10}) {
        guitest::sendKey(Enter);   // the next code, new
        ASSERT_EQ(focus(), s->ebox(1));
        // Read from the screen because each pass saves a row: the first pass gets 4, the second 5.
        const int code = Utility::toInt(s->ebox(0)->text());
        // Set directly so that the row has a name even when F10 is pressed while the focus is
        // still in the reading.
        s->ebox(2)->setText(QStringLiteral("青山商店"));
        // As typed this is 18 bytes, as half-width katakana 9. A limit applied before the
        // conversion would cut the reading to five characters.
        guitest::typeText(QStringLiteral("あおやましょうてん"));
        // In the F10 pass the box isn't left first, so the save itself has to convert the reading;
        // that pass is checked by the stored value alone.
        if (key == Enter) {
            guitest::sendKey(Enter);
            EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("ｱｵﾔﾏｼｮｳﾃﾝ"));
        }
        guitest::sendKey(F10);
        EXPECT_TRUE(dialogs.alerts().isEmpty()) << key;
        EXPECT_EQ(stored(table, code, "kana").toText(), QStringLiteral("ｱｵﾔﾏｼｮｳﾃﾝ")) << key;
    }
}

TEST_P(CodeMasters, FoundCodeIsShownThenCorrectedAndAnEmptyReadingIsStoredAsABlank)
{
    // A found code takes two Enters: the first shows the row and stays on the code, the second
    // goes on to the reading and turns the mode to correction.
    enter(QStringLiteral("2"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("名前2"));
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("略2"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(focus(), s->ebox(0));   // the row can be read first
    EXPECT_EQ(s->ebox(0)->selectedText(), s->ebox(0)->text());

    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), s->ebox(1));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("修正"));
    guitest::sendKey(Delete);   // the reading was selected on entry
    guitest::sendKey(Enter);
    enter(QStringLiteral("新しい名前"));
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("略2"));   // an abbreviation typed stays
    guitest::sendKey(F10);

    EXPECT_TRUE(isEmptyScreen());
    // Still three rows: the correction changed row 2 and added none.
    EXPECT_EQ(count(table), 3);
    EXPECT_EQ(stored(table, 2, "Namae").toText(), QStringLiteral("新しい名前"));
    // The emptied reading is stored as one blank, neither null nor an empty text, and comes back
    // as that blank when the row is shown again.
    EXPECT_EQ(stored(table, 2, "kana").toText(), QStringLiteral(" "));
    EXPECT_EQ(stored(table, 2, "Ryaku").toText(), QStringLiteral("略2"));

    enter(QStringLiteral("2"));
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral(" "));
}

TEST_P(CodeMasters, CodeStoredElsewhereMeanwhileIsSavedUnderTheNextFreeCode)
{
    guitest::sendKey(Enter);   // 4, new
    ASSERT_EQ(s->mode->caption(), QStringLiteral("新規"));
    // Written after 4 was proposed but before the save, so the proposal is out of date by the time
    // F10 is pressed.
    otherStation().execute(QStringLiteral("INSERT INTO ") + table
                               + QStringLiteral(" (Code, Namae) VALUES (4, '他端末')"));
    guitest::sendKey(Enter);
    enter(QStringLiteral("こちら"));
    guitest::sendKey(F10);

    // The save moves on to 5 and tells the user, as the code differs from the one on the screen.
    // The other station's row 4 must stay untouched.
    EXPECT_EQ(dialogs.alerts(), QStringList{renumbered(5)});
    EXPECT_EQ(stored(table, 5, "Namae").toText(), QStringLiteral("こちら"));
    EXPECT_EQ(stored(table, 4, "Namae").toText(), QStringLiteral("他端末"));
    // Three seeded rows, one from the other station and one from this screen.
    EXPECT_EQ(count(table), 5);
    EXPECT_TRUE(isEmptyScreen());
}

TEST_P(CodeMasters, LockHeldElsewhereIsWaitedOutThenReportedWithTheEntriesKept)
{
    // Changes the shared policy for this test. The elapsed time below is checked against its first
    // value, 500 milliseconds.
    entry::saveRetryPolicy() = {500, 50, 20, 100};
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    enter(QStringLiteral("待つ"));
    // The transaction stays open over the first F10. It writes to row 1, not to the row being
    // saved, and still holds the save up.
    otherStation().beginTrans();
    other.execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Namae = 'x' WHERE Code = 1"));

    QElapsedTimer timer;
    timer.start();
    guitest::sendKey(F10);
    EXPECT_GE(timer.elapsed(), 500);
    EXPECT_EQ(dialogs.alerts(), QStringList{entry::LockedMessage});
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("    4"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("待つ"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    // The lock has to go before the second F10, or that save would wait and fail like the first.
    other.rollback();
    EXPECT_TRUE(stored(table, 4, "Namae").isNull());

    // Once the other station is done, the same entries save.
    dialogs.clear();
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(stored(table, 4, "Namae").toText(), QStringLiteral("待つ"));
    EXPECT_TRUE(isEmptyScreen());
}

TEST_P(CodeMasters, F2AsksWithTheScreensOwnQuestionAndDeletesOnlyOnYes)
{
    guitest::sendKey(F2);   // a cleared screen shows no row: no question
    EXPECT_TRUE(dialogs.calls().empty());

    enter(QStringLiteral("2"));
    // The answer is set before the key, because the question is put and answered while F2 is being
    // handled.
    dialogs.answerConfirm(false);
    guitest::sendKey(F2);
    ASSERT_EQ(dialogs.count(Kind::Confirm), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("名前2") + u8(GetParam().deleteTail));
    EXPECT_EQ(dialogs.last().first, QStringLiteral("削除"));
    EXPECT_EQ(dialogs.last().second, QStringLiteral("いいえ"));
    EXPECT_EQ(stored(table, 2, "Namae").toText(), QStringLiteral("名前2"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("名前2"));

    dialogs.answerConfirm(true);
    guitest::sendKey(F2);
    EXPECT_TRUE(stored(table, 2, "Namae").isNull());
    // Three seeded rows less the one deleted; the refused question before it removed nothing.
    EXPECT_EQ(count(table), 2);
    EXPECT_TRUE(isEmptyScreen());
    EXPECT_EQ(focus(), s->ebox(0));

    // After a save there is nothing to delete either.
    dialogs.clear();
    enter(QStringLiteral("3"));
    guitest::sendKey(F10);
    guitest::sendKey(F2);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(count(table), 2);
}

TEST_P(CodeMasters, F6PicksACodeInTheLookupWindowAndEscLeavesTheBoxAlone)
{
    QString lookupKind;
    // Registered before F6, because the keys must be sent while the lookup window is open.
    guitest::whenModal([&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w))
            lookupKind = help->pState;
        guitest::sendKey(Down);    // the second row: code 2
        guitest::sendKey(Enter);
    });
    guitest::sendKey(F6);
    // The screen has to be active again before the focus can be checked.
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(lookupKind, table);
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("名前2"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(focus(), s->ebox(0));

    // F1 clears row 2 from the screen. The name must then stay empty after Esc, as nothing was
    // picked and the typed 3 was not looked up.
    guitest::sendKey(F1);
    guitest::typeText(QStringLiteral("3"));
    guitest::whenModal([](QWidget*) { guitest::sendKey(Escape); });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("3"));
    EXPECT_TRUE(s->ebox(2)->text().isEmpty());
    EXPECT_EQ(focus(), s->ebox(0));
}

// Names each run after its screen, so that a failure shows which of the two is concerned.
INSTANTIATE_TEST_SUITE_P(Both, CodeMasters, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the small code masters ----------------------------------------------------------------------

class SmallMasters : public ScreenFixture, public ::testing::Test {
protected:
    void SetUp() override { setUpFolder(); }
    void TearDown() override { tearDownAll(); }
    // Returns the concrete type, as tableCode() is needed by the tests. No rows are seeded here;
    // each test adds its own.
    ms_frm* load(const char* mode)
    {
        Global::gMode = u8(mode);
        return ui::FormRegistry::load<ms_frm>();
    }
};

TEST_F(SmallMasters, TheModeCodeChoosesTheTableAndItsTexts)
{
    struct Texts {
        const char *mode, *title, *name, *abbreviation;
    };
    const Texts all[] = {
        {"Hbn", "商品分類マスター", "分類名", "分類略称"},
        {"Sbn", "仕入先分類マスター", "分類名", "分類略称"},
        {"Tbn", "得意先分類マスター", "分類名", "分類略称"},
        {"Cku", "地区マスター", "地区名称", "地区略称"},
        {"Chi", "地位マスター", "地位名", "地位略称"},
    };
    for (const Texts& t : all) {
        SCOPED_TRACE(t.mode);
        ms_frm* m = load(t.mode);
        EXPECT_EQ(m->tableCode(), u8(t.mode));
        EXPECT_EQ(m->Title->caption(), u8(t.title));
        const QStringList captions{QStringLiteral("コード"), QStringLiteral("ふりがな"), u8(t.name),
                                   u8(t.abbreviation)};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m->Lintel(i)->caption(), captions[i]);
        EXPECT_EQ(m->Lintel(27)->caption(), QStringLiteral("確認"));
        // An open master keeps the table it was loaded for, so it must be unloaded before the next
        // mode is tried.
        ui::FormRegistry::clear();
    }

    // Areas: an empty table starts at 1, and the row goes into Cku only.
    seed(QStringLiteral("Tbn"), 1, QStringLiteral("得意先分類"));
    show(load("Cku"));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("    1"));
    guitest::sendKey(Enter);
    enter(QStringLiteral("北"));
    guitest::sendKey(F10);
    EXPECT_EQ(stored(QStringLiteral("Cku"), 1, "Namae").toText(), QStringLiteral("北"));
    EXPECT_EQ(stored(QStringLiteral("Tbn"), 1, "Namae").toText(), QStringLiteral("得意先分類"));
    EXPECT_EQ(count(QStringLiteral("Tbn")), 1);
    ui::FormRegistry::clear();

    // Only the five tables: any other mode code opens nothing.
    for (const char* mode : {"Tor", "Tan", "tbn", "Tbn; DROP TABLE Tbn", ""}) {
        SCOPED_TRACE(mode);
        EXPECT_THROW(load(mode), std::invalid_argument);
        // A load that throws must leave no form registered.
        EXPECT_FALSE(ui::FormRegistry::isLoaded<ms_frm>());
    }
}

TEST_F(SmallMasters, CodesAbove32000AreRefusedOnLeavingTheBoxAndOnSaving)
{
    show(load("Hbn"));
    const QString tooLarge =
        QStringLiteral("コードに不適切な数値です。") + QLatin1Char('\r') + QStringLiteral("32000以下にしてください。");
    EXPECT_EQ(ms_frm::CodeTooLarge, tooLarge);

    enter(QStringLiteral("32001"));
    EXPECT_EQ(dialogs.alerts(), QStringList{tooLarge});
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_EQ(s->ebox(0)->selectedText(), s->ebox(0)->text());

    dialogs.clear();
    enter(QStringLiteral("32000"));   // replaces the selected text; accepted
    EXPECT_TRUE(dialogs.calls().empty());
    // 32000 is the highest code accepted. As no such row exists, one Enter goes straight on to the
    // reading.
    EXPECT_EQ(focus(), s->ebox(1));
    guitest::sendKey(Enter);
    enter(QStringLiteral("上限"));
    guitest::sendKey(F10);
    EXPECT_EQ(stored(QStringLiteral("Hbn"), 32000, "Namae").toText(), QStringLiteral("上限"));

    // F10 without leaving the code box: refused at the save, the entries stay.
    guitest::typeText(QStringLiteral("32001"));
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{tooLarge});
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("32001"));
    EXPECT_EQ(count(QStringLiteral("Hbn")), 1);
}

TEST_F(SmallMasters, TheListButtonOpensTheLookupToo)
{
    seed(QStringLiteral("Chi"), 7, QStringLiteral("部長"));
    show(load("Chi"));
    // Enter takes the first row, which is the single one seeded.
    guitest::whenModal([](QWidget*) { guitest::sendKey(Enter); });
    static_cast<ms_frm*>(s)->Command(4)->click();
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("部長"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
}

// --- staff -----------------------------------------------------------------------------------------

class Staff : public ScreenFixture, public ::testing::Test {
protected:
    void SetUp() override
    {
        setUpFolder();
        show(ui::FormRegistry::load<Tan_frm>());
    }
    void TearDown() override { tearDownAll(); }
    // The fifth box, which the tests here use for the staff level.
    QLineEdit* level() const { return s->ebox(4); }
};

TEST_F(Staff, LevelIsStoredAndALevelOfZeroShowsEmpty)
{
    const QStringList captions{QStringLiteral("コード"), QStringLiteral("フリガナ"),
                               QStringLiteral("担当者名"), QStringLiteral("担当者略名"),
                               QStringLiteral("レベル")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s->Lintel(i)->caption(), captions[i]);

    guitest::sendKey(Enter);   // an empty table starts at 1
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("    1"));
    guitest::sendKey(Enter);
    enter(QStringLiteral("山田"));
    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), level());
    enter(QStringLiteral("12"));
    ASSERT_EQ(focus(), s->RecField);
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), level());
    // The first Enter goes from the level back to RecField, the second saves.
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    EXPECT_EQ(stored(QStringLiteral("Tan"), 1, "TanLevel").toLong(), 12);
    EXPECT_EQ(stored(QStringLiteral("Tan"), 1, "Ryaku").toText(), QStringLiteral("山田"));

    enter(QStringLiteral("1"));
    EXPECT_EQ(level()->text(), QStringLiteral("12"));
    // Four Enters after the row is shown: from the code to the reading, the name, the abbreviation
    // and then the level.
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), level());
    enter(QStringLiteral("0"));
    guitest::sendKey(Enter);
    EXPECT_EQ(stored(QStringLiteral("Tan"), 1, "TanLevel").toLong(), 0);
    // Checked apart from the number, because a null could also read as 0. Zero is stored as a
    // value and just shown as empty.
    EXPECT_FALSE(stored(QStringLiteral("Tan"), 1, "TanLevel").isNull());
    enter(QStringLiteral("1"));
    EXPECT_EQ(level()->text(), QString());
}

TEST_F(Staff, CodeOrLevelBeyondSixteenBitsIsRefusedAndNothingIsStored)
{
    // Above 32767, the highest signed 16-bit number. Unlike the small masters, this screen lets
    // the code box be left and refuses at the save.
    enter(QStringLiteral("40000"));
    ASSERT_EQ(s->mode->caption(), QStringLiteral("新規"));
    guitest::sendKey(Enter);
    enter(QStringLiteral("大きい"));
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{CodeMaster::RefusedCode});
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("大きい"));

    dialogs.clear();
    // A code that fits, so that the level alone is the reason for the second refusal.
    s->ebox(0)->setText(QStringLiteral("5"));
    level()->setText(QStringLiteral("99999"));   // wider than typing allows
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{Tan_frm::RefusedLevel});
    // Neither of the two refused saves left a row behind.
    EXPECT_EQ(count(QStringLiteral("Tan")), 0);

    // The list button has no click action here.
    dialogs.clear();
    static_cast<Tan_frm*>(s)->Command(4)->click();
    guitest::flush();
    EXPECT_TRUE(dialogs.calls().empty());
    // The entries of the refused save are still there after the click, so the button changed
    // nothing.
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("大きい"));
}

}
