#include "common/dbAccess.h"

#include "dao/Maintenance.h"
#include "dao/SafeFiles.h"
#include "runtime/Convert.h"
#include "runtime/Dialogs.h"
#include "runtime/ProgramEnd.h"
#include "common/Global.h"
#include "common/Schema.h"
#include "dao/DbError.h"
#include "ui/Guard.h"

#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dbAccess {

dao::Workspace gWorkspace;
dao::Database gDB;
dao::Database gSlipDB;

namespace {

// Once a database is open: the files close when the program ends, and damage the start-up
// did not meet is worded where it is met, the exception barrier's alert included.
void ensureProgramHooks()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        program::addShutdownHook([] { CloseAll(); });
        ui::setErrorText(damageMessage);
    }
}

// The file as the user knows it: relative to the working folder.
QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::current().relativeFilePath(QFileInfo(path).absoluteFilePath()));
}

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }

dao::FolderLock& filesLock()
{
    static dao::FolderLock lock;
    return lock;
}

bool& lockPassesThrough()
{
    static bool pass = false;
    return pass;
}

QString filesLockPath() { return QDir::current().absoluteFilePath(QStringLiteral(".soranex-files.lck")); }

// How long an open waits for a step that holds the files alone elsewhere (a compaction or a
// year-end of large files takes minutes); a caller that retries itself waits as for a lock.
constexpr int kStepWaitMs = 15 * 60 * 1000;

// What a program waiting for the files is told: the step the other workstation runs, as that
// one wrote it into the lock file.
QString waitText()
{
    const QString what = dao::FolderLock::noteOf(filesLockPath());
    return (what.isEmpty() ? QStringLiteral("他の端末がデータを使用中です。")
                           : QStringLiteral("他の端末で「%1」を実行中です。").arg(what))
        + QLatin1Char('\r') + QStringLiteral("終わるまでお待ちください。");
}

// Shows the waiting text while a wait lasts (again now and then, so that it stays drawn) and
// hides it when the wait is over.
class WaitNote {
public:
    ~WaitNote()
    {
        if (shown_)
            dialogs::service().closeMessage();
    }
    bool operator()()
    {
        if (!shown_ || since_.hasExpired(1000)) {
            dialogs::service().showMessage(waitText());
            shown_ = true;
            since_.start();
        }
        return true;
    }

private:
    bool shown_ = false;
    QElapsedTimer since_;
};

[[noreturn]] void throwFilesLocked(const QString& text = QStringLiteral("database is locked"))
{
    throw dao::DbError(dao::err::Locked, text, QStringLiteral("DAO.Workspace"));
}

// Before any file of the folder opens: a step holding the files alone elsewhere is waited out
// (saying so), and none can start while this program has the files open. Where the lock cannot
// be had at all, the files open without it; no step of this program renames them then.
void holdFilesShared()
{
    if (filesLock().mode() != dao::FolderLock::Mode::None && filesLock().file() == filesLockPath())
        return;
    WaitNote note;
    const auto waiting = [&note] { return note(); };
    const int waitMs = lockPassesThrough() ? dao::defaultBusyTimeout() : kStepWaitMs;
    if (filesLock().lockShared(filesLockPath(), waitMs, waiting) == dao::FolderLock::Outcome::Held) {
        const QString what = dao::FolderLock::noteOf(filesLockPath());
        throwFilesLocked(what.isEmpty() ? QStringLiteral("database is locked")
                                        : QStringLiteral("他の端末で「%1」が終わらないため、開けませんでした。").arg(what));
    }
}

// The program's words for a lock that cannot be had at all.
QString lockProblem(const dao::FolderLock::Failure& f)
{
    const QString file = QStringLiteral("作業フォルダーのロックファイル ") + shownPath(filesLockPath());
    const QString why = QStringLiteral("（%1）").arg(QString::fromLocal8Bit(std::strerror(f.error)));
    switch (f.step) {
    case dao::FolderLock::Failure::Step::Open:
        return file + QStringLiteral(" を開けません") + why + QStringLiteral("。");
    case dao::FolderLock::Failure::Step::OpenForWriting:
        return file + QStringLiteral(" に書き込めません") + why + QStringLiteral("。");
    case dao::FolderLock::Failure::Step::Lock:
    case dao::FolderLock::Failure::Step::None:
        break;
    }
    return file + QStringLiteral(" をロックできません") + why + QStringLiteral("。");
}

