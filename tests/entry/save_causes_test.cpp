// A save that cannot write its files is told with the file and the real cause in the program's
// words, whoever runs it: another user's files without the right to write them are named as such,
// not as the engine's "attempt to write a readonly database".
#include "entry/SaveRetry.h"

#include "common/dbAccess.h"
#include "dao/Database.h"
#include "support/Elsewhere.h"
#include "support/FakeDialogs.h"
#include "support/TempWorkFolder.h"

#include <QFile>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>

namespace {

TEST(SaveCauses, AnotherUsersFilesThisUserMayNotWriteAreNamed)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    TempWorkFolder folder(2024);
    // A folder every user may write in, holding files only their owner may write (mode 644).
    for (const QString& dir : {folder.path(), folder.filePath("2024")})
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
    for (const QString& file : {folder.filePath("NENDO"), folder.masterPath(), folder.slipPath()})
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const QString expected = entry::SaveFailedMessage
        + QStringLiteral("\r2024/MASTER.MDB、2024/SLIP.MDB に書き込む権限がないため、保存できません。\rデータは保存前のままです。");
    const int rc = exitCodeOf(startAsUser(kOtherUser, kOtherGroup, 022, [&] {
        FakeDialogs dialogs;
        folder.open();
        entry::SaveSteps s;
        s.write = [] { dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dur (EigCode, Dno, TorCode) VALUES (1, 908, 7)")); };
        const bool saved = entry::saveWithRetry(dbAccess::gDB, s);
        const QStringList told = dialogs.alerts();
        if (saved || told != QStringList{expected}) {
            std::cerr << "told: " << told.join('|').toStdString() << std::endl;
            return 1;
        }
        return 0;
    }));
    EXPECT_EQ(rc, 0);
    dao::Database slip = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
    EXPECT_EQ(slip.scalar(QStringLiteral("SELECT count(*) FROM Dur WHERE Dno = 908")).toLong(), 0);
    slip.close();
}

}
