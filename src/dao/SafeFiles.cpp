#include "dao/SafeFiles.h"

#include "dao/Database.h"
#include "dao/DbError.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
        // A note is only ever written into a file every user may write, as the program makes it:
        // text in a file of narrower mode is someone's own.
        if (!head.isEmpty() && (!isNote(head) || (st.st_mode & 0666) != 0666)) {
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
    if (fd_ < 0 || file_ != abs) {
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
    // Whatever was held stays held; a file this lock held nothing on is let go.
    if (mode_ == Mode::None) {
        const Failure f = failure_;
        unlock();
        failure_ = f;
    }
    return failure_.step == Failure::Step::None ? Outcome::Held : Outcome::Unavailable;
}

FolderLock::Outcome FolderLock::lockShared(const QString& lockFile, int waitMs, const Waiting& waiting, Use use)
{
    return take(lockFile, false, waitMs, waiting, use);
}

bool FolderLock::keptOpenElsewhere() const
{
    if (fd_ < 0)
        return true;
    struct ::flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kKeptByte;
    fl.l_len = 1;
    return fcntlCall(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

FolderLock::Outcome FolderLock::lockAlone(const QString& lockFile, int waitMs, const Waiting& waiting)
{
    return take(lockFile, true, waitMs, waiting);
}

void FolderLock::setNote(const QString& note)
{
    if (fd_ < 0 || mode_ != Mode::Alone)
        return;
    // Only where every user may write: a note in a file of narrower mode would make it look like
    // someone's own file to the programs that come next.
    struct stat st;
    if (::fstat(fd_, &st) != 0 || (st.st_mode & 0666) != 0666)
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
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & 0666) == 0666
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

int createNewFile(const QString& path, unsigned mode)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode_t(mode));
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
    const int fd = createNewFile(path);
    if (fd >= 0) {
        ::close(fd);
        if (madeFileHook())
            madeFileHook()(path);
        return;
    }
    if (errno == EEXIST)
        throw DbError(err::ObjectExists, QStringLiteral("the file exists already: %1").arg(path), kDatabase);
    throw DbError(err::CannotOpen,
                  QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                  kDatabase, SQLITE_CANTOPEN);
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

bool copyToNewFile(const QString& from, const QString& to, unsigned mode)
{
    QFile in(from);
    if (entryKind(from) != EntryKind::File || !in.open(QIODevice::ReadOnly)) {
        errno = entryKind(from) == EntryKind::Missing ? ENOENT : EINVAL;
        return false;
    }
    const int fd = createNewFile(to, mode);
    if (fd < 0)
        return false;
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(to);
        errno = EIO;
        return false;
    }
    bool ok = true;
    constexpr qint64 kChunk = 1 << 20;
    while (ok && !in.atEnd()) {
        const QByteArray part = in.read(kChunk);
        ok = !part.isEmpty() && out.write(part) == part.size();
    }
    ok = ok && out.flush();
    const int error = errno;
    out.close();
    if (!ok) {
        QFile::remove(to);
        errno = error != 0 ? error : EIO;
    }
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

// ---------------------------------------------------------------- backup copies

void backupDatabase(const QString& sourcePath, const QString& targetPath)
{
    const QString source = QFileInfo(sourcePath).absoluteFilePath();
    const QString target = QFileInfo(targetPath).absoluteFilePath();
    requireFile(source);
    // A link or a file of another kind in the copy's place is no older copy: it stays as it is.
    if (const QString problem = replaceProblem(target); !problem.isEmpty())
        throw DbError(err::CannotOpen, problem, kDatabase, SQLITE_CANTOPEN);
    const QString part = target + QStringLiteral(".part");
    removeWithJournal(part);
    makeEmptyFile(part);
    try {
        {
            Raw src(source, SQLITE_OPEN_READONLY);
            Raw dst(engineName(part), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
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
                detail::throwEngineCode(rc, nullptr, kDatabase);
            if (finish != SQLITE_OK)
                detail::throwEngine(dst.db, kDatabase);
            const QStringList found = integrityFindings(dst.db);
            if (!found.isEmpty())
                throw DbError(err::NotADatabase, QStringLiteral("the copy failed its check: %1").arg(found.first()),
                              kDatabase);
        }
        // rename() replaces an older copy in one step; a failure leaves it as it was.
        if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
            throw DbError(err::DiskError, QStringLiteral("cannot put the copy in place: %1").arg(target), kDatabase);
    } catch (...) {
        removeWithJournal(part);
        throw;
    }
}

}