// The file lies where nothing can be written: a read-only mount, or a folder or file this user
// may not write.
bool onReadOnlyPlace(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct statvfs fs;
    if (::statvfs(folder.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return true;
    for (const QByteArray& p : {folder, QFile::encodeName(path)})
        if (::access(p.constData(), W_OK) != 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
            return true;
    return false;
}

// What a change cut off in the middle left beside the file, which the engine must write back
// (a hot rollback journal) or fold in (a WAL) before it can read the file.
QString unfinishedChange(const QString& path)
{
    for (const char* side : {"-journal", "-wal"})
        if (isFile(path + QLatin1String(side)))
            return shownPath(path + QLatin1String(side));
    return {};
}

// Why the file at path could not be opened: what the file system tells first, then what the
// error or the failed repair tells.
QString fileReason(const QString& path, const dao::DbError& e, bool damaged)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return reasonForSystemError(errno);
    if (S_ISDIR(st.st_mode))
        return reasonForSystemError(EISDIR);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("はデータベースファイルではありません。");
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return reasonForSystemError(errno);
    ::close(fd);
    if (damaged || e.isDamaged())
        return QStringLiteral("が壊れています。");
    if (e.number() == dao::err::ReadOnly && onReadOnlyPlace(path)) {
        const QString left = unfinishedChange(path);
        return QStringLiteral("は読み取り専用の場所にあるため開けません。")
            + (left.isEmpty() ? QString()
                              : QStringLiteral("途中で終わった書き込み（%1）を戻すには書き込みが必要です。").arg(left));
    }
    if (e.isLocked())
        return QStringLiteral("は他で使用中です。");
    return QStringLiteral("を開けません。");
}

// The lines naming the file and why it could not be opened.
QString whyNotOpened(const QString& path, const dao::DbError& e, bool damaged)
{
    QStringList lines{shownPath(path) + QLatin1Char(' ') + fileReason(path, e, damaged)};
    const bool missing = !QFileInfo::exists(path);
    if (missing && path == masterDbPath()) {
        if (!Global::gNendoFile)
            lines << QStringLiteral("NENDO ファイルがありません。");
        else if (Global::gNendo < 1 || Global::gNendo > 9999)
            lines << QStringLiteral("NENDO ファイルから年度を読み取れません。");
    }
    if (missing) {
        // What an interrupted compaction left behind (see recoverInterruptedCompaction).
        QStringList left;
        for (const QString& f : {previousVersionPath(path), compactedCopyPath(path)})
            if (isFile(f))
                left << shownPath(f);
        if (!left.isEmpty())
            lines << QStringLiteral("データ最適化の途中で残ったファイルがあります：") + left.join(QStringLiteral("、"));
        const QString compacted = compactedCopyPath(path);
        if (isFile(compacted) && isFile(previousVersionPath(path)))
            lines << shownPath(compacted) + QStringLiteral(" が壊れています。");
    }
    return lines.join(QLatin1Char('\r'));
}

// damaged: the file is known to be damaged (its repair failed).
[[noreturn]] void openFailed(const dao::DbError& error, const QString& path, bool damaged = false)
{
    // A file that can only be read cannot be opened when the engine must write to open it: the
    // engine tells that as a disk fault or a file it cannot open, but the cause is the place.
    const bool readOnly = !path.isEmpty() && !damaged && !unfinishedChange(path).isEmpty()
        && ::access(QFile::encodeName(path).constData(), R_OK) == 0 && onReadOnlyPlace(path)
        && (error.number() == dao::err::ReadOnly || error.number() == dao::err::DiskError
            || error.number() == dao::err::CannotOpen);
    const dao::DbError e = readOnly ? dao::DbError(dao::err::ReadOnly, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)),
                                                   error.source(), SQLITE_READONLY)
                                    : error;
    QString text = QStringLiteral("エラー番号 ") + convert::strText(e.number()) + e.source()
        + QStringLiteral(" でエラーが発生しました。 ") + QLatin1Char('\r') + e.description();
    if (!path.isEmpty())
        text += QLatin1Char('\r') + whyNotOpened(path, e, damaged);
    dialogs::service().systemMessage(text, QStringLiteral("エラー"), DialogService::Buttons::Ok);
    program::endProgram(1);
}

