// What the person reads when a file stops データ最適化 or the start: which file, the real cause in
// the program's words, and what became of each database. A full disk is a real one (a small tmpfs),
// another workstation a process of its own.
#include "support/Elsewhere.h"
#include "support/FakeDialogs.h"
#include "support/FileHash.h"
#include "support/SmallDisk.h"
#include "support/TempWorkFolder.h"

#include "common/dbAccess.h"
#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "shell/RepairDB.h"
#include "ui/FormRegistry.h"
#include "ui/ScreenServices.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using dbAccess::gDB;

namespace {

const QString kEnd = QStringLiteral("ソラネクスを終了します。");

long rowsIn(const QString& file, const QString& sql)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
    const long n = db.scalar(sql).toLong();
    db.close();
    return n;
}

// The main file compacts, then the disk has no room for the slip file's copy: the message names the
// slip file, the full disk, and tells that the main file was replaced by its compacted copy (its rows
// as they were) while the slip file is as it was.
TEST(FileCauses, ACompactionStoppedByAFullDiskTellsWhichFileWasCompacted)
{
    QString why;
    if (!SmallDisk::available(&why))
        GTEST_SKIP() << why.toStdString();
    TempWorkFolder folder(2024);
    {
        // The slip file much larger than the main one, its rows kept.
        dao::Database slip = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
        slip.execute("CREATE TABLE Bulk (x TEXT)");
        slip.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                     "INSERT INTO Bulk SELECT printf('%0500d', i) FROM n");
        slip.close();
    }
    const qint64 masterSize = QFileInfo(folder.masterPath()).size();
    ASSERT_GT(QFileInfo(folder.slipPath()).size(), masterSize + (512 << 10));
    SmallDisk disk(folder.filePath("2024"), 8 << 20);
    folder.open();
    const long masterRows = rowsIn(folder.masterPath(), "SELECT count(*) FROM zSysFunc");
    const QByteArray slipBefore = fileHash(folder.slipPath());
    // Room for the main file's copy, not for the slip file's.
    disk.fill();
    disk.makeRoom(masterSize + (128 << 10));

    FakeDialogs dialogs;
    ScopedEndCatcher end;
    EXPECT_THROW(dbAccess::RepairDB(), ProgramEnded);
    EXPECT_EQ(dialogs.alerts(),
              (QStringList{QStringLiteral("データ最適化に失敗しました。\r"
                                          "2024/SLIP.MDB を最適化できませんでした。2024/SLIPN.MDB に書き込めません。ディスクの空きが足りません。\r"
                                          "2024/SLIP.MDB は元のままです。\r"
                                          "2024/MASTER.MDB は最適化を終えて、新しいファイルに置き換わっています（データは変わりません）。"),
                           kEnd}));
    disk.empty();
    EXPECT_EQ(fileHash(folder.slipPath()), slipBefore);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("2024/SLIPN.MDB")));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("2024/MASTER.BAK")));
    EXPECT_EQ(rowsIn(folder.masterPath(), "SELECT count(*) FROM zSysFunc"), masterRows);
    ui::FormRegistry::clear();
    ui::setHourglass(false);
}

// A compaction cut off between its renames, while another workstation keeps the files open: the start
// cannot finish it, and says so in the program's words, with what to do.
TEST(FileCauses, AnUnfinishedCompactionHeldOpenElsewhereIsToldWithWhatToDo)
{
    QString why;
    if (!elsewhereAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    TempWorkFolder folder(2024);
    // The state between the compaction's two renames, for the slip file.
    ASSERT_TRUE(QFile::copy(folder.slipPath(), folder.filePath("2024/SLIPN.MDB")));
    ASSERT_TRUE(QFile::rename(folder.slipPath(), folder.filePath("2024/SLIP.BAK")));
    Pipe opened, done;
    const pid_t other = startElsewhere([&] {
        FakeDialogs quiet;
        dbAccess::OpenDB();   // keeps the main file open
        opened.send();
        done.receive();
        return 0;
    });
    ASSERT_TRUE(opened.receiveFrom(other));
    const int busy = dao::defaultBusyTimeout();
    dao::setDefaultBusyTimeout(300);
    const QString text = fatalMessage([] {
        dbAccess::OpenDB();
        dbAccess::OpenSlipDB();
    });
    dao::setDefaultBusyTimeout(busy);
    done.send();
    EXPECT_EQ(exitCodeOf(other), 0);
    EXPECT_EQ(text, QStringLiteral("エラー番号  3260DAO.Workspace でエラーが発生しました。 \r他の端末がデータを使用中です。\r"
                                   "2024/SLIP.MDB は中断された処理の途中です。他の端末がデータを使用中のため、仕上げられません。\r"
                                   "他の端末でソラネクスを終了してから、もう一度起動してください。\r"
                                   "データ最適化の途中で残ったファイルがあります：2024/SLIP.BAK、2024/SLIPN.MDB"));
    EXPECT_FALSE(QFileInfo::exists(folder.slipPath()));
}

// A link where the engine looks for the slip file's journal, to a file that is not empty: the start
// names the link and what to do; neither the link nor what it leads to is touched.
TEST(FileCauses, ALinkAtTheJournalStopsTheStartNamingIt)
{
    TempWorkFolder folder(2024);
    const QString secret = folder.filePath("private");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'm'));
    }
    const QString journal = folder.slipPath() + "-journal";
    ASSERT_TRUE(QFile::link(secret, journal));
    const QByteArray slipBefore = fileHash(folder.slipPath());
    const QString text = fatalMessage([] {
        dbAccess::OpenDB();
        dbAccess::OpenSlipDB();
    });
    EXPECT_EQ(text.toStdString(),
              QStringLiteral("エラー番号  3051DAO.Workspace でエラーが発生しました。 \r"
                             "その名前がシンボリックリンクのため、使えません。リンク先には手を加えていません。\r"
                             "2024/SLIP.MDB を開けません。\r"
                             "2024/SLIP.MDB-journal がシンボリックリンクのため、開けません。リンク先には手を加えていません。\r"
                             "このリンクを取り除いてください。")
                  .toStdString());
    EXPECT_EQ(QFileInfo(journal).symLinkTarget(), secret);
    EXPECT_EQ(fileHash(secret), QCryptographicHash::hash(QByteArray(4096, 'm'), QCryptographicHash::Sha1).toHex());
    EXPECT_EQ(fileHash(folder.slipPath()), slipBefore);
}

}
