// The options screen driven with real keys: what it shows, how it saves (RecField, F10, the
// buttons), and the keys that do nothing on a screen without a mode caption or a delete.
#include "shell/Opt_frm.h"

#include "common/Global.h"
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

// Runs the options screen against the UserOP table of a temporary work folder. Keys go to
// whichever widget has the focus, so load() settles the focus before a test types anything.
class OptFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static initialiser runs setupFonts() once per process, however many tests use the
        // fixture.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // The scale is global and may have been changed by another test, so it is reset before a
        // screen is built.
        Global::gScale = Currency(1);
        folder.open();
    }
    void TearDown() override
    {
        // The screen is unloaded while the work folder still exists, since the fixture's members
        // are destroyed only after TearDown. The flush lets pending events run out before that.
        ui::FormRegistry::clear();
        guitest::flush();
    }

    void load()
    {
        s = ui::FormRegistry::load<Opt_frm>();
        ASSERT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->ebox(0));
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    static Value stored(int code)
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT contents FROM UserOP WHERE Code = ?"), {Value(code)});
    }
    static void setStored(int code, const QString& contents)
    {
        // Only updates, so the row for the code has to exist already; otherwise nothing is stored.
        dbAccess::gDB.execute(QStringLiteral("UPDATE UserOP SET contents = ? WHERE Code = ?"), {Value(contents), Value(code)});
    }
    static int rowCount()
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM UserOP")).toLong();
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    // Belongs to the form registry. The pointer is stale once the screen has been closed or the
    // registry cleared, so tests then ask isLoaded instead of using it.
    Opt_frm* s = nullptr;
};

TEST_F(OptFrmTest, OpensWithTheStoredOptionsAndSavesTrimmedThroughRecFieldThenCloses)
{
    setStored(5, QStringLiteral("/mnt/backup"));
    setStored(15, QStringLiteral("0"));
    load();
    EXPECT_EQ(s->caption(), QStringLiteral("オプション"));
    EXPECT_EQ(s->mode, nullptr);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("/mnt/backup"));
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("0"));
    EXPECT_EQ(s->message->caption(), QStringLiteral("↑で戻ります｡リターンキーで次の項目に移動｡"));

    // The blanks around the path stay in the box and are removed by the save.
    s->ebox(0)->setText(QStringLiteral("  /srv/bk  "));
    guitest::sendKey(Tab);
    ASSERT_EQ(focus(), s->ebox(1));
    // Emptied first, because the box takes a single character and the stored 0 would already fill
    // it.
    s->ebox(1)->clear();
    guitest::typeText(QStringLiteral("17"));   // one character wide
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("1"));
    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), s->RecField);
    EXPECT_EQ(s->message->caption(), QStringLiteral("リターンキーで登録、↑で前に戻る。"));
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->ebox(1));
    // Down leads forward to RecField again, where Enter saves and closes the screen.
    guitest::sendKey(Down);
    guitest::sendKey(Enter);

    EXPECT_EQ(stored(5).toText(), QStringLiteral("/srv/bk"));
    EXPECT_EQ(stored(15).toText(), QStringLiteral("1"));
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Opt_frm>());
}

TEST_F(OptFrmTest, MissingRowsShowEmptyAndAreAddedByTheSave)
{
    // Both rows are removed before load(), so the screen opens with nothing to show and its save
    // has to insert.
    dbAccess::gDB.execute(QStringLiteral("DELETE FROM UserOP WHERE Code IN (5, 15)"));
    load();
    EXPECT_TRUE(s->ebox(0)->text().isEmpty());
    EXPECT_TRUE(s->ebox(1)->text().isEmpty());
    guitest::typeText(QStringLiteral("/b"));
    guitest::sendKey(F10);
    EXPECT_EQ(stored(5).toText(), QStringLiteral("/b"));
    // The box left empty is stored as one blank, not as empty text.
    EXPECT_EQ(stored(15).toText(), QStringLiteral(" "));
    guitest::sendKey(F10);   // a second save edits the rows it added
    // The two rows added plus two that were there already; a second save that inserted again would
    // give more.
    EXPECT_EQ(rowCount(), 4);
}

