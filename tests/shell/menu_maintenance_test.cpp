// The menu's way into the backup, the target-year change and the repair, and the automatic
// backup at quit, on the real screens.
#include "MenuFixture.h"

#include "runtime/Clock.h"
#include "shell/Backup_frm.h"
#include "common/Global.h"
#include "shell/Nendo_frm.h"
#include "common/dbAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using Kind = FakeDialogs::Kind;

// 5 January 2025 is a Sunday. Every test in this fixture runs with the clock pinned to it, so
// nothing that depends on today's date changes with the day the tests are run.
const QDate kSunday(2025, 1, 5);

class MenuMaintenance : public MenuFixture {
protected:
    // Clears the recorded dialogs last, so the exact lists compared in the tests hold only what
    // the action under test brought up. It uses EXPECT because the fatal ASSERT macros cannot be
    // used in a function that returns a value.
    main_menu* startShown()
    {
        main_menu* m = start();
        EXPECT_TRUE(guitest::showAndActivate(m));
        dialogs.clear();
        return m;
    }
    QString backupDir() const { return folder->filePath("backup"); }

    Clock::Scoped clock{kSunday};
};

TEST_F(MenuMaintenance, EscWithTheBackupSwitchedOnCopiesBothFilesSilently)
{
    // Written before the menu is started, so the switch is already on by the time Esc asks to
    // quit.
    master(QStringLiteral("UPDATE UserOP SET contents = '1' WHERE Code = 15"));
    main_menu* m = startShown();
    // The answer must be set before the key is sent, because the question comes up while sendKey
    // is still running.
    dialogs.answerConfirm(true);
    guitest::sendKey(ui::key::Escape, 0, m);
    EXPECT_TRUE(program::isEnding());
    EXPECT_EQ(dialogs.texts(Kind::Confirm), QStringList{QStringLiteral("終了しますか？")});
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    // The whole sorted listing is compared, so a stray third file in the backup folder would fail
    // as well as a missing one.
    EXPECT_EQ(QDir(backupDir()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("MAST20241.MDB"), QStringLiteral("SLIP20241.MDB")}));
    EXPECT_FALSE(dbAccess::gDB.isOpen());
}

TEST_F(MenuMaintenance, BackupItemOpensTheWindowWhoseButtonReportsCompletion)
{
    main_menu* m = startShown();
    m->SelectMenu(QStringLiteral("バックアップ"));
    auto* b = ui::FormRegistry::find<Backup_frm>();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->caption(), QStringLiteral(" BackUp"));   // scaled
    b->Command->click();
    EXPECT_TRUE(program::isEnding());
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("完了しました。システムを一旦終了します。")});
    EXPECT_TRUE(QFileInfo(backupDir() + QStringLiteral("/SLIP20241.MDB")).isFile());
}

TEST_F(MenuMaintenance, TargetYearItemChangesTheYearShownOnTheMenu)
{
    // The year to change to needs its own folder with both databases before the item is chosen.
    // The copies come from the 2024 files.
    const QString dir = folder->filePath(QStringLiteral("2025"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::copy(folder->masterPath(), dir + QStringLiteral("/MASTER.MDB")));
    ASSERT_TRUE(QFile::copy(folder->slipPath(), dir + QStringLiteral("/SLIP.MDB")));
    main_menu* m = startShown();
    EXPECT_EQ(m->nendo->text(), QStringLiteral("2024"));
    dialogs.answerConfirm(false);   // no posting first
    m->SelectMenu(QStringLiteral("対象年度変更"));
    // Answering no to this question skips only the posting; the year window must still open.
    EXPECT_EQ(dialogs.texts(Kind::Confirm), QStringList{QStringLiteral("台帳処理を実行しますか?")});
    auto* f = ui::FormRegistry::find<Nendo_frm>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    f->cbox->setCurrentIndex(f->cbox->findText(QStringLiteral("2025")));
    f->Command(0)->click();
    EXPECT_EQ(Global::gNendo, 2025);
    // The menu that was already open shows the new year; it is neither closed nor started again.
    EXPECT_EQ(m->nendo->text(), QStringLiteral("2025"));
    EXPECT_EQ(dbAccess::gDB.path(), folder->filePath(QStringLiteral("2025/MASTER.MDB")));
    EXPECT_TRUE(m->isVisible());
}

TEST_F(MenuMaintenance, DataOptimisationItemRunsTheRepairAndEnds)
{
    main_menu* m = startShown();
    dialogs.answerConfirm(true);
    // Here the end of the program arrives as an exception out of SelectMenu, unlike the Esc and
    // backup tests, which return normally and check isEnding().
    EXPECT_THROW(m->SelectMenu(QStringLiteral("データ最適化")), ProgramEnded);
    EXPECT_EQ(dialogs.texts(Kind::Confirm), QStringList{QStringLiteral("実行しますか？")});
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("ソラネクスを終了します。")});
    EXPECT_TRUE(QFileInfo(folder->filePath(QStringLiteral("2024/MASTER.BAK"))).isFile());
    EXPECT_TRUE(QFileInfo(folder->filePath(QStringLiteral("2024/SLIP.BAK"))).isFile());
}

}
