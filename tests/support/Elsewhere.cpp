/*
 * Forks the test process to run a body as another program: on this machine, under a file-size
 * limit, as another user, or inside fresh namespaces. The child leaves through _exit, so it never
 * returns into the test runner, and its result travels back as an exit code that exitCodeOf
 * collects. The namespace path forks twice, with the process in between waiting and passing the
 * code on. The rest makes lock calls fail and reads back modes and groups.
 */
#include "Elsewhere.h"

#include "FakeDialogs.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A program started by the test ends with it: none is left waiting for a test that gave up.
void endsWith(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before prctl took effect, and then no signal would come; a changed
    // parent id shows that.
    if (::getppid() != parent)
        ::_exit(1);
}

constexpr int kNoNamespace = 77;

// The body as a program's run: its exit code, 91 for an exception.
int runProgram(const std::function<int()>& body)
{
    int rc = 90;
    try {
        FakeDialogs dialogs;
        ScopedEndCatcher end;
        rc = body();
    } catch (...) {
        rc = 91;
    }
    return rc;
}

bool writeText(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// In the child: a user namespace (this user as its root), then mount, PID and host-name
// namespaces; the body runs in the first process of the new PID namespace with its own /proc.
// The step that failed is written to errorFd.
int runElsewhere(const std::function<int()>& body, int errorFd)
{
    // Each step is reported with errno while it is still that step's, and the result doubles as
    // the exit code.
    const auto fail = [errorFd](const char* step) {
        const QByteArray text = QByteArray(step) + ": " + std::strerror(errno);
        if (::write(errorFd, text.constData(), size_t(text.size())) < 0)
            return kNoNamespace;
        return kNoNamespace;
    };
    // Read before unshare: inside the new user namespace the ids are unmapped until the maps are
    // written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWUTS) != 0)
        return fail("unshare");
    // Without privileges the kernel accepts a gid_map only after setgroups has been denied.
    writeText("/proc/self/setgroups", "deny");
    if (!writeText("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
        || !writeText("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
        return fail("id map");
    // CLONE_NEWPID applies to children, not to the caller, so a second fork is needed to get a
    // process inside.
    const pid_t pid = ::fork();
    if (pid < 0)
        return fail("fork");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Mounts are made private first, so that the new /proc does not spread to other
        // namespaces.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(fail("private mounts"));
        if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            ::_exit(fail("mount /proc"));
        ::sethostname("elsewhere", 9);
        ::close(errorFd);
        ::_exit(runProgram(body));
    }
    return exitCodeOf(pid);
}

pid_t start(const std::function<int()>& body, int errorFd)
{
    // Taken before the fork, for the child to compare with.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        endsWith(parent);
        ::_exit(runElsewhere(body, errorFd));
    }
    return pid;
}

}

bool elsewhereAvailable(QString* why)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = start([] { return 0; }, fds[1]);
    ::close(fds[1]);
    char text[256] = {};
    // Waits for the error text or for the end of the pipe, which comes once the children have
    // closed their ends. The parent's own write end must be closed by then, or a success would
    // block here.
    const ssize_t n = ::read(fds[0], text, sizeof text - 1);
    ::close(fds[0]);
    const int rc = exitCodeOf(pid);
    if (rc == 0)
        return true;
    if (why)
        *why = QStringLiteral("no namespaces for a second machine here (%1)")
                   .arg(n > 0 ? QString::fromLocal8Bit(text) : QStringLiteral("exit %1").arg(rc));
    return false;
}

pid_t startElsewhere(const std::function<int()>& body)
{
    // Setup errors have no reader here; exit code 77 is what remains of them.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = start(body, devNull);
    ::close(devNull);
    return pid;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A program killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t startHere(const std::function<int()>& body)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        endsWith(parent);
        ::_exit(runProgram(body));
    }
    return pid;
}

pid_t startUnderFileSizeLimit(qint64 bytes, const std::function<int()>& body)
{
    // Capturing by reference works because the child runs the body inside this call, on its copy
    // of the stack.
    return startHere([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 92;
        return body();
    });
}

ScopedFileSizeLimit::ScopedFileSizeLimit(qint64 bytes) : signal_(::signal(SIGXFSZ, SIG_IGN))
{
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous_), 0);
    // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard limit
    // again in the destructor.
    const rlimit limit{rlim_t(bytes), previous_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &previous_), 0);
    ::signal(SIGXFSZ, signal_);
}

bool otherUserAvailable(QString* why)
{
    if (::geteuid() == 0)
        return true;
    if (why)
        *why = QStringLiteral("only root can start a program as another user here");
    return false;
}

pid_t startAsUser(uid_t uid, gid_t gid, mode_t umask, const std::function<int()>& body)
{
    return startAsUser(uid, gid, {}, umask, body);
}

pid_t startAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, mode_t umask, const std::function<int()>& body)
{
    return startHere([&] {
        ::umask(umask);
        // The user id goes last: once root is given up, groups can no longer be changed.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0
            || ::setresuid(uid, uid, uid) != 0)
            return 93;
        return body();
    });
}

dao::FolderLock::SystemCalls failingLockCalls(int openError, int readError, int lockError)
{
    dao::FolderLock::SystemCalls calls;
    calls.open = [openError, readError](const char* path, int flags, unsigned mode) {
        // O_RDWR counts as writing, so it gets openError.
        const int error = (flags & O_ACCMODE) != O_RDONLY ? openError : readError;
        if (error) {
            errno = error;
            return -1;
        }
        return ::open(path, flags, mode_t(mode));
    };
    calls.fcntl = [lockError](int fd, int command, struct ::flock* l) {
        if (lockError) {
            errno = lockError;
            return -1;
        }
        return ::fcntl(fd, command, l);
    };
    return calls;
}

std::ostream& operator<<(std::ostream& os, const Made& m)
{
    return os << std::oct << "0" << m.mode << std::dec << " group " << m.group;
}

Made madeAs(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask drops the file type: a folder's 042775 becomes 02775.
    return {st.st_mode & 07777, st.st_gid};
}
