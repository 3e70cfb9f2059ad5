#include "dao/SafeFiles.h"

#include "dao/Database.h"
#include "dao/DbError.h"
#include "dao/EngineFiles.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace dao {

using detail::Stmt;

namespace {

const QString kDatabase = QStringLiteral("DAO.Database");

void requireFile(const QString& abs)
{
    if (!QFileInfo(abs).isFile())
        throw DbError(err::FileNotFound, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)), kDatabase,
                      SQLITE_CANTOPEN);
}

sqlite3* openRaw(const QString& abs, int flags)
{
    sqlite3* db = nullptr;
    const QByteArray p = abs.toUtf8();
    detail::clearFileFailure();
    const int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DbError::fromEngine(rc, msg, kDatabase);
    }
    detail::setUpConnection(db);
    return db;
}

// Closes itself.
struct Raw {
    sqlite3* db;
    Raw(const QString& abs, int flags) : db(openRaw(abs, flags)) {}
    ~Raw() { sqlite3_close_v2(db); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
};

QString textAt(sqlite3_stmt* s, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? QString::fromUtf8(p) : QString();
}

QStringList integrityFindings(sqlite3* db)
{
    Stmt s(db, QStringLiteral("PRAGMA integrity_check"), kDatabase);
    QStringList found;
    while (s.step())
        found << textAt(s.get(), 0);
    if (found.size() == 1 && found.first() == QLatin1String("ok"))
        found.clear();
    return found;
}

QStringList tablesOf(sqlite3* db)
{
    Stmt s(db,
           QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                          "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name"),
           kDatabase);
    QStringList names;
    while (s.step())
        names << textAt(s.get(), 0);
    return names;
}

qint64 rowsOf(sqlite3* db, const QString& table)
{
    Stmt s(db, QStringLiteral("SELECT count(*) FROM %1").arg(detail::quoteIdent(table)), kDatabase);
    return s.step() ? sqlite3_column_int64(s.get(), 0) : 0;
}

void removeWithJournal(const QString& abs)
{
    QFile::remove(abs);
    QFile::remove(abs + QStringLiteral("-journal"));
}

}

