// The cause told for a failure of the engine on a file is its own call's, for the file it failed
// on: a note an earlier call left (an unlock that failed as a connection closed, which nobody
// told) is never told for a later failure.
#include "dao/DbError.h"
#include "dao/Maintenance.h"
#include "dao/SafeFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool failUnlock = false;
QByteArray failUnlinkOf;   // a name ending so: its unlink fails with EIO

sqlite3_syscall_ptr realFcntl = nullptr;
sqlite3_syscall_ptr realUnlink = nullptr;

int fcntlFailingUnlock(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (failUnlock && command == F_SETLK && static_cast<struct flock*>(arg)->l_type == F_UNLCK) {
        errno = ENOLCK;
        return -1;
    }
    return reinterpret_cast<int (*)(int, int, ...)>(realFcntl)(fd, command, arg);
}

int unlinkFailing(const char* path)
{
    if (!failUnlinkOf.isEmpty() && QByteArray(path).endsWith(failUnlinkOf)) {
        errno = EIO;
        return -1;
    }
    return reinterpret_cast<int (*)(const char*)>(realUnlink)(path);
}

// The engine's own system calls, failing as the test asks (the engine's seam for this).
struct EngineCalls {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    EngineCalls()
    {
        realFcntl = vfs->xGetSystemCall(vfs, "fcntl");
        realUnlink = vfs->xGetSystemCall(vfs, "unlink");
        vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(fcntlFailingUnlock));
        vfs->xSetSystemCall(vfs, "unlink", reinterpret_cast<sqlite3_syscall_ptr>(unlinkFailing));
    }
    ~EngineCalls()
    {
        failUnlock = false;
        failUnlinkOf.clear();
        vfs->xSetSystemCall(vfs, nullptr, nullptr);   // all back as they were
    }
};

}

// A connection to one file fails to unlock it as it closes (told to nobody); then a backup fails
// removing its copy's journal. The failure is told with the journal beside the copy and its own
// error, not with the first file.
TEST(EngineNotes, ALaterFailureIsToldWithItsOwnFileNeverAnEarlierCallsNote)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("FIRST.MDB"), source = dir.filePath("MASTER.MDB");
    for (const QString& p : {first, source})
        dao::createDatabase(p, QStringLiteral("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);"));
    EngineCalls calls;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(first.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        failUnlock = true;
        sqlite3_exec(db, "SELECT count(*) FROM t", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        failUnlock = false;
    }
    failUnlinkOf = ".part-journal";
    const QString target = dir.filePath("MAST20051.MDB");
    try {
        dao::backupDatabase(source, target);
        FAIL() << "the backup was said to be whole";
    } catch (const dao::DbError& e) {
        EXPECT_TRUE(e.file().startsWith(target + ".")) << e.file().toStdString();
        EXPECT_TRUE(e.file().endsWith(".part-journal")) << e.file().toStdString();
        EXPECT_EQ(e.systemError(), EIO);
        EXPECT_EQ(e.cause(), QStringLiteral("ディスクの読み書きでエラーが起きました。"));
    }
}