TEST_F(OptFrmTest, FolderSavedEmptyIsOneBlankAndStaysOneBlank)
{
    load();
    s->ebox(0)->clear();
    guitest::sendKey(F10);
    EXPECT_EQ(stored(5).toText(), QStringLiteral(" "));
    ui::FormRegistry::clear();

    // Loading anew reads the blank back from the table. It is shown as it is, and the save, which
    // trims, turns the empty result into one blank again.
    load();
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral(" "));
    guitest::sendKey(F10);
    EXPECT_EQ(stored(5).toText(), QStringLiteral(" "));
}

TEST_F(OptFrmTest, F10SavesAndStaysF2DoesNothing)
{
    setStored(5, QStringLiteral("/old"));
    load();
    s->ebox(0)->setText(QString(20, QChar(u'あ')));   // 40 bytes into 30
    guitest::sendKey(F10);
    EXPECT_TRUE(ui::FormRegistry::isLoaded<Opt_frm>());
    EXPECT_EQ(focus(), s->ebox(0));
    // Each あ counts as two bytes, so 30 bytes hold 15 of the 20 typed.
    EXPECT_EQ(stored(5).toText(), QString(15, QChar(u'あ')));

    s->ebox(0)->setText(QStringLiteral("/typed"));
    // The typed text is unsaved at this point, so the checks show that F2 neither saves nor clears
    // it, and asks nothing.
    guitest::sendKey(F2);
    EXPECT_TRUE(ui::FormRegistry::isLoaded<Opt_frm>());
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("/typed"));
    EXPECT_EQ(stored(5).toText(), QString(15, QChar(u'あ')));
    EXPECT_TRUE(dialogs.calls().empty());
}

TEST_F(OptFrmTest, F1EmptiesTheBoxesAndEscClosesWithoutSaving)
{
    setStored(5, QStringLiteral("/keep"));
    setStored(15, QStringLiteral("1"));
    load();
    // F1 empties the boxes only; the stored values are compared after Esc to show that neither key
    // wrote the emptied boxes back.
    guitest::sendKey(F1);
    EXPECT_TRUE(s->ebox(0)->text().isEmpty());
    EXPECT_TRUE(s->ebox(1)->text().isEmpty());
    EXPECT_EQ(focus(), s->ebox(0));
    guitest::sendKey(Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Opt_frm>());
    EXPECT_EQ(stored(5).toText(), QStringLiteral("/keep"));
    EXPECT_EQ(stored(15).toText(), QStringLiteral("1"));
}

TEST_F(OptFrmTest, FailedSaveIsReportedAndTheScreenStaysOpen)
{
    setStored(5, QStringLiteral("/before"));
    // The trigger refuses code 15 only, so an update of code 5 would succeed alone. That makes it
    // visible whether the two are saved as one unit.
    dbAccess::gDB.execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON UserOP WHEN NEW.Code = 15 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    load();
    s->ebox(0)->setText(QStringLiteral("/after"));
    // Focus is moved straight to RecField, so that one Enter starts the save without passing
    // through the boxes.
    s->RecField->setFocus();
    guitest::flush();
    guitest::sendKey(Enter);
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts().front().startsWith(QStringLiteral("保存できませんでした。")));
    EXPECT_TRUE(ui::FormRegistry::isLoaded<Opt_frm>());
    // The typed path is still in the box, so the user can try again without entering it a second
    // time.
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("/after"));
    EXPECT_EQ(stored(5).toText(), QStringLiteral("/before"));   // both rows or neither
}

TEST_F(OptFrmTest, ButtonsSaveAndClose)
{
    load();
    s->ebox(0)->setText(QStringLiteral("/clicked"));
    // Command(2) saves like F10 and leaves the screen open; Command(0) closes it.
    QTest::mouseClick(s->Command(2), Qt::LeftButton);
    guitest::flush();
    EXPECT_EQ(stored(5).toText(), QStringLiteral("/clicked"));
    EXPECT_TRUE(ui::FormRegistry::isLoaded<Opt_frm>());
    QTest::mouseClick(s->Command(0), Qt::LeftButton);
    guitest::flush();
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Opt_frm>());
}

} // namespace
