#pragma once
// A program of another workstation, as a process of this test: its body runs in a child that
// sees none of this machine's processes (a PID namespace of its own with its own /proc, its own
// host name), so that it knows of the others only through the shared folder, as another machine
// would.
//
//   QString why;
//   if (!elsewhereAvailable(&why)) GTEST_SKIP() << why.toStdString();
//   const pid_t other = startElsewhere([&] { folder.open(); ...; return 0; });
//   EXPECT_EQ(exitCodeOf(other), 0);
//
// The body's return value is the exit code; an exception ends it with 91, a signal shows as
// 128 + its number. Namespaces need no privileges where the kernel allows user namespaces.
#include "dao/SafeFiles.h"

#include <QString>
#include <functional>
#include <ostream>
#include <vector>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

bool elsewhereAvailable(QString* why);
pid_t startElsewhere(const std::function<int()>& body);
// The body as another program of this machine: a process of its own, nothing hidden from it.
pid_t startHere(const std::function<int()>& body);
int exitCodeOf(pid_t pid);
// The body as a program of this machine on a disk that holds `bytes` per file at most (a full
// disk, made by a file-size limit): a write past it fails with EFBIG, the signal that would end
// the program ignored.
pid_t startUnderFileSizeLimit(qint64 bytes, const std::function<int()>& body);
// While it lasts, every file this process writes holds `bytes` at most, as on a full disk: a
// write past it fails with EFBIG (its signal ignored). For a test whose program cannot be forked.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(qint64 bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*signal_)(int);
};
// The body as a program another user of this machine starts (uid and gid, no other groups, as
// setpriv --reuid --regid --clear-groups does), with that user's umask. Only root can start
// one: why tells it where not.
bool otherUserAvailable(QString* why);
pid_t startAsUser(uid_t uid, gid_t gid, mode_t umask, const std::function<int()>& body);
// The same with other groups the user belongs to (a group the users of a shared folder share).
pid_t startAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, mode_t umask, const std::function<int()>& body);
// A user that is not this one and owns nothing here: "nobody".
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;
// Two users of a shared folder, each with a private group of its own.
constexpr uid_t kUserA = kOtherUser - 2;
constexpr uid_t kUserB = kOtherUser - 3;
// What a file or folder was made with: its mode bits (setgid included) and its group.
struct Made {
    mode_t mode;
    gid_t group;
    bool operator==(const Made&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Made& m);
Made madeAs(const QString& path);

// One byte through a pipe: the programs tell each other where they are.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe()
    {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    void send() const { EXPECT_EQ(::write(fd[1], "x", 1), 1); }
    // Within ms, where only the time matters (a chance given, no outcome judged).
    bool receive(int ms) const
    {
        pollfd p{fd[0], POLLIN, 0};
        char c;
        return ::poll(&p, 1, ms) == 1 && ::read(fd[0], &c, 1) == 1;
    }
    // A program waiting for the test or for another program: as long as it takes. A program
    // ends with the test that started it, so a test that gave up leaves none waiting.
    bool receive() const { return receive(-1); }
    // The test waiting for a program: as long as that program runs, however slow the machine;
    // false once it has ended without sending.
    bool receiveFrom(pid_t sender) const
    {
        for (;;) {
            if (receive(100))
                return true;
            siginfo_t info{};
            if (::waitid(P_PID, id_t(sender), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == sender)
                return receive(0);   // what it sent before it ended still counts
        }
    }
};

// The folder lock's system calls failing as a file system or another user can make them: an open
// for writing with openError, one for reading with readError, every lock with lockError (0: as
// the system does).
dao::FolderLock::SystemCalls failingLockCalls(int openError, int readError, int lockError);
