// The working folder's lock: shared while files are open, alone for a step that renames them.
// A change between the two never lets the lock go, a refused change keeps what was held, every
// user can take it, and a lock that cannot be had is told as such, never taken for granted.
#include "support/Elsewhere.h"

#include "dao/SafeFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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

}
