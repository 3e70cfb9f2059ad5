// The menu's in-place editors run from the menu's dispatch after a real start-up: the memo,
// the screen scale and the password (down to the next start accepting only the new one),
// and the two settings screens opened from the menu.
#include "MenuFixture.h"

#include "common/Global.h"
#include "shell/Opt_frm.h"
#include "shell/Password.h"
#include "shell/SysFunc_frm.h"
#include "common/dbAccess.h"

#include "entry/SaveRetry.h"

#include <QApplication>
#include <QTest>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace {

// Drives the menu's editors through SelectMenu, with FakeDialogs answering the windows, then reads
// the result back from the database. Each test starts the program first, because dbAccess::gDB is
// used for those reads.
class MenuEditors : public MenuFixture {
protected:
    // Starts the program and forgets the start-up's own dialogs.
    main_menu* startMenu(const QString& password = QString())
    {
        main_menu* m = start(password);
        // Without this, request() and alerts() could pick up a dialog of the start-up instead of
        // the one under test.
        dialogs.clear();
        return m;
    }
    void restart(const QString& password)
    {
        // The forms and database connections of the first run have to go before start() runs
        // again, so that the second run builds its own and reads what was really stored.
        ui::FormRegistry::clear();
        dbAccess::CloseAll();
        start(password);
    }
    static Value value(const QString& sql, const dao::Params& params = {})
    {
        return dbAccess::gDB.scalar(sql, params);
    }
    static Value setting(int code)
    {
        return value(QStringLiteral("SELECT contents FROM zSysFunc WHERE Code = ?"), {Value(code)});
    }
    // Runs one menu item with the answer typed into the request window.
    void runWith(main_menu* m, const QString& caption, const QString& answer)
    {
        // The log is emptied first, so that request() afterwards finds the window of this run. The
        // answer must be in place before SelectMenu, which opens the window and returns only after
        // the editor has finished.
        dialogs.clear();
        dialogs.answerRequest(answer);
        m->SelectMenu(caption);
    }
    // Gives the first request since the last clear(). When an editor asks twice, the second one
    // has to be searched for separately.
    const FakeDialogs::Call& request() const
    {
        for (const FakeDialogs::Call& c : dialogs.calls())
            if (c.kind == FakeDialogs::Kind::Request)
                return c;
        // Throwing makes the test fail here when the menu item opened no request window.
        throw std::runtime_error("no request");
    }
};

const QString Memo = QStringLiteral("摘要");
const QString Scale = QStringLiteral("画面スケール");
const QString Pass = QStringLiteral("パスワード");

TEST_F(MenuEditors, MemoKeepsTheFirst36CharactersAndAnEmptyAnswerChangesNothing)
{
    main_menu* m = startMenu();
    // Forty characters, four more than the memo keeps, so a missing cut would show in the stored
    // text.
    const QString forty = QStringLiteral("一二三四五六七八九十").repeated(4);
    runWith(m, Memo, forty);
    EXPECT_EQ(request().text, QStringLiteral("摘要を入力します。"));
    EXPECT_EQ(request().defaultAnswer, QStringLiteral(" "));   // the row the data tool made
    EXPECT_FALSE(request().masked);
    EXPECT_EQ(value(QStringLiteral("SELECT Tekiyo FROM Tek")).toText(), forty.left(36));

    // An empty answer leaves the 36 characters stored before; the default offered is the cut text,
    // not the one typed.
    runWith(m, Memo, QString());
    EXPECT_EQ(request().defaultAnswer, forty.left(36));
    EXPECT_EQ(value(QStringLiteral("SELECT Tekiyo FROM Tek")).toText(), forty.left(36));

    // With the row gone the editor has to insert instead of update, and the count shows that it
    // adds exactly one.
    dbAccess::gDB.execute(QStringLiteral("DELETE FROM Tek"));
    runWith(m, Memo, QStringLiteral("新しいメモ"));
    EXPECT_EQ(request().defaultAnswer, QString());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Tek")).toLong(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT Tekiyo FROM Tek")).toText(), QStringLiteral("新しいメモ"));
}