bool heldByAnother(const QString& path)
{
    try {
        dao::ExclusiveHold hold(path);
    } catch (const dao::DbError& e) {
        return e.isLocked();
    }
    return false;
}

// A compaction interrupted between its two renames leaves the previous version and the
// compacted copy but no file under the database's own name. The copy had passed its checks
// before the file was renamed: when it still passes the engine's check it takes the name.
void recoverInterruptedCompaction(const QString& path)
{
    const QString compacted = compactedCopyPath(path);
    if (QFileInfo::exists(path) || !isFile(compacted) || !isFile(previousVersionPath(path)))
        return;
    // A compaction still running holds its previous version between its two renames and puts
    // the copy in place itself: that is waited out as a lock is.
    if (heldByAnother(previousVersionPath(path))) {
        QDeadlineTimer deadline(dao::defaultBusyTimeout());
        while (!QFileInfo::exists(path) && !deadline.hasExpired())
            QThread::msleep(20);
        return;
    }
    try {
        if (!dao::integrityCheck(compacted).isEmpty())
            return;
    } catch (const dao::DbError&) {
        return;
    }
    if (QFile::rename(compacted, path))
        QFile::remove(compacted + QStringLiteral("-journal"));
}

}

QString programSchemaOf(const QString& path)
{
    return QFileInfo(path).fileName().compare(QFileInfo(slipDbPath()).fileName(), Qt::CaseInsensitive) == 0
        ? schema::slipSql()
        : schema::masterSql();
}

QString companionOf(const QString& path)
{
    return QFileInfo(path).fileName().compare(QFileInfo(slipDbPath()).fileName(), Qt::CaseInsensitive) == 0 ? masterDbPath()
                                                                                                          : slipDbPath();
}

namespace {

// One repair of a damaged file, told with what it could not read back (or that it lost
// nothing). A file the repair cannot read ends the program with the fatal message; so does
// one that another program holds, told as held, not as damaged.
void repairOrEnd(const QString& path)
{
    try {
        // The repair replaces the file: only while no other program has the files open.
        FilesAlone alone(QStringLiteral("データベースの修復"), dao::defaultBusyTimeout());
        if (alone.state() == FilesAlone::State::InUse)
            throwFilesLocked();
        if (alone.state() == FilesAlone::State::Unavailable)
            throw dao::DbError(dao::err::Locked, alone.problem(), QStringLiteral("DAO.Workspace"));
        const dao::RepairReport report = dao::repairDatabase(path, programSchemaOf(path), companionOf(path));
        dialogs::service().alert(repairLossMessage(path, report));
    } catch (const dao::DbError& re) {
        filesLock().unlock();
        openFailed(re, path, !re.isLocked());
    }
}

// What a compaction or a repair killed between its renames left for the next open to finish.
bool leftBehind(const QString& path)
{
    if (QFileInfo::exists(path))
        return false;
    return isFile(path + QStringLiteral(".repairing"))
        || (isFile(compactedCopyPath(path)) && isFile(previousVersionPath(path)));
}

// Finishes it under the lock alone: another program finishing it too, or opening the files
// meanwhile, would find them half renamed.
void finishLeftBehind(const QString& path)
{
    FilesAlone alone(QStringLiteral("中断されたデータ最適化の仕上げ"), dao::defaultBusyTimeout(),
                     [&] { return leftBehind(path); });
    if (alone.state() == FilesAlone::State::Taken) {
        recoverInterruptedCompaction(path);
        dao::finishInterruptedRepair(path);
        return;
    }
    if (!leftBehind(path)) {
        // Another program finished it while this one waited.
        holdFilesShared();
        return;
    }
    const dao::DbError e(dao::err::Locked,
                         alone.state() == FilesAlone::State::InUse ? QStringLiteral("database is locked") : alone.problem(),
                         QStringLiteral("DAO.Workspace"));
    if (lockPassesThrough())
        throw e;
    openFailed(e, path);
}

// One repair on a damaged file, then the general message.
dao::Database openOrEnd(const dao::Workspace& ws, const QString& path)
{
    try {
        holdFilesShared();
    } catch (const dao::DbError& e) {
        if (lockPassesThrough())
            throw;
        openFailed(e, path);
    }
    if (leftBehind(path))
        finishLeftBehind(path);
    bool repaired = false;
    for (;;) {
        try {
            return ws.openDatabase(path);
        } catch (const dao::DbError& e) {
            if (e.isLocked() && lockPassesThrough())
                throw;
            if (e.number() != dao::err::NotADatabase || repaired)
                openFailed(e, path);
            repaired = true;
            repairOrEnd(path);
        }
    }
}

// The files of the two that the engine's check finds damaged.
QStringList damagedFiles()
{
    QStringList found;
    for (const QString& path : {masterDbPath(), slipDbPath()}) {
        if (!isFile(path))
            continue;
        try {
            if (!dao::integrityCheck(path).isEmpty())
                found << path;
        } catch (const dao::DbError& e) {
            if (e.isDamaged())
                found << path;
        }
    }
    return found;
}

}

