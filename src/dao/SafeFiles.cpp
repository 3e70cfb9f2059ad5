#include "dao/SafeFiles.h"

#include "dao/Database.h"
#include "dao/DbError.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    sqlite3_extended_result_codes(db, 1);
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
    db_ = openRaw(path_, SQLITE_OPEN_READWRITE);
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
    if (QFileInfo::exists(target))
        throw DbError(err::ObjectExists, QStringLiteral("the file exists already: %1").arg(target), kDatabase);
    {
        Stmt v(db_, QStringLiteral("VACUUM INTO ?"), kDatabase);
        v.bind(1, target);
        try {
            v.step();
        } catch (...) {
            removeWithJournal(target);
            throw;
        }
    }
    try {
        Raw copy(target, SQLITE_OPEN_READONLY);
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

int lockCall(int fd, short type)
{
    struct ::flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockByte;
    fl.l_len = 1;
    for (;;) {
        const int rc = systemCalls().fcntl ? systemCalls().fcntl(fd, F_OFD_SETLK, &fl) : ::fcntl(fd, F_OFD_SETLK, &fl);
        if (rc == 0 || errno != EINTR)
            return rc;
    }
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
}

bool FolderLock::openFile(const QString& abs)
{
    const QByteArray name = QFile::encodeName(abs);
    // Made here: every user of the folder must be able to take it alone, whatever the umask.
    fd_ = openCall(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        ::fchmod(fd_, 0666);
    } else if (errno == EEXIST) {
        fd_ = openCall(name.constData(), O_RDWR | O_CLOEXEC, 0);
    }
    if (fd_ >= 0) {
        writable_ = true;
        struct stat st;
        // One this user made before with a narrower mode is opened up for the others.
        if (::fstat(fd_, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0666) != 0666)
            ::fchmod(fd_, 0666);
    } else {
        writeError_ = errno;
        // Shared needs only reading: a program that cannot write here still keeps steps out.
        fd_ = openCall(name.constData(), O_RDONLY | O_CLOEXEC, 0);
        if (fd_ < 0) {
            failure_ = {Failure::Step::Open, errno};
            return false;
        }
    }
    file_ = abs;
    return true;
}

FolderLock::Outcome FolderLock::take(const QString& lockFile, bool alone, int waitMs, const Waiting& waiting)
{
    failure_ = {};
    const QString abs = QFileInfo(lockFile).absoluteFilePath();
    if (fd_ < 0 || file_ != abs) {
        unlock();
        if (!openFile(abs))
            return Outcome::Unavailable;
    }
    if (alone && !writable_) {
        failure_ = {Failure::Step::OpenForWriting, writeError_};
        return Outcome::Unavailable;
    }
    if (mode_ == Mode::Alone && !alone)
        clearNote();
    QDeadlineTimer deadline(std::max(waitMs, 0));
    for (;;) {
        // In place: a refused change leaves the lock held as it was.
        if (lockCall(fd_, alone ? F_WRLCK : F_RDLCK) == 0) {
            mode_ = alone ? Mode::Alone : Mode::Shared;
            return Outcome::Taken;
        }
        if (errno != EAGAIN && errno != EACCES) {
            failure_ = {Failure::Step::Lock, errno};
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

FolderLock::Outcome FolderLock::lockShared(const QString& lockFile, int waitMs, const Waiting& waiting)
{
    return take(lockFile, false, waitMs, waiting);
}

FolderLock::Outcome FolderLock::lockAlone(const QString& lockFile, int waitMs, const Waiting& waiting)
{
    return take(lockFile, true, waitMs, waiting);
}

void FolderLock::setNote(const QString& note)
{
    if (fd_ < 0 || mode_ != Mode::Alone)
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
    QFile f(lockFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(400)).trimmed();
}

// ---------------------------------------------------------------- backup copies

void backupDatabase(const QString& sourcePath, const QString& targetPath)
{
    const QString source = QFileInfo(sourcePath).absoluteFilePath();
    const QString target = QFileInfo(targetPath).absoluteFilePath();
    requireFile(source);
    const QString part = target + QStringLiteral(".part");
    removeWithJournal(part);
    try {
        {
            Raw src(source, SQLITE_OPEN_READONLY);
            Raw dst(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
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