QList<qint64> localOpeners(const QString& path)
{
    struct stat target;
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (::stat(file.constData(), &target) != 0)
        return {};
    QList<qint64> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return {};
    while (dirent* p = ::readdir(proc)) {
        char* end = nullptr;
        const long long pid = std::strtoll(p->d_name, &end, 10);
        if (end == p->d_name || *end != '\0')
            continue;
        const QByteArray fdDir = QByteArray("/proc/") + p->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.constData());
        if (!fds)
            continue;   // another user's process, or gone meanwhile
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            struct stat st;
            // The fd entries lead to the open file itself, even when it was renamed.
            if (::fstatat(::dirfd(fds), f->d_name, &st, 0) == 0 && st.st_dev == target.st_dev
                && st.st_ino == target.st_ino) {
                pids << pid;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// ---------------------------------------------------------------- ExclusiveHold

ExclusiveHold::ExclusiveHold(const QString& path) : path_(QFileInfo(path).absoluteFilePath())
{
    requireFile(path_);
    // No link followed by this connection, nor by the copy it writes (VACUUM INTO opens its
    // target as this connection was opened): a link put at the copy's name after the program made
    // the file is refused, not written through. The held file itself may be reached by a link.
    db_ = openRaw(resolvedName(path_), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    try {
        sqlite3_busy_timeout(db_, 0);
        // In exclusive locking mode the lock taken by the transaction stays after it ends.
        detail::exec(db_, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), kDatabase);
        detail::exec(db_, QStringLiteral("BEGIN EXCLUSIVE"), kDatabase);
        detail::exec(db_, QStringLiteral("COMMIT"), kDatabase);
    } catch (...) {
        release();
        throw;
    }
}

ExclusiveHold::~ExclusiveHold() { release(); }

void ExclusiveHold::release()
{
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

void ExclusiveHold::compactInto(const QString& newPath) const
{
    if (!db_)
        throw DbError(err::ObjectClosed, QStringLiteral("the hold was released"), kDatabase);
    const QString target = QFileInfo(newPath).absoluteFilePath();
    // The engine writes into this program's own empty file, never through a link at the name.
    makeEmptyFile(target);
    {
        Stmt v(db_, QStringLiteral("VACUUM INTO ?"), kDatabase);
        v.bind(1, engineName(target));
        try {
            v.step();
        } catch (...) {
            removeWithJournal(target);
            throw;
        }
    }
    try {
        Raw copy(engineName(target), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
        const QStringList found = integrityFindings(copy.db);
        if (!found.isEmpty())
            throw DbError(err::NotADatabase,
                          QStringLiteral("the compacted copy failed its check: %1").arg(found.first()), kDatabase);
        const QStringList tables = tablesOf(db_);
        if (tablesOf(copy.db) != tables)
            throw DbError(err::Reserved, QStringLiteral("the compacted copy lacks tables"), kDatabase);
        for (const QString& t : tables)
            if (rowsOf(copy.db, t) != rowsOf(db_, t))
                throw DbError(err::Reserved, QStringLiteral("the compacted copy lacks rows of %1").arg(t), kDatabase);
    } catch (...) {
        removeWithJournal(target);
        throw;
    }
    // Opened by every user who opens the held file, and on the disk before it takes any name.
    if (!readyToPlace(target, path_)) {
        const int error = errno;
        removeWithJournal(target);
        throw DbError(err::DiskError, QStringLiteral("cannot sync the compacted copy: %1").arg(target), kDatabase)
            .withSystemError(error)
            .withFile(target)
            .writing();
    }
}

// ---------------------------------------------------------------- FolderLock

namespace {

FolderLock::SystemCalls& systemCalls()
{
    static FolderLock::SystemCalls calls;
    return calls;
}

int openCall(const char* path, int flags, unsigned mode)
{
    return systemCalls().open ? systemCalls().open(path, flags, mode) : ::open(path, flags, mode_t(mode));
}

// One byte far beyond the note: the note stays readable where byte locks keep others from
// reading what they cover.
constexpr off_t kLockByte = off_t(1) << 30;
// The byte next to it, held shared by every program that keeps the files open: never taken
// alone, so that a step can ask whether anyone holds it without keeping anyone from it.
constexpr off_t kKeptByte = kLockByte + 1;

int fcntlCall(int fd, int command, struct ::flock* fl)
{
    for (;;) {
        const int rc = systemCalls().fcntl ? systemCalls().fcntl(fd, command, fl) : ::fcntl(fd, command, fl);
        if (rc == 0 || errno != EINTR)
            return rc;
    }
}

int lockCall(int fd, short type, off_t byte = kLockByte)
{
    struct ::flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fcntlCall(fd, F_OFD_SETLK, &fl);
}

// Another open file description holds the byte; where that cannot be asked, it counts as held.
bool byteHeldElsewhere(int fd, off_t byte)
{
    struct ::flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fcntlCall(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

}

FolderLock::SystemCalls FolderLock::setSystemCalls(SystemCalls calls)
{
    SystemCalls previous = std::move(systemCalls());
    systemCalls() = std::move(calls);
    return previous;
}

FolderLock::~FolderLock() { unlock(); }

void FolderLock::unlock()
{
    // Closed only here, after the program's connections to the files: closing a descriptor of a
    // database file would drop the engine's own locks on it.
    for (const Mark& m : marks_)
        ::close(m.fd);
    marks_.clear();
    letLockFileGo();
}

void FolderLock::letLockFileGo()
{
    if (fd_ >= 0) {
        if (mode_ == Mode::Alone)
            clearNote();
        ::close(fd_);   // gives the lock up
    }
    fd_ = -1;
    writable_ = false;
    writeError_ = 0;
    file_.clear();
    mode_ = Mode::None;
    keeping_ = false;
}

bool FolderLock::openFile(const QString& abs)
{
    const QByteArray name = QFile::encodeName(abs);
    // Never through a link, and never blocking on a pipe someone put at the name.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool made = false;
    fd_ = openCall(name.constData(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    if (fd_ >= 0) {
        made = true;
        // Made here: every user of the folder must be able to take it alone, whatever the umask.
        ::fchmod(fd_, 0666);
    } else if (errno == EEXIST) {
        fd_ = openCall(name.constData(), O_RDWR | kFlags, 0);
    }
    if (fd_ >= 0) {
        writable_ = true;
    } else {
        writeError_ = errno;
        // Shared needs only reading: a program that cannot write here still keeps steps out.
        fd_ = openCall(name.constData(), O_RDONLY | kFlags, 0);
        if (fd_ < 0) {
            const int error = errno;
            struct stat st;
            const bool seen = ::lstat(name.constData(), &st) == 0;
            if (seen && S_ISLNK(st.st_mode))
                failure_ = {Failure::Step::Link, ELOOP, 0, {}};
            else if (seen && !S_ISREG(st.st_mode))
                failure_ = {Failure::Step::NotAFile, error, unsigned(st.st_mode & S_IFMT), {}};
            else if (!seen && (writeError_ == EACCES || writeError_ == EPERM || writeError_ == EROFS))
                failure_ = {Failure::Step::Create, writeError_, 0, {}};   // the cause is that it cannot be made
            else
                failure_ = {Failure::Step::Open, error, 0, {}};
            return false;
        }
    }
    if (!refuseUnlessOwn(made)) {
        ::close(fd_);
        fd_ = -1;
        writable_ = false;
        writeError_ = 0;
        return false;
    }
    file_ = abs;
    return true;
}

namespace {

// The most a note of the lock file holds (noteOf() reads no more).
constexpr qsizetype kNoteMax = 400;

// Text setNote() could have written: nothing, or one line of readable text.
bool isNote(const QByteArray& bytes)
{
    if (bytes.size() > kNoteMax)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The place keeps each file's own mode. A USB stick's FAT, exFAT or NTFS, a FUSE file system
// (exfat-fuse, ntfs-3g) and a Windows share show every file with the mode their mount gives.
bool keepsModes(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return true;
    switch (quint32(fs.f_type)) {
    case 0x4d44:       // FAT
    case 0x2011bab0:   // exFAT
    case 0x5346544e:   // NTFS
    case 0x7366746e:   // NTFS (ntfs3)
    case 0x65735546:   // FUSE
    case 0xff534d42:   // CIFS
    case 0xfe534d42:   // SMB2
    case 0x517b:       // SMB
        return false;
    default:
        return true;
    }
}

// The program writes a note only into a lock file every user may write: text in a file of
// narrower mode is someone's own, except where the place shows no file's own mode.
bool mayHoldNote(int fd, const struct stat& st)
{
    return (st.st_mode & 0666) == 0666 || !keepsModes(fd);
}

// What the lock file open at fd holds, read as far as a note can go; false with errno where it
// cannot be read.
bool readHead(int fd, QByteArray* head)
{
    head->resize(kNoteMax + 1);
    const ssize_t got = ::pread(fd, head->data(), size_t(head->size()), 0);
    if (got < 0)
        return false;
    head->truncate(got);
    return true;
}

QByteArray mountInfoText()
{
    if (systemCalls().mountInfo)
        return systemCalls().mountInfo();
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}

// The file opened is the program's lock file only when it is a file of its own: one that no other
// name shares (a hard link to someone's file would be written through) and that is empty or holds
// a note, in a file every user may write. Anything else is left as it is, and the lock is not had.
bool FolderLock::refuseUnlessOwn(bool made)
{
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        failure_ = {Failure::Step::Open, errno, 0, {}};
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure_ = {Failure::Step::NotAFile, 0, unsigned(st.st_mode & S_IFMT), {}};
        return false;
    }
    if (!made && st.st_nlink != 1) {
        failure_ = {Failure::Step::SharedFile, 0, 0, {}};
        return false;
    }
    if (!made) {
        QByteArray head;
        if (!readHead(fd_, &head)) {
            failure_ = {Failure::Step::Open, errno, 0, {}};
            return false;
        }
        if (!head.isEmpty() && (!isNote(head) || !mayHoldNote(fd_, st))) {
            failure_ = {Failure::Step::NotALockFile, 0, 0, {}};
            return false;
        }
    }
    if (const QString local = locksStayLocal(mountInfoText(), quint64(st.st_dev)); !local.isEmpty()) {
        failure_ = {Failure::Step::LocalOnly, ENOLCK, 0, local};
        return false;
    }
    return true;
}

FolderLock::Outcome FolderLock::take(const QString& lockFile, bool alone, int waitMs, const Waiting& waiting, Use use)
{
    failure_ = {};
    const QString abs = QFileInfo(lockFile).absoluteFilePath();
    // A lock held on a file the name no longer names keeps nobody out: it is let go, and the
    // lock is taken on what the name names now.
    if (fd_ < 0 || file_ != abs || !stillNamed()) {
        // The files' own marks stay: the program still keeps them open.
        if (fd_ >= 0 && file_ == abs)
            letLockFileGo();
        else
            unlock();
        if (!openFile(abs))
            return Outcome::Unavailable;
    }
    if (alone && !writable_) {
        failure_ = {Failure::Step::OpenForWriting, writeError_, 0, {}};
        return Outcome::Unavailable;
    }
    if (mode_ == Mode::Alone && !alone)
        clearNote();
    QDeadlineTimer deadline(std::max(waitMs, 0));
    for (;;) {
        // In place: a refused change leaves the lock held as it was.
        if (lockCall(fd_, alone ? F_WRLCK : F_RDLCK) == 0) {
            mode_ = alone ? Mode::Alone : Mode::Shared;
            if (alone || use == Use::Look || keeping_)
                return Outcome::Taken;
            // Nobody takes this byte alone: only a lock that cannot be had at all refuses it.
            if (lockCall(fd_, F_RDLCK, kKeptByte) != 0) {
                failure_ = {Failure::Step::Lock, errno, 0, {}};
                return Outcome::Unavailable;
            }
            keeping_ = true;
            return Outcome::Taken;
        }
        if (errno != EAGAIN && errno != EACCES) {
            failure_ = {Failure::Step::Lock, errno, 0, {}};
            break;
        }
        if (deadline.hasExpired() || (waiting && !waiting()))
            break;
        QThread::msleep(20);
    }
    // Whatever was held stays held; a file this lock held nothing on is let go (the files' own
    // marks stay while the program keeps them open).
    if (mode_ == Mode::None) {
        const Failure f = failure_;
        letLockFileGo();
        failure_ = f;
    }
    return failure_.step == Failure::Step::None ? Outcome::Held : Outcome::Unavailable;
}

FolderLock::Outcome FolderLock::lockShared(const QString& lockFile, int waitMs, const Waiting& waiting, Use use)
{
    return take(lockFile, false, waitMs, waiting, use);
}

namespace {

// The byte of a database file that programs keeping it open hold shared: past the engine's own
// lock bytes (2^30 to 2^30 + 511), which it takes with locks of another kind that would meet it.
constexpr off_t kDataKeptByte = (off_t(1) << 30) + 1024;

}

void FolderLock::markKeptOpen(const QString& databaseFile)
{
    if (!keeping_ || markOf(databaseFile) >= 0)
        return;
    const int fd = ::open(QFile::encodeName(databaseFile).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    // Kept to unlock() whatever comes of it (see there).
    struct stat st {};
    ::fstat(fd, &st);
    marks_.push_back({st.st_dev, st.st_ino, fd});
    if (S_ISREG(st.st_mode))
        lockCall(fd, F_RDLCK, kDataKeptByte);
}

int FolderLock::markOf(const QString& databaseFile) const
{
    struct stat st;
    if (::lstat(QFile::encodeName(databaseFile).constData(), &st) != 0)
        return -1;
    for (const Mark& m : marks_)
        if (m.device == st.st_dev && m.inode == st.st_ino)
            return m.fd;
    return -1;
}

bool FolderLock::keptOpenElsewhere(const QString& databaseFile) const
{
    // Asked through this program's own mark, which then meets only the others'.
    const int own = markOf(databaseFile);
    const int fd = own >= 0 ? -1 : ::open(QFile::encodeName(databaseFile).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (own < 0 && fd < 0)
        return false;
    const int asked = own >= 0 ? own : fd;
    // Where that cannot be asked, a step never takes the files from under a program it cannot see.
    const bool kept = byteHeldElsewhere(asked, kDataKeptByte);
    if (fd >= 0)
        ::close(fd);
    return kept;
}

bool FolderLock::stillNamed() const
{
    struct stat held, named;
    return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::lstat(QFile::encodeName(file_).constData(), &named) == 0
        && S_ISREG(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool FolderLock::keptOpenElsewhere() const
{
    if (fd_ < 0)
        return true;
    return byteHeldElsewhere(fd_, kKeptByte);
}

FolderLock::Outcome FolderLock::lockAlone(const QString& lockFile, int waitMs, const Waiting& waiting)
{
    return take(lockFile, true, waitMs, waiting);
}

void FolderLock::setNote(const QString& note)
{
    if (fd_ < 0 || mode_ != Mode::Alone)
        return;
    // Only where a note is the program's to the programs that come next (mayHoldNote).
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !mayHoldNote(fd_, st))
        return;
    const QByteArray text = note.toUtf8();
    if (::ftruncate(fd_, 0) != 0 || text.isEmpty())
        return;
    // Only words for those who wait: a note that cannot be written leaves them a plainer text.
    if (::pwrite(fd_, text.constData(), size_t(text.size()), 0) < 0)
        return;
}

void FolderLock::clearNote()
{
    if (writable_ && ::ftruncate(fd_, 0) != 0)
        return;
}

QString FolderLock::noteOf(const QString& lockFile)
{
    // Read as the lock reads it: never through a link, and only a note, never another file's text.
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st;
    QByteArray head;
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && mayHoldNote(fd, st)
        && readHead(fd, &head);
    ::close(fd);
    return read && isNote(head) ? QString::fromUtf8(head).trimmed() : QString();
}

QString locksStayLocal(const QByteArray& mountInfo, quint64 device)
{
    const QByteArray id = QByteArray::number(major(dev_t(device))) + ':' + QByteArray::number(minor(dev_t(device)));
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields] - type source super-options
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 10 || f[2] != id)
            continue;
        const qsizetype dash = f.indexOf("-", 6);
        if (dash < 0 || dash + 3 >= f.size())
            continue;
        const QByteArray type = f[dash + 1];
        const QList<QByteArray> options = f[5].split(',') + f[dash + 3].split(',');
        const auto has = [&](const char* o) { return options.contains(QByteArray(o)); };
        const char* local = nullptr;
        if (type == "nfs" || type == "nfs4") {
            // Byte locks are fcntl locks: kept here with nolock, local_lock=posix or =all.
            for (const char* o : {"nolock", "local_lock=posix", "local_lock=all"})
                if (!local && has(o))
                    local = o;
        } else if (type == "cifs" || type == "smb3") {
            if (has("nobrl"))
                local = "nobrl";
        } else if (type == "fuse.sshfs") {
            local = "";   // it passes no lock to the server at all
        }
        if (local)
            return QString::fromUtf8(type + (*local ? QByteArray(" ") + local : QByteArray()));
    }
    return {};
}

// ---------------------------------------------------------------- files others write too

EntryKind entryKind(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return EntryKind::Missing;
    return S_ISLNK(st.st_mode) ? EntryKind::Link : S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

namespace {

// exFAT through FUSE answers a name it cannot hold (':', '?') as missing, though its folder is
// there: that is told as the name it is (EINVAL), as NTFS with windows_names tells it.
int makingError(const QString& path, int error)
{
    struct stat dir;
    if (error == ENOENT && ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &dir) == 0
        && S_ISDIR(dir.st_mode))
        return EINVAL;
    return error;
}

}

int createNewFile(const QString& path, unsigned mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode_t(mode));
    if (fd < 0)
        errno = makingError(path, errno);
    return fd;
}

namespace {
std::function<void(const QString&)>& madeFileHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}
}

std::function<void(const QString&)> setMadeFileHook(std::function<void(const QString&)> hook)
{
    std::swap(madeFileHook(), hook);
    return hook;
}

void makeEmptyFile(const QString& path)
{
    const int fd = createNewFile(path, madeMode(path, false));
    if (fd >= 0) {
        fitToPlace(fd, path);
        ::close(fd);
        if (madeFileHook())
            madeFileHook()(path);
        return;
    }
    if (errno == EEXIST)
        throw DbError(err::ObjectExists, QStringLiteral("the file exists already: %1").arg(path), kDatabase);
    const int error = errno;
    throw DbError(err::CannotOpen,
                  QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))),
                  kDatabase, SQLITE_CANTOPEN)
        .withSystemError(error)
        .withFile(QFileInfo(path).absoluteFilePath())
        .writing();
}

bool removeTree(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT;
    // Qt goes into no link below the folder either.
    return S_ISDIR(st.st_mode) ? QDir(path).removeRecursively() : QFile::remove(path);
}

bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag (some network shares): a name held is refused first; the
    // rename itself replaces a name, it never writes through one.
    if (entryKind(to) != EntryKind::Missing) {
        errno = EEXIST;
        return false;
    }
    return std::rename(f.constData(), t.constData()) == 0;
}

bool copyToNewFile(const QString& from, const QString& to)
{
    QFile in(from);
    if (entryKind(from) != EntryKind::File || !in.open(QIODevice::ReadOnly)) {
        errno = entryKind(from) == EntryKind::Missing ? ENOENT : EINVAL;
        return false;
    }
    WholeFile out(to, WholeFile::Place::New);
    bool ok = out.open();
    constexpr qint64 kChunk = 1 << 20;
    while (ok && !in.atEnd()) {
        const QByteArray part = in.read(kChunk);
        ok = !part.isEmpty() ? out.write(part) : (errno = EIO, false);
    }
    ok = ok && out.commit();
    if (!ok)
        errno = out.error() != 0 ? out.error() : errno;
    return ok;
}

QString resolvedName(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? engineName(path) : resolved;
}

QString engineName(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

QString replaceProblem(const QString& path)
{
    switch (entryKind(path)) {
    case EntryKind::Link:
        return QStringLiteral("a link holds the name: %1").arg(QDir::toNativeSeparators(path));
    case EntryKind::Other:
        return QStringLiteral("something other than a file holds the name: %1").arg(QDir::toNativeSeparators(path));
    case EntryKind::Missing:
    case EntryKind::File:
        break;
    }
    return {};
}

// ---------------------------------------------------------------- files written whole

namespace {

// Writes straight through the owner, so that every write's result is the owner's to judge.
class WholeFileDevice : public QIODevice {
public:
    explicit WholeFileDevice(WholeFile& file) : file_(file) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override { return file_.write(data, size) ? size : -1; }

private:
    WholeFile& file_;
};

bool syncAndClose(int fd)
{
    const bool synced = ::fsync(fd) == 0;
    int error = errno;
    // A close can report a write the file system finished only then (a network share).
    const bool closed = ::close(fd) == 0;
    if (synced && !closed)
        error = errno;
    errno = error;
    return synced && closed;
}

// How long a part stays untouched, by its place's clock, before one whose writer cannot be asked
// counts as left by a write that was cut off: far longer than a writer takes between making its
// part and marking it held.
constexpr qint64 kLeftPartSeconds = 60;

}

// A file's entry is on the disk only once its folder is synced. File systems that cannot sync a
// folder (EINVAL) keep their entries by other means.
bool syncFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

WholeFile::WholeFile(const QString& path, Place place, const QString& model)
    : path_(QFileInfo(path).absoluteFilePath()), place_(place), model_(model)
{
}

WholeFile::~WholeFile() { discard(); }

bool WholeFile::fail(int error)
{
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
    return false;
}

bool WholeFile::open()
{
    // What holds the name and is no file is neither written through nor replaced.
    const EntryKind named = entryKind(path_);
    switch (named) {
    case EntryKind::Link:
        return fail(ELOOP);
    case EntryKind::Other:
        return fail(EISDIR);
    case EntryKind::File:
        if (place_ == Place::New)
            return fail(EEXIST);
        break;
    case EntryKind::Missing:
        break;
    }
    // A part of this write's own: no other writer's part is touched, and none takes this one.
    fd_ = createOwnPart(path_, &part_, !model_.isEmpty() ? model_ : named == EntryKind::File ? path_ : QString());
    return fd_ >= 0 || fail(errno);
}

bool WholeFile::write(const char* data, qint64 size)
{
    if (fd_ < 0 || error_ != 0)
        return fail(EBADF);
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

QIODevice* WholeFile::device()
{
    if (!device_)
        device_ = std::make_unique<WholeFileDevice>(*this);
    return device_.get();
}

bool WholeFile::commit()
{
    if (fd_ < 0 || error_ != 0) {
        discard();
        return fail(EBADF);
    }
    // The part stays marked as being written through a second descriptor while the first is
    // closed and checked, until the rename has put it in place.
    const int held = holdPart(part_);
    struct stat written, named;
    const bool same = held >= 0 && ::fstat(fd_, &written) == 0 && ::fstat(held, &named) == 0
        && written.st_dev == named.st_dev && written.st_ino == named.st_ino;
    if (!same) {
        // What the part's name names now is not what this write wrote: it is put nowhere.
        fail(held < 0 ? errno : EBUSY);
        if (held >= 0)
            ::close(held);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    const bool ok = syncAndClose(fd) && putInPlace(part_, path_, place_);
    const int error = errno;
    if (!ok)
        ::unlink(QFile::encodeName(part_).constData());   // this write's own
    ::close(held);
    return ok || fail(error);
}

void WholeFile::discard()
{
    // Only this write's own part, still open here: one another program writes stays.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(QFile::encodeName(part_).constData());
    }
}

bool putInPlace(const QString& written, const QString& path, WholeFile::Place place)
{
    if (place == WholeFile::Place::New ? !renameNoReplace(written, path)
                                       : std::rename(QFile::encodeName(written).constData(),
                                                     QFile::encodeName(path).constData()) != 0)
        return false;
    // The file is in place, whole and synced: a folder that cannot be synced does not undo that.
    syncFolderOf(path);
    return true;
}

namespace {

// The umask of this process, read without changing it.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    // Read by setting it back at once (a kernel without the line).
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The folder shares by a default ACL: what is made in it inherits the ACL.
bool hasDefaultAcl(const QByteArray& folder)
{
    return ::getxattr(folder.constData(), "system.posix_acl_default", nullptr, 0) > 0;
}

// What what is made at path is given, as its place asks (see fitToPlace).
struct PlaceAsks {
    bool known = false;      // the folder could be looked at
    bool inherits = false;   // a default ACL decides: nothing is changed after the making
    mode_t mode = 0;         // permission bits (a folder's with the setgid bit)
    bool giveGroup = false;  // false: the group is what the system gave
    gid_t group = 0;
};

PlaceAsks placeAsks(const QString& path, bool folder, const QString& model)
{
    PlaceAsks asks;
    const mode_t all = folder ? 0777 : 0666;
    struct stat dir, m;
    const QByteArray parent = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::stat(parent.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return asks;
    asks.known = true;
    if (hasDefaultAcl(parent)) {
        asks.inherits = true;
        asks.mode = all;
        return asks;
    }
    // A model that is a link or of another kind stands in for nothing.
    const bool hasModel = !model.isEmpty() && ::lstat(QFile::encodeName(model).constData(), &m) == 0
        && (folder ? S_ISDIR(m.st_mode) : S_ISREG(m.st_mode));
    const bool shared = (dir.st_mode & (S_IWGRP | S_IWOTH | S_ISGID)) != 0;
    // A sticky folder others write (such as /tmp) shares the right to make files, not the files.
    const bool sticky = shared && (dir.st_mode & S_ISVTX);
    if (!shared || sticky) {
        // Only its owner may write here, or what each makes is the maker's: as the umask asks.
        asks.mode = (hasModel ? m.st_mode & 0777 : all) & ~currentUmask();
        // A folder made shared keeps what its place gives: each one's files stay that one's.
        if (sticky && folder && (asks.mode & (S_IWGRP | S_IWOTH)))
            asks.mode |= S_ISVTX;
        if (sticky && folder && (dir.st_mode & S_ISGID))
            asks.mode |= S_ISGID;
        // In a setgid folder the system gives the folder's group to all that is made there.
        asks.giveGroup = hasModel && !(dir.st_mode & S_ISGID);
        asks.group = hasModel ? m.st_gid : 0;
        return asks;
    }
    if (hasModel)
        asks.mode = m.st_mode & 0777;
    else if (folder)
        asks.mode = dir.st_mode & 0777;
    else
        asks.mode = dir.st_mode & 0666;
    if (folder && (dir.st_mode & S_ISGID))
        asks.mode |= S_ISGID;
    // In a setgid folder the system gives the folder's group to all that is made there.
    if (!(dir.st_mode & S_ISGID)) {
        asks.giveGroup = true;
        asks.group = hasModel ? m.st_gid : dir.st_gid;
    }
    return asks;
}

bool memberOf(gid_t group)
{
    if (::geteuid() == 0 || ::getegid() == group)
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

}

unsigned madeMode(const QString& path, bool folder, const QString& model)
{
    const PlaceAsks asks = placeAsks(path, folder, model);
    // Nothing wider than it will be: the umask may narrow it, fitToPlace then widens it.
    return asks.known ? unsigned(asks.mode & 0777) : (folder ? 0700u : 0600u);
}

void fitToPlace(int fd, const QString& path, const QString& model)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return;
    const bool folder = S_ISDIR(st.st_mode);
    const PlaceAsks asks = placeAsks(path, folder, model);
    if (!asks.known || asks.inherits)
        return;
    // Each failure below leaves what the place gives (a group this user is no member of, a share
    // that refuses chgrp or chmod, a stick that shows one owner's files): the work goes on.
    if (asks.giveGroup && st.st_gid != asks.group && ::fchown(fd, uid_t(-1), asks.group) == 0)
        st.st_gid = asks.group;
    if ((st.st_mode & 07777) == asks.mode)
        return;
    // A chmod by a user who is no member of a folder's group drops the setgid bit the system gave
    // it: the folder keeps it.
    if (folder && (st.st_mode & S_ISGID) && !memberOf(st.st_gid))
        return;
    ::fchmod(fd, asks.mode);
}

bool readyToPlace(const QString& written, const QString& model)
{
    const int fd = ::open(QFile::encodeName(written).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        fitToPlace(fd, written, model);
        return syncAndClose(fd);
    }
    ::close(fd);
    errno = EISDIR;
    return false;
}

bool putInPlaceLike(const QString& written, const QString& path, const QString& model, WholeFile::Place place)
{
    return readyToPlace(written, model) && putInPlace(written, path, place);
}

namespace {

// The byte of a part its writer holds (shared) from its making to its rename: past the engine's
// own lock bytes, for a part the engine writes, and asked without being taken.
constexpr off_t kPartByte = (off_t(1) << 30) + 2048;

bool markWriting(int fd)
{
    return lockCall(fd, F_RDLCK, kPartByte) == 0;
}

// This machine in a part's mark: a digest of its name, so that every name fits the mark.
QString hostMark()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    quint32 h = 2166136261u;   // FNV-1a
    for (const char* c = name; *c; ++c)
        h = (h ^ quint8(*c)) * 16777619u;
    return QStringLiteral("%1").arg(h, 8, 16, QLatin1Char('0'));
}

// The name of a part of this writer's own beside path, with the program's mark.
QString partName(const QString& path)
{
    // Joined, not substituted: a '%' in the path stays as it is.
    return path + QStringLiteral(".soranex-") + hostMark() + QLatin1Char('-') + QString::number(::getpid()) + QLatin1Char('-')
        + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')) + QStringLiteral(".part");
}

const QRegularExpression& partPattern()
{
    static const QRegularExpression p(QStringLiteral("^.+\\.soranex-([0-9a-f]{8})-([0-9]+)-[0-9a-f]{16}\\.part(-journal)?$"));
    return p;
}

// A writer holds the part at fd (where that cannot be asked, it counts as held).
bool beingWritten(int fd)
{
    return byteHeldElsewhere(fd, kPartByte);
}

// The process is still there on this machine.
bool running(qint64 pid)
{
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

qint64 secondsBetween(const struct timespec& later, const struct timespec& earlier)
{
    return qint64(later.tv_sec) - qint64(earlier.tv_sec) - (later.tv_nsec < earlier.tv_nsec ? 1 : 0);
}

// Byte locks taken on this place reach every machine that writes it.
bool locksReachEveryMachine(dev_t device)
{
    return locksStayLocal(mountInfoText(), quint64(device)).isEmpty();
}

// The part at name in dir (descriptor dirFd) nobody holds, left behind: see removeLeftParts.
bool leftBehind(int dirFd, const QString& name, const QRegularExpressionMatch& mark, const struct timespec& placeNow,
                const std::function<bool()>& reach)
{
    const QByteArray n = QFile::encodeName(name);
    struct stat st;
    if (::fstatat(dirFd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false;
    const bool thisMachine = mark.captured(1) == hostMark();
    if (!thisMachine && !reach())
        return false;
    const qint64 untouched = secondsBetween(placeNow, st.st_mtim);
    if (thisMachine ? running(mark.captured(2).toLongLong()) && untouched <= kLeftPartSeconds : untouched <= kLeftPartSeconds)
        return false;
    const int fd = ::openat(dirFd, n.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held;
    const bool left = ::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino
        && (S_ISDIR(held.st_mode) || held.st_nlink == 1) && !beingWritten(fd);
    ::close(fd);
    return left;
}

}

void removeLeftParts(const QString& folder, const struct timespec& placeNow)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int dirFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    // Asked of the mounts only where another machine's part is met.
    int reaches = -1;
    const auto reach = [&] {
        struct stat place;
        if (reaches < 0)
            reaches = ::fstat(dirFd, &place) == 0 && locksReachEveryMachine(place.st_dev) ? 1 : 0;
        return reaches == 1;
    };
    const QDir dir(QFile::decodeName(path));
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QRegularExpressionMatch mark = partPattern().match(name);
        if (!mark.hasMatch())
            continue;
        // A journal goes with its part, or alone where its part is gone and it is left as a part is.
        const bool journal = !mark.captured(3).isEmpty();
        if (journal && names.contains(name.chopped(8)))
            continue;
        if (!leftBehind(dirFd, name, mark, placeNow, reach))
            continue;
        struct stat st;
        const QByteArray n = QFile::encodeName(name);
        if (::fstatat(dirFd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            removeTree(dir.filePath(name));
            continue;
        }
        if (::unlinkat(dirFd, n.constData(), 0) == 0 && !journal) {
            const QByteArray j = n + "-journal";
            if (::fstatat(dirFd, j.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                ::unlinkat(dirFd, j.constData(), 0);
        }
    }
    ::close(dirFd);
}

bool makeFolder(const QString& path)
{
    // Made under a name of its own and renamed into place once it is fitted: another program
    // making the same folder at that moment never finds one this user alone may enter.
    const QString clean = QDir::cleanPath(path);
    const QString made = partName(clean);
    const QByteArray name = QFile::encodeName(made);
    if (::mkdir(name.constData(), mode_t(madeMode(clean, true))) != 0) {
        errno = makingError(made, errno);
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0;
    if (ok) {
        markWriting(fd);   // where a folder cannot be marked, its mark's process tells
        fitToPlace(fd, clean);
        struct stat st;
        if (::fstat(fd, &st) == 0)
            removeLeftParts(QFileInfo(clean).absolutePath(), st.st_mtim);
        ok = renameNoReplace(made, clean);
    }
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        ::rmdir(name.constData());
    errno = error;
    return ok;
}

int createOwnPart(const QString& path, QString* part, const QString& model)
{
    const unsigned mode = madeMode(path, false, model);
    for (int tries = 0; tries < 16; ++tries) {
        // The process id keeps this machine's writers apart, the random tag other machines'.
        const QString name = partName(path);
        const int fd = createNewFile(name, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        if (!markWriting(fd)) {
            const int error = errno;
            ::close(fd);
            ::unlink(QFile::encodeName(name).constData());
            errno = error;
            return -1;
        }
        fitToPlace(fd, name, model);
        // What this write made tells the place's own clock.
        struct stat st;
        if (::fstat(fd, &st) == 0)
            removeLeftParts(QFileInfo(name).absolutePath(), st.st_mtim);
        *part = name;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

int holdPart(const QString& part)
{
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!markWriting(fd)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// ---------------------------------------------------------------- backup copies

namespace {

// The engine tells a write that found no room without the system's reason: the disk holds less
// than the copy needs (ENOSPC), or, with room for it, a limit on the file's size stopped it (EFBIG).
int whyFull(const QString& part, const QString& source)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(QFileInfo(part).absolutePath()).constData(), &st) == 0
        && qint64(st.f_bavail) * qint64(st.f_frsize) + QFileInfo(part).size() < QFileInfo(source).size())
        return ENOSPC;
    rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return EFBIG;
    return 0;
}

}

void backupDatabase(const QString& sourcePath, const QString& targetPath)
{
    const QString source = QFileInfo(sourcePath).absoluteFilePath();
    const QString target = QFileInfo(targetPath).absoluteFilePath();
    requireFile(source);
    // A link or a file of another kind in the copy's place is no older copy: it stays as it is.
    if (const QString problem = replaceProblem(target); !problem.isEmpty())
        throw DbError(err::CannotOpen, problem, kDatabase, SQLITE_CANTOPEN);
    // Another workstation's backup of the same name writes its own part, held, and that stays.
    QString part;
    const int fd = createOwnPart(target, &part, entryKind(target) == EntryKind::File ? target : QString());
    if (fd < 0) {
        const int error = errno;
        throw DbError(err::CannotOpen,
                      QStringLiteral("cannot make a copy beside %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(error))),
                      kDatabase, SQLITE_CANTOPEN)
            .withSystemError(error)
            .withFile(target)
            .writing();
    }
    // Held open to the end: closing it while the engine has the part open would drop the
    // engine's locks on it.
    struct Part {
        int fd;
        QString name;
        bool placed = false;
        ~Part()
        {
            ::close(fd);
            if (!placed)
                removeWithJournal(name);
        }
    } own{fd, part};
    {
        Raw src(source, SQLITE_OPEN_READONLY);
        Raw dst(engineName(part), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
        detail::clearFileFailure();
        sqlite3_backup* b = sqlite3_backup_init(dst.db, "main", src.db, "main");
        if (!b)
            detail::throwEngine(dst.db, kDatabase);
        // A writer elsewhere may hold the source for a moment: wait as a statement would.
        QDeadlineTimer deadline(defaultBusyTimeout());
        int rc;
        for (;;) {
            rc = sqlite3_backup_step(b, -1);
            if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && !deadline.hasExpired()) {
                QThread::msleep(20);
                continue;
            }
            break;
        }
        const int finish = sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            throw DbError::fromEngine(rc, QString::fromUtf8(sqlite3_errstr(rc)), kDatabase)
                .withSystemError((rc & 0xff) == SQLITE_FULL ? whyFull(part, source) : 0)
                .orSystemError(sqlite3_system_errno(dst.db));
        if (finish != SQLITE_OK)
            detail::throwEngine(dst.db, kDatabase);
        const QStringList found = integrityFindings(dst.db);
        if (!found.isEmpty())
            throw DbError(err::NotADatabase, QStringLiteral("the copy failed its check: %1").arg(found.first()),
                          kDatabase);
    }
    // Synced, then renamed over an older copy in one step; a failure leaves it as it was.
    if (::fsync(fd) != 0 || !putInPlace(part, target, WholeFile::Place::Replace))
        throw DbError(err::DiskError, QStringLiteral("cannot put the copy in place: %1").arg(target), kDatabase)
            .withSystemError(errno)
            .withFile(target)
            .writing();
    own.placed = true;
}

}
