// The settings table editor driven with real keys: its own code lookup, saves through
// RecField, F10 and the buttons, the delete question, and the password row that is never
// shown nor stored again as it is.
#include "shell/SysFunc_frm.h"

#include "dao/Recordset.h"
#include "common/Global.h"
#include "shell/Password.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ui::key;
using Answer = DialogService::Answer;

const QString LastHint = QStringLiteral("リターンキーで登録、↑で前に戻る。");

// Runs the settings editor against the zSysFunc table of a temporary work folder. Most tests
// follow one path: a code is entered and looked up, the contents are changed, and a save or delete
// is checked both on the screen and in the table.
class SysFuncFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept in a static so that the fonts are set up by the first test only.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        folder.open();
    }
    void TearDown() override
    {
        // Unloads a screen that a test left open, so the next test's load() cannot meet it.
        ui::FormRegistry::clear();
        guitest::flush();
    }

    // Loads the screen with the focus in the code box.
    void load()
    {
        s = ui::FormRegistry::load<SysFunc_frm>();
        ASSERT_TRUE(guitest::showAndActivate(s));
        // The focus is set explicitly because enterCode() types into whatever widget has it.
        s->codeBox->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->codeBox);
    }
    // Needs the focus in the code box. After a lookup that found a row the old code is selected
    // there, so typing replaces it and no clearing is needed between two codes.
    void enterCode(const QString& code)
    {
        guitest::typeText(code);
        guitest::sendKey(Enter);
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    static Value stored(int code)
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT contents FROM zSysFunc WHERE Code = ?"), {Value(code)});
    }
    static int rows(int code)
    {
        // Counted separately from stored(), which reads a single value and would not reveal a
        // duplicate row.
        return dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM zSysFunc WHERE Code = ?"), {Value(code)}).toLong();
    }
    static void setStored(int code, const QString& contents)
    {
        // Changes an existing row only; a code that is not in the table stays missing.
        dbAccess::gDB.execute(QStringLiteral("UPDATE zSysFunc SET contents = ? WHERE Code = ?"), {Value(contents), Value(code)});
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    // Owned by the form registry, so it must be set again by load() after the screen has been
    // unloaded.
    SysFunc_frm* s = nullptr;
};

TEST_F(SysFuncFrmTest, ExistingCodeIsShownWithTheFocusKeptThenCorrectedThroughRecField)
{
    load();
    EXPECT_EQ(s->caption(), QStringLiteral("System Function"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_TRUE(s->codeBox->text().isEmpty());   // the descriptor is gone

    // The first Enter looks the code up and stays in the box, so the user can check the row or
    // type another code over the selected one.
    enterCode(QStringLiteral("301"));
    EXPECT_EQ(s->contentsBox->text(), QStringLiteral("0"));
    // The code is shown right-aligned in eight places: five blanks and three digits.
    EXPECT_EQ(s->codeBox->text(), QStringLiteral("     301"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(focus(), s->codeBox);
    EXPECT_EQ(s->codeBox->selectedText(), s->codeBox->text());

    guitest::sendKey(Enter);   // the same code: no new lookup, on to the contents
    EXPECT_EQ(focus(), s->contentsBox);
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));   // never "修正" here
    s->contentsBox->setText(QStringLiteral("3"));
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->RecField);
    EXPECT_EQ(s->message->caption(), LastHint);
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->contentsBox);
    // The first Enter moves from the contents to RecField, the second one saves there.
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);   // saves and clears

    EXPECT_EQ(stored(301).toText(), QStringLiteral("3"));
    EXPECT_EQ(rows(301), 1);
    EXPECT_TRUE(s->codeBox->text().isEmpty());
    EXPECT_TRUE(s->contentsBox->text().isEmpty());
    EXPECT_EQ(focus(), s->codeBox);
    // The remembered code goes back to 0 with the clearing. Otherwise entering 301 again would
    // count as the same code and skip the lookup.
    EXPECT_EQ(s->lastCode, 0);

    enterCode(QStringLiteral("301"));   // cleared: the same code is looked up again
    EXPECT_EQ(s->contentsBox->text(), QStringLiteral("3"));
    EXPECT_EQ(focus(), s->codeBox);
}

TEST_F(SysFuncFrmTest, NewCodeIsKeptAndAnEmptyContentsIsStoredAsOneBlank)
{
    load();
    enterCode(QStringLiteral("2"));   // an existing row first: its text must not stay
    enterCode(QStringLiteral("777"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(s->codeBox->text(), QStringLiteral("     777"));
    EXPECT_TRUE(s->contentsBox->text().isEmpty());
    // A code without a row goes straight on to the contents, whereas a found one keeps the focus
    // in the code box.
    EXPECT_EQ(focus(), s->contentsBox);

    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), s->RecField);
    guitest::sendKey(Enter);
    // The table receives one blank where the box was empty.
    EXPECT_EQ(stored(777).toText(), QStringLiteral(" "));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
}