TEST_F(MenuEditors, ScaleIsClampedAndStoredAsItsNumericCharacters)
{
    main_menu* m = startMenu();
    const Currency scaleAtStart = Global::gScale;
    // Limits are 0.7 and 2: 0.5 is raised and 2.01 lowered. Other characters are dropped first, so
    // 倍率1.5 gives 1.5, while abc and the empty answer leave no number and end at the lower limit.
    const struct {
        const char* answer;
        const char* stored;
    } cases[] = {
        {"0.5", "0.7"}, {"3", "2"},     {"1.25", "1.25"}, {"1.2漢", "1.2"}, {"", "0.7"},
        {"abc", "0.7"}, {"0.7", "0.7"}, {"2", "2"},       {"2.01", "2"},   {"倍率1.5", "1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        runWith(m, Scale, QString::fromUtf8(c.answer));
        EXPECT_EQ(setting(1).toText(), QString::fromUtf8(c.stored));
    }
    EXPECT_EQ(Global::gScale, scaleAtStart);   // counts from the next start

    // The stored value is offered read as a number.
    dbAccess::gDB.execute(QStringLiteral("UPDATE zSysFunc SET contents = ' 1.50 ' WHERE Code = 1"));
    // The blanks and the trailing zero of ' 1.50 ' disappear from the offered default, 1.5.
    runWith(m, Scale, QStringLiteral("1"));
    EXPECT_EQ(request().text, QStringLiteral("画面スケールを入力します。(標準=1)"));
    EXPECT_EQ(request().defaultAnswer, QStringLiteral("1.5"));
}

TEST_F(MenuEditors, ScaleRowMissingOffersOneAndIsAdded)
{
    main_menu* m = startMenu();
    // Removed after the start, so only the editor meets the missing row: it offers 1 and then adds
    // the row.
    dbAccess::gDB.execute(QStringLiteral("DELETE FROM zSysFunc WHERE Code = 1"));
    runWith(m, Scale, QStringLiteral("1.1"));
    EXPECT_EQ(request().defaultAnswer, QStringLiteral("1"));
    EXPECT_EQ(setting(1).toText(), QStringLiteral("1.1"));
}

TEST_F(MenuEditors, PasswordIsConfirmedMaskedStoredAsDigestAndOnlyItOpensTheNextStart)
{
    // The digest has to be stored before startMenu, because the start-up checks the password it is
    // given against this row.
    master(QStringLiteral("UPDATE zSysFunc SET contents = ? WHERE Code = 123"),
           {Value(Password::makeDigest(QStringLiteral("old")))});
    main_menu* m = startMenu(QStringLiteral("old"));
    const QString before = setting(123).toText();
    const QString passwordAtStart = Global::gPassword;

    dialogs.answerConfirm(false);
    runWith(m, Pass, QStringLiteral("新pw"));
    EXPECT_EQ(request().text, QStringLiteral("パスワードを入力します。"));
    EXPECT_EQ(request().defaultAnswer, QString());   // whatever is stored
    EXPECT_TRUE(request().masked);
    const FakeDialogs::Call& confirm = dialogs.last();
    // Answering いいえ must end the editor, so the question is the last dialog in the log.
    ASSERT_EQ(confirm.kind, FakeDialogs::Kind::Confirm);
    // One asterisk stands for each typed character, three for 新pw, so the question does not reveal
    // the password.
    EXPECT_EQ(confirm.text, QStringLiteral("***で更新します。"));
    EXPECT_EQ(confirm.first, QStringLiteral("はい"));
    EXPECT_EQ(confirm.second, QStringLiteral("いいえ"));
    EXPECT_EQ(setting(123).toText(), before);   // いいえ keeps the old one

    dialogs.answerConfirm(true);
    runWith(m, Pass, QStringLiteral("新pw"));
    const QString now = setting(123).toText();
    EXPECT_TRUE(Password::isDigest(now));
    EXPECT_TRUE(Password::verify(now, QStringLiteral("新pw")));
    EXPECT_EQ(Global::gPassword, passwordAtStart);   // counts from the next start

    // Start-up with the new password is the real proof that the stored digest is usable.
    EXPECT_NO_THROW(restart(QStringLiteral("新pw")));
    // The steps of restart() are written out here so that the log can be emptied between closing
    // and starting; the alert list below then holds only the refusal.
    ui::FormRegistry::clear();
    dbAccess::CloseAll();
    dialogs.clear();
    EXPECT_THROW(start(QStringLiteral("old")), ProgramEnded);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("パスワードが異なります。")});
}