QString reasonForSystemError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("が見つかりません。");
    case EISDIR:
        return QStringLiteral("はフォルダです。");
    case EACCES:
    case EPERM:
        return QStringLiteral("を読み取りできません。");
    default:
        return QStringLiteral("を開けません（%1）。").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

void startupReads(const std::function<void()>& reads)
{
    bool repaired = false;
    for (;;) {
        try {
            reads();
            return;
        } catch (const dao::DbError& e) {
            if (!e.isDamaged())
                throw;
            CloseAll();
            const QStringList damaged = damagedFiles();
            if (repaired || damaged.isEmpty())
                openFailed(e, damaged.value(0), !damaged.isEmpty());
            repaired = true;
            for (const QString& path : damaged)
                repairOrEnd(path);
        }
    }
}

const QString RepairAdvice = QStringLiteral("メニューの「データ最適化」で修復してください。");

QString damageMessage(const std::exception& e)
{
    const auto* db = dynamic_cast<const dao::DbError*>(&e);
    if (!db || !db->isDamaged())
        return {};
    QStringList files;
    for (const QString& path : damagedFiles())
        files << shownPath(path);
    const QString which =
        files.isEmpty() ? QStringLiteral("データベース") : files.join(QStringLiteral("、")) + QLatin1Char(' ');
    return which + QStringLiteral("が壊れているため、処理を中止しました。") + QLatin1Char('\r') + RepairAdvice;
}

QString compactedCopyPath(const QString& path)
{
    return path.chopped(4) + QStringLiteral("N.MDB");
}

QString previousVersionPath(const QString& path)
{
    return path.chopped(4) + QStringLiteral(".BAK");
}

QString repairLossMessage(const QString& path, const dao::RepairReport& report)
{
    // Told also when nothing was lost: the file was replaced and the original lies beside it.
    QString text = QStringLiteral("データベース ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())
        + (report.lost.empty() ? QStringLiteral(" を修復しました。読み取れなかったデータはありません。")
                               : QStringLiteral(" を修復しましたが、読み取れなかったデータがあります。"));
    for (const dao::LostRows& l : report.lost)
        text += QLatin1Char('\r') + l.table + QStringLiteral("：")
            + (l.rows < 0 ? QStringLiteral("件数不明")
                          : (l.atMost ? QStringLiteral("最大") : QString()) + QString::number(l.rows) + QStringLiteral("件"));
    text += QLatin1Char('\r') + QStringLiteral("元のファイルは ") + QDir::toNativeSeparators(report.damagedCopy)
        + QStringLiteral(" に残しています。");
    return text;
}

LockPassThrough::LockPassThrough() : previous_(lockPassesThrough()) { lockPassesThrough() = true; }
LockPassThrough::~LockPassThrough() { lockPassesThrough() = previous_; }

QString yearText() { return QString::number(Global::gNendo); }

QString nendoFileName()
{
    const QStringList files = QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (files.contains(QStringLiteral("NENDO")))
        return QStringLiteral("NENDO");
    for (const QString& f : files)
        if (f.toUpper() == QLatin1String("NENDO"))
            return f;
    return {};
}

int32_t readNendoFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The first item as list input reads it: blanks and line ends before it are skipped, a
    // comma, blank or line end ends it.
    const QString text = QString::fromLatin1(f.readAll());
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    int j = i;
    while (j < text.size() && text.at(j) != QLatin1Char(',') && !text.at(j).isSpace())
        ++j;
    const auto n = convert::readNumber(text.mid(i, j - i));
    return n ? convert::roundToInt32(*n) : 0;
}