TEST_F(SysFuncFrmTest, F10SavesAtOnceAndASecondSaveOfANewCodeEditsTheSameRow)
{
    load();
    enterCode(QStringLiteral("888"));
    ASSERT_EQ(s->mode->caption(), QStringLiteral("新規"));
    guitest::typeText(QStringLiteral("first"));
    guitest::sendKey(F10);
    EXPECT_EQ(stored(888).toText(), QStringLiteral("first"));
    // After the save the code counts as existing, so the next F10 has to update this row instead
    // of inserting a second one.
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(s->codeBox->text(), QStringLiteral("     888"));   // the boxes keep their values
    EXPECT_EQ(s->contentsBox->text(), QStringLiteral("first"));
    EXPECT_EQ(focus(), s->contentsBox);

    s->contentsBox->setText(QStringLiteral("second"));
    guitest::sendKey(F10);
    EXPECT_EQ(rows(888), 1);
    EXPECT_EQ(stored(888).toText(), QStringLiteral("second"));

    // F10 in the code box too, and a text longer than the field is cut as leaving would.
    s->codeBox->setFocus();
    // Setting the text from here means the contents box never loses the focus, so the cut has to
    // be made by the save itself.
    guitest::flush();
    s->contentsBox->setText(QString(30, QChar(u'あ')));   // 60 bytes
    guitest::sendKey(F10);
    // The field holds 50 bytes, which is 25 characters of two bytes each.
    EXPECT_EQ(stored(888).toText(), QString(25, QChar(u'あ')));
}

TEST_F(SysFuncFrmTest, FailedSaveIsReportedKeepsTheEntriesAndLeavesNoRowBehind)
{
    // Refusing inserts makes the save of a new code fail, while lookups go on working.
    dbAccess::gDB.execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON zSysFunc BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    load();
    enterCode(QStringLiteral("4000"));
    guitest::typeText(QStringLiteral("x"));
    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), s->RecField);
    guitest::sendKey(Enter);
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts().front().startsWith(QStringLiteral("保存できませんでした。")));
    EXPECT_EQ(s->contentsBox->text(), QStringLiteral("x"));   // nothing cleared
    // Still marked as new, so the next attempt inserts again rather than updating a row that does
    // not exist.
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(rows(4000), 0);

    // With the trigger gone the same entries can be saved without typing them again.
    dbAccess::gDB.execute(QStringLiteral("DROP TRIGGER refuse"));
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->contentsBox);
    guitest::sendKey(F10);
    EXPECT_EQ(stored(4000).toText(), QStringLiteral("x"));
    // The answer is set before the key, because the question opens and is answered while F2 is
    // being handled.
    dialogs.answerSystem(Answer::Ok);
    guitest::sendKey(F2);   // the row saved, not a left-over of the failed attempt
    EXPECT_EQ(dialogs.last().text, QStringLiteral("コード : 4000\nx\nを削除してよろしいですか？"));
    EXPECT_EQ(rows(4000), 0);
}

TEST_F(SysFuncFrmTest, EmptyCodeMeansCodeZero)
{
    load();
    // The screen starts with 0 as its remembered code and an empty box reads as 0, so Enter sees
    // no change and moves on.
    guitest::sendKey(Enter);   // remembered code 0: nothing looked up
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(focus(), s->contentsBox);
    guitest::typeText(QStringLiteral("zero"));
    guitest::sendKey(F10);
    // The save works for code 0 although no lookup has run before it.
    EXPECT_EQ(stored(0).toText(), QStringLiteral("zero"));
}