TEST_F(MenuEditors, EmptyPasswordIsConfirmedAndStoredAsEmptyTextAddingAMissingRow)
{
    master(QStringLiteral("DELETE FROM zSysFunc WHERE Code = 123"));
    main_menu* m = startMenu();
    dialogs.answerConfirm(true);
    runWith(m, Pass, QString());
    // No characters give no asterisks, so the sentence begins directly with its particle.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("で更新します。"));
    const Value stored = setting(123);
    // An empty password is stored as empty text and not as Null, in a row that the editor had to
    // add.
    EXPECT_FALSE(stored.isNull());
    EXPECT_EQ(stored.toText(), QString());
    EXPECT_NO_THROW(restart(QString()));
}

TEST_F(MenuEditors, TheMenuOpensBothSettingsScreens)
{
    main_menu* m = startMenu();
    m->SelectMenu(QStringLiteral("オプション"));
    EXPECT_TRUE(ui::FormRegistry::isLoaded<Opt_frm>());

    ASSERT_TRUE(guitest::showAndActivate(m));
    const QPoint background(2, 2);
    // The click has to land on the menu itself; a child widget at this point would receive it
    // instead.
    ASSERT_EQ(m->childAt(background), nullptr);
    QTest::mouseClick(m, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, background);
    guitest::flush();
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SysFunc_frm>());   // all three keys are needed
    QTest::mouseClick(m, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, background);
    guitest::flush();
    auto* s = ui::FormRegistry::find<SysFunc_frm>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isVisible());
}

// Another connection holds the write lock while each editor saves. The first attempt gives up with
// the in-use message, the lock is released when the request window opens again, and the second
// attempt succeeds with the same text.
TEST_F(MenuEditors, HeldLockGivesTheInUseMessageAndOffersTheTypedTextAgain)
{
    main_menu* m = startMenu();
    // The policy is shared by the whole process, so a copy is kept and put back at the end. The
    // short times let the attempt on the held lock give up quickly.
    const entry::SaveRetryPolicy saved = entry::saveRetryPolicy();
    entry::saveRetryPolicy().lockWaitMs = 200;
    entry::saveRetryPolicy().lockSliceMs = 20;
    entry::saveRetryPolicy().idleMs = 20;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dbAccess::gDB.path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // The other workstation lets go while the request window is open the second time.
    int requests = 0;
    dialogs.onCall = [&](const FakeDialogs::Call& c) {
        // Releasing the lock on the first request would let the first save succeed, and the
        // message would never appear.
        if (c.kind == FakeDialogs::Kind::Request && ++requests == 2)
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    };
    const struct {
        QString caption;
        QString answer;
        std::function<bool()> stored;
    } cases[] = {
        {Memo, QStringLiteral("月末締め"), [] { return value("SELECT Tekiyo FROM Tek").toText() == "月末締め"; }},
        {Scale, QStringLiteral("1.5"), [] { return setting(1).toText() == "1.5"; }},
        {Pass, QStringLiteral("himitsu"), [] { return Password::verify(setting(123).toText(), "himitsu"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        // The counter is captured by the callback and must start at zero for each editor, or the
        // lock would not be released at its second request.
        requests = 0;
        // IMMEDIATE takes the write lock at once without changing anything, so the later ROLLBACK
        // leaves the data untouched.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        runWith(m, c.caption, c.answer);
        EXPECT_EQ(dialogs.alerts(), QStringList{entry::LockedMessage});
        ASSERT_EQ(dialogs.count(FakeDialogs::Kind::Request), 2);
        EXPECT_EQ(dialogs.texts(FakeDialogs::Kind::Request).size(), 2);
        const auto& calls = dialogs.calls();
        // Searched from the end, because request() would return the first window, whose default is
        // the stored value and not the typed answer.
        const auto second = std::find_if(calls.rbegin(), calls.rend(),
                                         [](const FakeDialogs::Call& k) { return k.kind == FakeDialogs::Kind::Request; });
        EXPECT_EQ(second->defaultAnswer, c.answer);
        EXPECT_TRUE(c.stored());
    }
    // The callback refers to local variables of this test and to the connection closed next, so it
    // is removed first.
    dialogs.onCall = nullptr;
    sqlite3_close_v2(other);
    entry::saveRetryPolicy() = saved;
}

} // namespace
