// The working folder's lock: shared while files are open, alone for a step that renames them.
// A change between the two never lets the lock go, a refused change keeps what was held, every
// user can take it, and a lock that cannot be had is told as such, never taken for granted.
#include "support/Elsewhere.h"

#include "dao/SafeFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Lock = dao::FolderLock;
using Outcome = Lock::Outcome;
using Step = Lock::Failure::Step;

struct FolderLockTest : ::testing::Test {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral(".soranex-files.lck"));
    void TearDown() override { Lock::setSystemCalls({}); }
};

TEST_F(FolderLockTest, ChangingBetweenSharedAndAloneNeverLetsAnotherProgramIn)
{
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    Lock mine;
    ASSERT_EQ(mine.lockShared(file, 0), Outcome::Taken);
    const pid_t other = ::fork();
    if (other == 0) {
        // Another program's renaming step, trying as fast as it can until told to stop.
        int got = 0;
        char c = 'x';
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(3);
        for (;;) {
            pollfd p{stop[0], POLLIN, 0};
            if (::poll(&p, 1, 0) == 1)
                break;
            Lock theirs;
            if (theirs.lockAlone(file, 0) == Outcome::Taken)
                ++got;
        }
        ::_exit(got == 0 ? 0 : 1);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    int changes = 0;
    for (; changes < 20000; ++changes) {
        if (mine.lockAlone(file, 0) != Outcome::Taken || mine.mode() != Lock::Mode::Alone)
            break;
        if (mine.lockShared(file, 0) != Outcome::Taken || mine.mode() != Lock::Mode::Shared)
            break;
    }
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(changes, 20000) << "a change of this program's own lock was refused";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program took the lock alone in a gap";
    for (int fd : {ready[0], ready[1], stop[0], stop[1]})
        ::close(fd);
}

TEST_F(FolderLockTest, ARefusedChangeKeepsTheSharedLock)
{
    Lock a, b, c;
    ASSERT_EQ(a.lockShared(file, 0), Outcome::Taken);
    ASSERT_EQ(b.lockShared(file, 0), Outcome::Taken);
    EXPECT_EQ(a.lockAlone(file, 50), Outcome::Held);
    EXPECT_EQ(a.mode(), Lock::Mode::Shared);
    b.unlock();
    // a still has its files open: no step may start.
    EXPECT_EQ(c.lockAlone(file, 0), Outcome::Held);
    EXPECT_EQ(c.mode(), Lock::Mode::None);
    EXPECT_EQ(a.lockAlone(file, 0), Outcome::Taken);
    EXPECT_EQ(c.lockShared(file, 0), Outcome::Held);
}

// The lock file removed, or removed and made anew, while a program holds the lock on it: that
// lock keeps nobody out any more. Asked again, the program finds that the name no longer names
// its file and takes the lock on the one it names, where a step holding it alone keeps it out.
// The database files it keeps open tell a step of it meanwhile.
TEST_F(FolderLockTest, ALockFileRemovedOrReplacedIsTakenAgainOnWhatTheNameNames)
{
    const QString data = dir.filePath(QStringLiteral("SLIP.MDB"));
    QFile(data).open(QIODevice::WriteOnly);
    for (const bool madeAnew : {false, true}) {
        SCOPED_TRACE(madeAnew ? "made anew" : "removed");
        Lock mine, step;
        ASSERT_EQ(mine.lockShared(file, 0), Outcome::Taken);
        mine.markKeptOpen(data);
        EXPECT_TRUE(mine.stillNamed());
        EXPECT_FALSE(mine.keptOpenElsewhere(data));
        ASSERT_TRUE(QFile::remove(file));
        if (madeAnew) {
            Lock maker;
            ASSERT_EQ(maker.lockShared(file, 0), Outcome::Taken);
        }
        EXPECT_FALSE(mine.stillNamed());
        // A step sees nothing of this program on the lock file, but the data file tells of it.
        ASSERT_EQ(step.lockAlone(file, 0), Outcome::Taken);
        EXPECT_TRUE(step.keptOpenElsewhere(data));
        // Taken again: on the file the name names, which the step holds alone.
        EXPECT_EQ(mine.lockShared(file, 0), Outcome::Held);
        EXPECT_EQ(mine.mode(), Lock::Mode::None);
        EXPECT_TRUE(step.keptOpenElsewhere(data));   // the program still keeps the file open
        ASSERT_EQ(step.lockShared(file, 0), Outcome::Taken);
        EXPECT_EQ(mine.lockShared(file, 0), Outcome::Taken);
        EXPECT_TRUE(mine.stillNamed());
        EXPECT_EQ(step.lockAlone(file, 0), Outcome::Held);
        mine.unlock();
        EXPECT_FALSE(step.keptOpenElsewhere(data));
    }
}

TEST_F(FolderLockTest, ThoseWhoWaitReadWhatTheStepDoesAndAreToldWhileTheyWait)
{
    Lock step, waiter;
    ASSERT_EQ(step.lockAlone(file, 0), Outcome::Taken);
    step.setNote(QStringLiteral("年次更新"));
    EXPECT_EQ(Lock::noteOf(file), QStringLiteral("年次更新"));
    int asked = 0;
    EXPECT_EQ(waiter.lockShared(file, 10000,
                                [&] {
                                    ++asked;
                                    return asked < 3;   // the person gives up
                                }),
              Outcome::Held);
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(step.lockShared(file, 0), Outcome::Taken);
    EXPECT_EQ(Lock::noteOf(file), QString());
    EXPECT_EQ(waiter.lockShared(file, 0), Outcome::Taken);
}

TEST_F(FolderLockTest, TheLockFileIsMadeForEveryUser)
{
    const mode_t old = ::umask(022);
    {
        Lock l;
        EXPECT_EQ(l.lockShared(file, 0), Outcome::Taken);
    }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

// Whatever keeps the lock from being had, other than another program holding it: shared goes on
// where it can (the files may still be read), alone never does, and both say why.
TEST_F(FolderLockTest, ALockThatCannotBeHadIsToldNeverAssumed)
{
    const struct {
        const char* name;
        int openError;   // for an open that asks for writing
        bool readOnlyFails;
        int lockError;
        Outcome shared;
        Step sharedStep, aloneStep;
        int aloneError;
    } cases[] = {
        {"made by another user, not writable", EACCES, false, 0, Outcome::Taken, Step::None, Step::OpenForWriting, EACCES},
        {"not even readable", EACCES, true, 0, Outcome::Unavailable, Step::Open, Step::Open, EACCES},
        {"a file system without locks", 0, false, ENOLCK, Outcome::Unavailable, Step::Lock, Step::Lock, ENOLCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile(file).open(QIODevice::WriteOnly);   // there already
        Lock::setSystemCalls(failingLockCalls(c.openError, c.readOnlyFails ? c.openError : 0, c.lockError));
        Lock l;
        EXPECT_EQ(l.lockShared(file, 0), c.shared);
        EXPECT_EQ(l.failure().step, c.sharedStep);
        EXPECT_EQ(l.lockAlone(file, 0), Outcome::Unavailable);
        EXPECT_EQ(l.failure().step, c.aloneStep);
        EXPECT_EQ(l.failure().error, c.aloneError);
        EXPECT_NE(l.mode(), Lock::Mode::Alone);
        l.unlock();
        Lock::setSystemCalls({});
    }
}

// Someone who may write in the folder puts something else at the lock file's name. Whatever it
// is stays as it was (a link's target keeps its mode and bytes), the lock is not had, and why
// is told.
TEST_F(FolderLockTest, WhatIsNotTheProgramsOwnLockFileIsRefusedAndLeftAsItWas)
{
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath(QStringLiteral("private"));
    const QByteArray bytes("thirty bytes of a private file");   // 30
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    const QByteArray name = QFile::encodeName(file);
    const struct {
        const char* name;
        std::function<int()> plant;
        Step step;
    } cases[] = {
        {"a link to another user's file", [&] { return ::symlink(QFile::encodeName(secret).constData(), name.constData()); },
         Step::Link},
        {"a link that leads nowhere",
         [&] { return ::symlink(QFile::encodeName(elsewhere.filePath("absent")).constData(), name.constData()); }, Step::Link},
        {"a second name of another user's file", [&] { return ::link(QFile::encodeName(secret).constData(), name.constData()); },
         Step::SharedFile},
        {"a file with other text than a note",
         [&] {
             QFile f(file);
             return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && ::chmod(name.constData(), 0600) == 0
                 ? 0
                 : -1;
         },
         Step::NotALockFile},
        {"a named pipe", [&] { return ::mkfifo(name.constData(), 0666); }, Step::NotAFile},
        {"a folder", [&] { return ::mkdir(name.constData(), 0777); }, Step::NotAFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.plant(), 0);
        struct stat before {};
        ASSERT_EQ(::lstat(name.constData(), &before), 0);
        Lock l;
        EXPECT_EQ(l.lockShared(file, 0), Outcome::Unavailable);
        EXPECT_EQ(l.failure().step, c.step);
        EXPECT_EQ(l.lockAlone(file, 0), Outcome::Unavailable);
        EXPECT_EQ(l.failure().step, c.step);
        l.setNote(QStringLiteral("年次更新"));
        l.unlock();
        EXPECT_EQ(Lock::noteOf(file), QString()) << "another file's text told as a note";
        struct stat after {};
        ASSERT_EQ(::lstat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        struct stat target {};
        ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &target), 0);
        EXPECT_EQ(target.st_mode & 07777, 0600u);
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        ASSERT_TRUE(::unlink(name.constData()) == 0 || ::rmdir(name.constData()) == 0);
    }
}

// The lock file of a folder in use: one a step cut off left with its note, one made earlier with
// the mode its maker chose. Each is the program's own and works; a mode this program did not
// just choose is left as it is.
TEST_F(FolderLockTest, TheProgramsOwnLockFileWorksAsItIsFound)
{
    const QByteArray name = QFile::encodeName(file);
    for (const mode_t mode : {0666, 0640}) {
        SCOPED_TRACE(mode);
        const QString left = mode == 0666 ? QStringLiteral("年次更新") : QString();
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(left.toUtf8());
        }
        ASSERT_EQ(::chmod(name.constData(), mode), 0);
        EXPECT_EQ(Lock::noteOf(file), left);
        Lock l;
        ASSERT_EQ(l.lockAlone(file, 0), Outcome::Taken);
        // A note goes only into a file every user may write, as the program makes it.
        l.setNote(QStringLiteral("データ最適化"));
        EXPECT_EQ(Lock::noteOf(file), mode == 0666 ? QStringLiteral("データ最適化") : QString());
        ASSERT_EQ(l.lockShared(file, 0), Outcome::Taken);
        EXPECT_EQ(Lock::noteOf(file), QString());
        struct stat st {};
        ASSERT_EQ(::stat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        l.unlock();
        ::unlink(name.constData());
    }
}

TEST(LocksStayLocal, TheMountOfTheFolderTellsWhetherLocksReachOtherMachines)
{
    const QByteArray mounts =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "30 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 30 0:50 / /srv/nolock rw,relatime shared:7 - nfs host:/a rw,vers=3,nolock,local_lock=all,addr=10.0.0.1\n"
        "41 30 0:51 / /srv/posix rw,relatime - nfs4 host:/b rw,vers=4.2,local_lock=posix,addr=10.0.0.1\n"
        "42 30 0:52 / /srv/flock rw,relatime - nfs4 host:/c rw,vers=4.2,local_lock=flock,addr=10.0.0.1\n"
        "43 30 0:53 / /srv/nfs rw,relatime - nfs host:/d rw,vers=3,local_lock=none,addr=10.0.0.1\n"
        "44 30 0:54 / /srv/smb rw,relatime - cifs //host/e rw,vers=3.1.1,nobrl,uid=0\n"
        "45 30 0:55 / /srv/smb2 rw,relatime - smb3 //host/f rw,vers=3.1.1,uid=0\n"
        "46 30 0:56 / /srv/ssh rw,nosuid,nodev master:3 - fuse.sshfs host:/g rw,user_id=0\n"
        "47 30 0:57 / /srv/bind\\040name rw - cifs //host/h rw,nobrl\n";
    const struct {
        unsigned major, minor;
        const char* local;
    } cases[] = {
        {8, 1, ""}, {0, 50, "nfs nolock"}, {0, 51, "nfs4 local_lock=posix"}, {0, 52, ""}, {0, 53, ""},
        {0, 54, "cifs nobrl"}, {0, 55, ""}, {0, 56, "fuse.sshfs"}, {0, 57, "cifs nobrl"}, {0, 99, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minor);
        EXPECT_EQ(dao::locksStayLocal(mounts, makedev(c.major, c.minor)), QString::fromUtf8(c.local));
    }
}

// The folder's own mount keeps locks on this machine: the lock is not had, and that is told.
TEST_F(FolderLockTest, AFolderWhoseLocksStayOnThisMachineIsNoPlaceForTheLock)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &st), 0);
    Lock::SystemCalls calls;
    calls.mountInfo = [&] {
        return QByteArray("40 30 ") + QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev))
            + " / /srv rw,relatime - nfs host:/a rw,vers=3,nolock,local_lock=all\n";
    };
    Lock::setSystemCalls(calls);
    Lock l;
    EXPECT_EQ(l.lockShared(file, 0), Outcome::Unavailable);
    EXPECT_EQ(l.failure().step, Step::LocalOnly);
    EXPECT_EQ(l.failure().detail, QStringLiteral("nfs nolock"));
    EXPECT_EQ(l.lockAlone(file, 0), Outcome::Unavailable);
    EXPECT_EQ(l.mode(), Lock::Mode::None);
}

}