TEST_F(SysFuncFrmTest, F2AsksAboutTheRowLastFoundAndTheDeletedCodeIsRememberedUntilClear)
{
    load();
    enterCode(QStringLiteral("302"));
    dialogs.answerSystem(Answer::Cancel);
    guitest::sendKey(F2);
    ASSERT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 1);
    const FakeDialogs::Call& q = dialogs.last();
    // The question shows the code and contents of the row found, here 302 with 0, so the user sees
    // what would be lost.
    EXPECT_EQ(q.text, QStringLiteral("コード : 302\n0\nを削除してよろしいですか？"));
    EXPECT_EQ(q.first, QStringLiteral("削除"));
    EXPECT_EQ(q.buttons, DialogService::Buttons::OkCancel);
    EXPECT_EQ(rows(302), 1);
    EXPECT_EQ(s->codeBox->text(), QStringLiteral("     302"));   // Cancel changes nothing

    dialogs.answerSystem(Answer::Ok);
    guitest::sendKey(F2);
    EXPECT_EQ(rows(302), 0);
    EXPECT_TRUE(s->codeBox->text().isEmpty());
    EXPECT_EQ(focus(), s->codeBox);

    // No current row after the deletion: F2 asks nothing.
    guitest::sendKey(F2);
    // Still two: the question that was cancelled and the one that was confirmed.
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 2);

    // The screen still remembers 302: Enter moves on without a lookup.
    enterCode(QStringLiteral("302"));
    EXPECT_EQ(focus(), s->contentsBox);
    // The row is gone, but without a lookup the screen does not notice, so the caption does not
    // change to new.
    EXPECT_NE(s->mode->caption(), QStringLiteral("新規"));

    // F1 forgets the remembered code, so entering 302 now causes a real lookup, which finds no
    // row.
    guitest::sendKey(F1);
    EXPECT_EQ(focus(), s->codeBox);
    enterCode(QStringLiteral("302"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
}

TEST_F(SysFuncFrmTest, PasswordRowIsNeverShownNorStoredAgainUnchanged)
{
    const QString digest = Password::makeDigest(QStringLiteral("old"));
    // Both forms a stored password can have here are tried: a digest and plain text. The screen
    // must hide either one and leave it unchanged until something is typed.
    for (const QString& before : {digest, QStringLiteral("legacy")}) {
        SCOPED_TRACE(before.toStdString());
        // Stored before load() so that the lookup in this pass reads the new value.
        setStored(123, before);
        load();
        enterCode(QStringLiteral("123"));
        EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
        EXPECT_TRUE(s->contentsBox->text().isEmpty());

        dialogs.answerSystem(Answer::Cancel);
        guitest::sendKey(F2);
        // The line for the contents is empty, so the stored password does not appear in the
        // question either.
        EXPECT_EQ(dialogs.last().text, QStringLiteral("コード : 123\n\nを削除してよろしいですか？"));

        // The code is unchanged, so this Enter moves on to the contents instead of looking it up
        // again.
        guitest::sendKey(Enter);
        ASSERT_EQ(focus(), s->contentsBox);
        guitest::sendKey(F10);   // empty box: the stored password stays as it is
        EXPECT_EQ(stored(123).toText(), before);
        // Saving through RecField is checked as well as F10. It also clears the screen, which is
        // why the code is entered again below.
        guitest::sendKey(Enter);
        ASSERT_EQ(focus(), s->RecField);
        guitest::sendKey(Enter);
        EXPECT_EQ(stored(123).toText(), before);

        enterCode(QStringLiteral("123"));
        guitest::sendKey(Enter);
        guitest::typeText(QStringLiteral("new pw"));
        guitest::sendKey(F10);
        const QString now = stored(123).toText();
        // The typed text is stored as a digest that accepts the new password and refuses the old
        // one, in the same single row.
        EXPECT_TRUE(Password::isDigest(now));
        EXPECT_TRUE(Password::verify(now, QStringLiteral("new pw")));
        EXPECT_FALSE(Password::verify(now, QStringLiteral("old")));
        EXPECT_EQ(rows(123), 1);
        // The next pass calls load() again, so this screen has to be gone with its remembered
        // code.
        ui::FormRegistry::clear();
    }
}

TEST_F(SysFuncFrmTest, PasswordRowTypedForANewRowIsStoredAsItsDigest)
{
    // Without the row the save takes the insert path, which has to make the digest just as the
    // update does.
    dbAccess::gDB.execute(QStringLiteral("DELETE FROM zSysFunc WHERE Code = 123"));
    load();
    enterCode(QStringLiteral("123"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    guitest::typeText(QStringLiteral("abc"));
    guitest::sendKey(Enter);
    // This Enter is pressed on RecField and does the saving; the one before only moves there.
    guitest::sendKey(Enter);
    EXPECT_TRUE(Password::verify(stored(123).toText(), QStringLiteral("abc")));
    EXPECT_NE(stored(123).toText(), QStringLiteral("abc"));
}

TEST_F(SysFuncFrmTest, EscAndTheCloseButtonUnloadTheOtherButtonsSendTheirWords)
{
    load();
    enterCode(QStringLiteral("999"));
    guitest::typeText(QStringLiteral("b"));
    // Each button is expected to do the same as its key, so the results are checked in the same
    // way as for F10, F1, F2 and Esc.
    QTest::mouseClick(s->Command(2), Qt::LeftButton);   // save
    guitest::flush();
    EXPECT_EQ(stored(999).toText(), QStringLiteral("b"));
    QTest::mouseClick(s->Command(1), Qt::LeftButton);   // clear
    guitest::flush();
    EXPECT_TRUE(s->codeBox->text().isEmpty());
    EXPECT_EQ(s->lastCode, 0);
    // Clearing left no current row, so the code is looked up again to give the delete button one
    // to ask about.
    enterCode(QStringLiteral("999"));
    dialogs.answerSystem(Answer::Ok);
    QTest::mouseClick(s->Command(3), Qt::LeftButton);   // delete
    guitest::flush();
    EXPECT_EQ(rows(999), 0);
    QTest::mouseClick(s->Command(0), Qt::LeftButton);
    guitest::flush();
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SysFunc_frm>());

    // The close button has unloaded the first screen, so a new one is loaded to try Esc on.
    load();
    guitest::sendKey(Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SysFunc_frm>());
}

} // namespace