QString masterDbPath()
{
    return Global::gNendoFile ? yearText() + QStringLiteral("/MASTER.MDB") : QStringLiteral("MASTER.MDB");
}

QString slipDbPath() { return yearText() + QStringLiteral("/SLIP.MDB"); }

QString slipConnect()
{
    return QStringLiteral(";DATABASE=") + QDir::current().absoluteFilePath(slipDbPath());
}

void OpenDB()
{
    ensureProgramHooks();
    // The year is read under the lock: a year-end that ran meanwhile has named the new one.
    try {
        holdFilesShared();
    } catch (const dao::DbError& e) {
        if (lockPassesThrough())
            throw;
        openFailed(e, {});
    }
    const QString nendo = nendoFileName();
    Global::gNendoFile = !nendo.isEmpty();
    if (Global::gNendoFile)
        Global::gNendo = readNendoFile(nendo);
    gWorkspace = dao::Workspace::defaultWorkspace();
    gDB = openOrEnd(gWorkspace, masterDbPath());
}

void OpenMasterDB()
{
    ensureProgramHooks();
    gWorkspace = dao::Workspace::defaultWorkspace();
    gDB = openOrEnd(gWorkspace, masterDbPath());
}

bool HoldFiles()
{
    try {
        holdFilesShared();
    } catch (const dao::DbError&) {
        return false;
    }
    return true;
}

void OpenSlipDB()
{
    ensureProgramHooks();
    if (!gWorkspace.isOpen())
        gWorkspace = dao::Workspace::defaultWorkspace();
    gSlipDB = openOrEnd(gWorkspace, slipDbPath());
    EnsureSlipIndexes(gSlipDB);
}

void EnsureSlipIndexes(const dao::Database& slipDb)
{
    // Only speed depends on them: a file that cannot take them now (read-only, locked by
    // another user, damaged) is read as it is, and a damaged one fails at its first read.
    try {
        for (const QString& statement : schema::slipIndexStatements())
            slipDb.execute(statement);
        for (const QString& name : schema::slipRetiredIndexes())
            slipDb.execute(QStringLiteral("DROP INDEX IF EXISTS ") + name);
    } catch (const dao::DbError&) {
    }
}

bool TableExists(const dao::Database& db, const QString& name)
{
    const QString key = name.trimmed().toLower();
    bool found = false;
    for (const QString& t : db.tableNames())
        if (t.trimmed().toLower() == key)
            found = true;
    return found;
}

bool AttachTable(dao::Database& db, const QString& localName, const QString& sourceName, const QString& connect)
{
    if (TableExists(db, localName)) {
        dialogs::service().alert(QStringLiteral("アタッチに失敗しました。"));
        return false;
    }
    QString path;
    for (const QString& part : connect.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (part.trimmed().startsWith(QLatin1String("DATABASE="), Qt::CaseInsensitive))
            path = part.trimmed().mid(9);
    db.linkTable(localName, sourceName, path);
    return true;
}

void DetachTable(dao::Database& db, const QString& name)
{
    if (db.isLink(name))
        db.unlinkTable(name);
    else
        db.dropTable(name);
}

void CloseAll()
{
    gSlipDB.close();
    gDB.close();
    gWorkspace.close();
    filesLock().unlock();
}

FilesAlone::FilesAlone(const QString& what, int waitMs, const std::function<bool()>& stillNeeded)
{
    WaitNote note;
    const auto waiting = [&] { return (!stillNeeded || stillNeeded()) && note(); };
    switch (filesLock().lockAlone(filesLockPath(), waitMs, waiting)) {
    case dao::FolderLock::Outcome::Taken:
        state_ = State::Taken;
        filesLock().setNote(what);
        break;
    case dao::FolderLock::Outcome::Held:
        state_ = State::InUse;
        break;
    case dao::FolderLock::Outcome::Unavailable:
        state_ = State::Unavailable;
        problem_ = lockProblem(filesLock().failure());
        break;
    }
}

FilesAlone::~FilesAlone()
{
    // Back to shared in place: a file this program has open never goes unguarded.
    if (state_ == State::Taken && !kept_ && filesLock().mode() == dao::FolderLock::Mode::Alone)
        filesLock().lockShared(filesLockPath(), 0);
}

}
