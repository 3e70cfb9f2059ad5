#include "common/dbAccess.h"

#include "dao/Maintenance.h"
#include "dao/Repair.h"
#include "dao/SafeFiles.h"
#include "runtime/Convert.h"
#include "runtime/Dialogs.h"
#include "runtime/ProgramEnd.h"
#include "common/FreshSettings.h"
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
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dbAccess {

// What lies at the journal's name beside file when it is no file the engine can use, and what
// that stops (what: "書き込めません", "開けません"); "" when nothing is wrong there.
QString sideFileProblem(const QString& file, const QString& what);

dao::Workspace gWorkspace;
dao::Database gDB;
dao::Database gSlipDB;

namespace {

void guardWrite();

// Once a database is open: the files close when the program ends, and damage the start-up
// did not meet is worded where it is met, the exception barrier's alert included.
void ensureProgramHooks()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        program::addShutdownHook([] { CloseAll(); });
        ui::setErrorText([](const std::exception& e) {
            if (QString damage = damageMessage(e); !damage.isEmpty())
                return damage;
            // A file that could not be written or read: which one and why, in the program's words.
            const auto* db = dynamic_cast<const dao::DbError*>(&e);
            const QString trouble = db ? fileTrouble(*db) : QString();
            return trouble.isEmpty() ? QString() : QStringLiteral("エラー：") + QString::number(db->number()) + QLatin1Char('\r') + trouble;
        });
        // Before each write: the folder's lock is still on the file its name names.
        dao::setWriteGuard(guardWrite);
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

// Set while the program only looks at the files: its start-up, which may yet let them go to
// finish or repair them, and a step's look before it takes the lock alone. The lock is held
// marked kept open only outside it.
int& lookDepth()
{
    static int depth = 0;
    return depth;
}

class Looking {
public:
    explicit Looking(bool on = true) : on_(on) { lookDepth() += on ? 1 : 0; }
    ~Looking() { end(); }
    Looking(const Looking&) = delete;
    Looking& operator=(const Looking&) = delete;
    void end()
    {
        if (on_)
            --lookDepth();
        on_ = false;
    }

private:
    bool on_;
};

dao::FolderLock::Use lockUse() { return lookDepth() > 0 ? dao::FolderLock::Use::Look : dao::FolderLock::Use::Open; }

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
// hides it when the wait is over. The person may give the wait up (中止 on the note): the
// program ends then, its files closed and its lock gone.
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
            dialogs::service().showWaitingMessage(waitText());
            shown_ = true;
            since_.start();
        }
        if (dialogs::service().stopAsked()) {
            dialogs::service().closeMessage();
            shown_ = false;
            program::endProgram();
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

// The folder's lock cannot be had at all (description: why, in the program's words): no file of
// the folder may open then, and waiting longer changes nothing.
class LockUnavailable : public dao::DbError {
public:
    explicit LockUnavailable(const QString& problem)
        : dao::DbError(dao::err::CannotOpen, problem, QStringLiteral("DAO.Workspace"))
    {
    }
};

QString lockProblem(const dao::FolderLock::Failure& f);
bool onReadOnlyMount(const QString& folder);

// No lock file and a folder on a read-only mount: nothing can be written through this mount, and
// no program that takes the lock has ever opened the files here (it would have made the file).
// The files are only read then, as the start-up said (main_menu::ReadOnlyFolderMessage).
bool readOnlyWithoutLockFile()
{
    struct stat st;
    return ::lstat(QFile::encodeName(filesLockPath()).constData(), &st) != 0 && errno == ENOENT
        && onReadOnlyMount(QDir::currentPath());
}

}

bool filesLockCannotBeMade()
{
    struct stat st;
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    return ::lstat(QFile::encodeName(filesLockPath()).constData(), &st) != 0 && errno == ENOENT
        && !onReadOnlyMount(QDir::currentPath()) && ::access(here.constData(), W_OK) != 0
        && (errno == EACCES || errno == EPERM);
}

namespace {

// The year's database files, by their names now.
QStringList yearFiles()
{
    return {QDir::current().absoluteFilePath(masterDbPath()), QDir::current().absoluteFilePath(slipDbPath())};
}

// While the lock is held kept open, the year's files are marked kept open too: a step finds this
// program there even where the lock file was removed or replaced under it.
void markYearFiles()
{
    if (filesLock().keepsOpen())
        for (const QString& f : yearFiles())
            filesLock().markKeptOpen(f);
}

// Another program keeps the folder's files open: it holds the lock marked so, or marks the year's
// files themselves (through a lock file that is no longer the one the name names).
bool yearFilesKeptOpenElsewhere()
{
    const QStringList files = yearFiles();
    return std::any_of(files.begin(), files.end(), [](const QString& f) { return filesLock().keptOpenElsewhere(f); });
}

bool othersKeepFilesOpen() { return filesLock().keptOpenElsewhere() || yearFilesKeptOpenElsewhere(); }

// The files this program has open are still the folder's data: none was renamed away or
// replaced, and the year they belong to is still the one that opens (no year-end ran, none was
// cut off at its switch).
bool openFilesAreTheData()
{
    if (!gDB.isOpen() && !gSlipDB.isOpen())
        return true;   // nothing open: what opens next is opened by its name
    for (const dao::Database* db : {&gDB, &gSlipDB})
        if (db->isOpen() && db->fileMoved())
            return false;
    if (QFileInfo::exists(QStringLiteral("YEAREND.SWITCH")))
        return false;
    if (Global::gNendoFile)
        return readNendoFile(nendoFileName()) == Global::gNendo;
    if (!gDB.isOpen())
        return true;
    // The plain layout: the shared Com names the year that opens.
    const QString first = gDB.scalar(QStringLiteral("SELECT SKai FROM Com")).toText().trimmed();
    return first.left(4).toInt() == Global::gNendo;
}

// The lock file was removed or replaced while this program kept the files open, and another
// program changed the data meanwhile (a year-end, a compaction, a repair): nothing more is written
// through what this program has open. It says so and ends; the next start opens the data as it is.
[[noreturn]] void filesReplacedUnseen()
{
    CloseAll();
    dialogs::service().systemMessage(
        QStringLiteral("作業フォルダーのロックファイル ") + shownPath(filesLockPath())
            + QStringLiteral(" が削除されたか置き換えられていた間に、他の端末がデータを入れ替えました（年次更新、データ最適化など）。")
            + QLatin1Char('\r') + QStringLiteral("開いているデータは古いため、保存しません。もう一度起動してください。"),
        QStringLiteral("エラー"), DialogService::Buttons::Ok);
    program::endProgram(1);
}

// Before any file of the folder opens: a step holding the files alone elsewhere is waited out
// (saying so), and none can start while this program has the files open. Where the lock cannot
// be had at all, nothing opens (LockUnavailable): another workstation whose locks work would
// rename the files under this one.
void holdFilesShared()
{
    const dao::FolderLock& lock = filesLock();
    // The lock file removed or replaced while this program held the lock on it: the lock is taken
    // again on what the name names, and the files open are used only where they are still the data.
    const bool moved = lock.mode() != dao::FolderLock::Mode::None && lock.file() == filesLockPath() && !lock.stillNamed();
    if (moved && lock.mode() == dao::FolderLock::Mode::Alone) {
        // A step alone: alone again at once, or it stops.
        if (filesLock().lockAlone(filesLockPath(), 0) != dao::FolderLock::Outcome::Taken)
            throwFilesLocked();
        return;
    }
    if (!moved && lock.mode() != dao::FolderLock::Mode::None && lock.file() == filesLockPath()
        && (lock.mode() == dao::FolderLock::Mode::Alone || lock.keepsOpen() || lockUse() == dao::FolderLock::Use::Look))
        return;
    WaitNote note;
    const auto waiting = [&note] { return note(); };
    const int waitMs = lockPassesThrough() ? dao::defaultBusyTimeout() : kStepWaitMs;
    switch (filesLock().lockShared(filesLockPath(), waitMs, waiting, lockUse())) {
    case dao::FolderLock::Outcome::Taken:
        if (moved && !openFilesAreTheData())
            filesReplacedUnseen();
        markYearFiles();
        return;
    case dao::FolderLock::Outcome::Held: {
        const QString what = dao::FolderLock::noteOf(filesLockPath());
        throwFilesLocked(what.isEmpty() ? QStringLiteral("database is locked")
                                        : QStringLiteral("他の端末で「%1」が終わらないため、開けませんでした。").arg(what));
    }
    case dao::FolderLock::Outcome::Unavailable:
        if (readOnlyWithoutLockFile())
            return;
        throw LockUnavailable(lockProblem(filesLock().failure()));
    }
}

// A write begins: where the lock file was removed or replaced, the lock is taken again on the one
// the name names (waiting, and saying so, while a step holds it alone) before anything is written,
// and nothing is written into files that are no longer the data.
void guardWrite()
{
    static bool guarding = false;
    const dao::FolderLock& lock = filesLock();
    if (guarding || lock.mode() == dao::FolderLock::Mode::None || lock.stillNamed())
        return;
    guarding = true;
    struct Done {
        ~Done() { guarding = false; }
    } done;
    holdFilesShared();
}

// Nothing of the folder opens without its lock: the cause is told in a window of its own, with
// what else is known of the file (lines), and the program ends. The files close and the lock
// goes first.
[[noreturn]] void lockRefused(const QString& problem, const QString& lines = {})
{
    CloseAll();
    dialogs::service().systemMessage(problem + (lines.isEmpty() ? QString() : QLatin1Char('\r') + lines)
                                         + QLatin1Char('\r') + QStringLiteral("このロックなしでは他の端末とデータを共有できないため、開きません。"),
                                     QStringLiteral("エラー"), DialogService::Buttons::Ok);
    program::endProgram(1);
}

// The program's words for a lock that cannot be had at all.
QString lockProblem(const dao::FolderLock::Failure& f)
{
    using Step = dao::FolderLock::Failure::Step;
    const QString file = QStringLiteral("作業フォルダーのロックファイル ") + shownPath(filesLockPath());
    // The cause in the program's words, from the one table (dao::systemCause).
    const auto why = [&](bool writing) { return QStringLiteral("。") + dao::systemCause(f.error, writing); };
    // What lies at the name is refused and left untouched: the person is told what it is.
    const QString refused = QStringLiteral("ため、使えません。ファイルには手を加えていません。");
    switch (f.step) {
    case Step::Open:
        return file + QStringLiteral(" を開けません") + why(false);
    case Step::OpenForWriting:
        return file + QStringLiteral(" に書き込めません") + why(true);
    case Step::Create:
        if (f.error == EACCES || f.error == EPERM)
            return file + QStringLiteral(" がなく、作業フォルダーに書き込む権限がないため、作れません。");
        if (f.error == EROFS)
            return file + QStringLiteral(" がなく、作業フォルダーが読み取り専用の場所にあるため、作れません。");
        return file + QStringLiteral(" を作れません") + why(true);
    case Step::Link:
        return file + QStringLiteral(" がシンボリックリンクである") + refused;
    case Step::NotAFile: {
        const QString kind = f.fileType == S_IFDIR ? QStringLiteral("フォルダー")
            : f.fileType == S_IFIFO               ? QStringLiteral("名前付きパイプ")
            : f.fileType == S_IFSOCK              ? QStringLiteral("ソケット")
            : f.fileType == S_IFCHR || f.fileType == S_IFBLK ? QStringLiteral("デバイス")
                                                            : QStringLiteral("通常のファイル以外のもの");
        return file + QStringLiteral(" が%1である").arg(kind) + refused;
    }
    case Step::SharedFile:
        return file + QStringLiteral(" が他の名前のファイルと同じもの（ハードリンク）である") + refused;
    case Step::NotALockFile:
        return file + QStringLiteral(" にロックファイルではない内容がある") + refused;
    case Step::LocalOnly:
        return file + QStringLiteral(" のあるファイルシステム（%1）では、ロックが他の端末に伝わらない").arg(f.detail)
            + QStringLiteral("ため、使えません。");
    case Step::Lock:
    case Step::None:
        break;
    }
    return file + QStringLiteral(" をロックできません") + why(true);
}

bool onReadOnlyMount(const QString& folder)
{
    struct statvfs fs;
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

// The file lies where nothing can be written: a read-only mount, or a folder or file this user
// may not write.
bool onReadOnlyPlace(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (onReadOnlyMount(QFileInfo(path).absolutePath()))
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
    // The engine opens the journal beside the file with it: one that is a link is named, not followed.
    if (QString side = sideFileProblem(path, QStringLiteral("開けません")); !side.isEmpty())
        return QStringLiteral("を開けません。") + QLatin1Char('\r') + side;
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

bool leftBehind(const QString& path);

// A copy is called damaged only when the engine's check says so.
bool checkedDamaged(const QString& path)
{
    try {
        return !dao::integrityCheck(path).isEmpty();
    } catch (const dao::DbError& e) {
        return e.isDamaged();
    }
}

// The lines naming the file and why it could not be opened.
QString whyNotOpened(const QString& path, const dao::DbError& e, bool damaged)
{
    const bool missing = !QFileInfo::exists(path);
    // Missing because a step killed between its renames left it so, and other programs keep the
    // files open, so that it cannot be finished now: that is the cause, not a missing file.
    const bool unfinished = missing && e.isLocked() && leftBehind(path);
    QStringList lines{shownPath(path) + QLatin1Char(' ')
                      + (unfinished ? QStringLiteral("は中断された処理の途中です。他の端末がデータを使用中のため、仕上げられません。")
                                          + QLatin1Char('\r')
                                          + QStringLiteral("他の端末でソラネクスを終了してから、もう一度起動してください。")
                                    : fileReason(path, e, damaged))};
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
        if (isFile(compacted) && isFile(previousVersionPath(path)) && checkedDamaged(compacted))
            lines << shownPath(compacted) + QStringLiteral(" が壊れています。");
    }
    return lines.join(QLatin1Char('\r'));
}

// damaged: the file is known to be damaged (its repair failed).
[[noreturn]] void openFailed(const dao::DbError& error, const QString& path, bool damaged = false)
{
    if (dynamic_cast<const LockUnavailable*>(&error))
        lockRefused(error.description(), damaged ? shownPath(path) + QStringLiteral(" が壊れています。") : QString());
    // The program ends: nothing it holds may keep another program waiting while the person reads.
    CloseAll();
    // A file that can only be read cannot be opened when the engine must write to open it: the
    // engine tells that as a disk fault or a file it cannot open, but the cause is the place.
    const bool readOnly = !path.isEmpty() && !damaged && !unfinishedChange(path).isEmpty()
        && ::access(QFile::encodeName(path).constData(), R_OK) == 0 && onReadOnlyPlace(path)
        && (error.number() == dao::err::ReadOnly || error.number() == dao::err::DiskError
            || error.number() == dao::err::CannotOpen);
    const dao::DbError e = readOnly ? dao::DbError(dao::err::ReadOnly, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)),
                                                   error.source(), SQLITE_READONLY)
                                    : error;
    // The cause in the program's words where the error is one of a file (a lock, a full disk, a link...).
    // The engine's own texts are English; a description the program wrote itself stays.
    const QString description = e.description();
    const bool engineWords = std::all_of(description.begin(), description.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString cause = engineWords ? e.cause() : QString();
    QString text = QStringLiteral("エラー番号 ") + convert::strText(e.number()) + e.source()
        + QStringLiteral(" でエラーが発生しました。 ") + QLatin1Char('\r') + (cause.isEmpty() ? e.description() : cause);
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
    // Only the program's own files take part: a link at any of the names is no copy of the file.
    if (dao::entryKind(path) != dao::EntryKind::Missing || dao::entryKind(compacted) != dao::EntryKind::File
        || dao::entryKind(previousVersionPath(path)) != dao::EntryKind::File)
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
    if (dao::renameNoReplace(compacted, path))
        QFile::remove(compacted + QStringLiteral("-journal"));
}

}

namespace {

bool isSlipFile(const QString& path)
{
    return QFileInfo(path).fileName().compare(QFileInfo(slipDbPath()).fileName(), Qt::CaseInsensitive) == 0;
}

}

QString programSchemaOf(const QString& path)
{
    return isSlipFile(path) ? schema::slipSql() : schema::masterSql();
}

QString companionOf(const QString& path)
{
    return isSlipFile(path) ? masterDbPath() : slipDbPath();
}

namespace {

// Which file a name stands for now: a repair or a compaction elsewhere puts another in its place.
struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileIdentity& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileIdentity identityOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Set while the start-up's reads run: a file found half renamed while other files are open
// starts them again with nothing open (StartAgain), once for each file.
struct StartupState {
    QStringList startedAgain;
};
StartupState*& startup()
{
    static StartupState* state = nullptr;
    return state;
}
struct StartAgain {
    QString path;
};

bool nothingOpen() { return !gDB.isOpen() && !gSlipDB.isOpen(); }

}

namespace {

FilesAlone::State stepAloneLooking(const QString& what, const std::function<bool()>& stillNeeded,
                                   const std::function<void()>& step, QString* problem, bool letGo)
{
    for (;;) {
        holdFilesShared();   // a step running elsewhere is waited out here, saying so
        if (!stillNeeded())
            return FilesAlone::State::Taken;
        if (letGo)
            filesLock().unlock();
        // Programs that only look at the files (starting, or after the same step) let go or
        // open them in their own time, however slow: they are waited for. Programs that keep the
        // files open are given the time a lock is waited for, then the step gives up.
        std::optional<QDeadlineTimer> keptOpen;
        const auto worthWaiting = [&] {
            if (!stillNeeded())
                return false;
            if (!letGo || !othersKeepFilesOpen()) {
                keptOpen.reset();
                return true;
            }
            if (!keptOpen)
                keptOpen.emplace(dao::defaultBusyTimeout());
            return !keptOpen->hasExpired();
        };
        FilesAlone::State state;
        {
            FilesAlone alone(what, letGo ? kStepWaitMs : dao::defaultBusyTimeout(), worthWaiting);
            state = alone.state();
            if (state == FilesAlone::State::Taken) {
                if (stillNeeded())
                    step();
                return state;   // shared again
            }
            if (state == FilesAlone::State::Unavailable && problem)
                *problem = alone.problem();
        }
        if (state == FilesAlone::State::InUse && !stillNeeded())
            continue;   // done elsewhere meanwhile
        if (state == FilesAlone::State::InUse && letGo) {
            // A step that took the files alone meanwhile is waited out above, and so is anyone
            // who no longer keeps them open; programs that keep them open are not.
            const bool stepRuns = filesLock().lockShared(filesLockPath(), 0, {}, dao::FolderLock::Use::Look)
                == dao::FolderLock::Outcome::Held;
            const bool kept = !stepRuns && othersKeepFilesOpen();
            filesLock().unlock();
            if (!kept)
                continue;
        }
        if (letGo)
            filesLock().unlock();   // before anybody is asked anything
        return state;
    }
}

}

FilesAlone::State stepAlone(const QString& what, const std::function<bool()>& stillNeeded,
                            const std::function<void()>& step, QString* problem)
{
    // With nothing of the folder open the shared lock guards nothing: it is let go and the lock
    // taken alone from nothing. Two programs that found the same at once then never hold it
    // shared while each waits for the other to let go: one takes it, the other waits for it.
    // Until it opens them, this program only looks at the files.
    const bool letGo = nothingOpen();
    Looking look(letGo);
    return stepAloneLooking(what, stillNeeded, step, problem, letGo);
}

namespace {

// One repair of a damaged file, told with what it could not read back (or that it lost
// nothing). A file the repair cannot read ends the program with the fatal message; so does
// one that another program holds, told as held, not as damaged. The damage was judged before
// the lock was alone: stillDamaged looks again under it, and a file another program repaired
// meanwhile is left as it is.
void repairOrEnd(const QString& path, const std::function<bool()>& stillDamaged)
{
    const FileIdentity seen = identityOf(path);
    std::optional<QString> told;
    QString problem;
    FilesAlone::State state = FilesAlone::State::InUse;
    try {
        state = stepAlone(
            QStringLiteral("データベースの修復"), [&] { return identityOf(path) == seen; },
            [&] {
                if (stillDamaged())
                    told = repairAndTell(path);
            },
            &problem);
    } catch (const dao::DbError& re) {
        openFailed(re, path, !re.isLocked());
    }
    if (state == FilesAlone::State::Unavailable)
        lockRefused(problem, shownPath(path) + QStringLiteral(" が壊れています。"));
    if (state == FilesAlone::State::InUse)
        openFailed(dao::DbError(dao::err::Locked, QStringLiteral("database is locked"), QStringLiteral("DAO.Workspace")), path);
    // Told once the lock is shared again: nobody waits while the person reads it.
    if (told)
        dialogs::service().alert(*told);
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
    if (startup() && !nothingOpen() && !startup()->startedAgain.contains(path))
        throw StartAgain{path};
    QString problem;
    FilesAlone::State state = FilesAlone::State::InUse;
    try {
        state = stepAlone(
            QStringLiteral("中断されたデータ最適化の仕上げ"), [&] { return leftBehind(path); },
            [&] {
                recoverInterruptedCompaction(path);
                dao::finishInterruptedRepair(path);
            },
            &problem);
    } catch (const dao::DbError& e) {
        if (e.isLocked() && lockPassesThrough())
            throw;
        openFailed(e, path);
    }
    if (state == FilesAlone::State::Unavailable)
        lockRefused(problem);
    if (state == FilesAlone::State::InUse) {
        const dao::DbError e(dao::err::Locked, QStringLiteral("database is locked"), QStringLiteral("DAO.Workspace"));
        if (lockPassesThrough())
            throw e;
        openFailed(e, path);
    }
}

// Takes the folder's lock shared before a file opens, or ends the program saying why.
void holdOrEnd(const QString& path)
{
    try {
        holdFilesShared();
    } catch (const dao::DbError& e) {
        if (e.isLocked() && lockPassesThrough())
            throw;
        openFailed(e, path);
    }
}

// One repair on a damaged file, then the general message.
dao::Database openOrEnd(const dao::Workspace& ws, const QString& path)
{
    holdOrEnd(path);
    if (leftBehind(path))
        finishLeftBehind(path);
    bool repaired = false;
    for (;;) {
        try {
            dao::Database db = ws.openDatabase(path);
            markYearFiles();
            return db;
        } catch (const dao::DbError& e) {
            if (e.isLocked() && lockPassesThrough())
                throw;
            // At the start-up with other files open: repaired there with nothing open.
            if (e.isDamaged() && startup() && !nothingOpen())
                throw;
            if (e.number() != dao::err::NotADatabase || repaired)
                openFailed(e, path);
            repaired = true;
            repairOrEnd(path, [&] {
                try {
                    ws.openDatabase(path).close();
                } catch (const dao::DbError& again) {
                    return again.isDamaged();
                }
                return false;
            });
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

QString reasonForSystemError(int error) { return dao::openCause(error); }

QString writeCause(int error) { return dao::systemCause(error, true); }

QString writeCause(const dao::DbError& e)
{
    if (e.systemError() != 0)
        return dao::systemCause(e.systemError(), true, e.file());
    if (const QString cause = e.cause(); !cause.isEmpty())
        return cause;
    return QStringLiteral("書き込めませんでした（%1）。").arg(e.description());
}

QString sideFileProblem(const QString& file, const QString& what)
{
    const QString journal = file + QStringLiteral("-journal");
    switch (dao::entryKind(journal)) {
    case dao::EntryKind::Link:
        return shownPath(journal) + QStringLiteral(" がシンボリックリンクのため、%1。リンク先には手を加えていません。").arg(what)
            + QLatin1Char('\r') + QStringLiteral("このリンクを取り除いてください。");
    case dao::EntryKind::Other:
        return shownPath(journal) + QStringLiteral(" が通常のファイルではないため、%1。").arg(what) + QLatin1Char('\r')
            + QStringLiteral("これを取り除いてください。");
    case dao::EntryKind::File:
    case dao::EntryKind::Missing:
        break;
    }
    return {};
}

QString failedFile(const dao::DbError& e)
{
    QString file = e.file();
    if (file.isEmpty())
        return {};
    // The engine's own files beside a database: the rollback journal, the super-journal of a
    // change of several files ("-mj" and eight hex digits).
    // Where the name itself is the trouble (a link, a folder at it), that name is told.
    static const QRegularExpression side(QStringLiteral("-(journal|wal|shm|mj[0-9A-Fa-f]{8})$"));
    if (e.systemError() != ELOOP && e.systemError() != EISDIR)
        file.remove(side);
    return shownPath(file);
}

QString fileTrouble(const dao::DbError& e, const QString& file)
{
    // The data layer's own words (a repair that could not be made, a lock file that cannot be
    // used) say it already; the engine's own texts are English.
    const QString description = e.description();
    if (std::any_of(description.begin(), description.end(), [](QChar c) { return c.unicode() >= 0x80; }))
        return description;
    const QString cause = e.cause();
    if (cause.isEmpty())
        return {};
    const QString named = e.file().isEmpty() ? (file.isEmpty() ? QString() : shownPath(file)) : failedFile(e);
    if (named.isEmpty())
        return cause;
    if (e.isDamaged())
        return named + QStringLiteral(" が壊れています。");
    if (e.isLocked())
        return named + QStringLiteral(" は他の端末が使用中です。");
    const bool writing = e.whileWriting() || e.number() == dao::err::DiskError || e.number() == dao::err::ReadOnly;
    return named + (writing ? QStringLiteral(" に書き込めません。") : QStringLiteral(" を読み取れません。")) + cause;
}

QString cannotWriteReason(const dao::DbError& e)
{
    if (e.number() != dao::err::CannotOpen && e.number() != dao::err::DiskError && e.number() != dao::err::ReadOnly)
        return {};
    QStringList files;
    for (const dao::Database* db : {&gDB, &gSlipDB})
        if (db->isOpen())
            files << db->path();
    if (gDB.isOpen() && !gSlipDB.isOpen())
        files << QDir::current().absoluteFilePath(slipDbPath());
    for (const QString& file : files) {
        if (QString side = sideFileProblem(file, QStringLiteral("書き込めません")); !side.isEmpty())
            return side;
        const QString folder = QFileInfo(file).absolutePath();
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM))
            return QStringLiteral("フォルダー ") + shownPath(folder) + QStringLiteral(" に書き込む権限がないため、保存できません。");
        if (onReadOnlyMount(folder))
            return QStringLiteral("フォルダー ") + shownPath(folder) + QStringLiteral(" が読み取り専用の場所にあるため、保存できません。");
    }
    // The files themselves (another user's, without the group's right to write).
    QStringList unwritable;
    for (const QString& file : files)
        if (::access(QFile::encodeName(file).constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM))
            unwritable << shownPath(file);
    if (!unwritable.isEmpty())
        return unwritable.join(QStringLiteral("、")) + QStringLiteral(" に書き込む権限がないため、保存できません。");
    return {};
}

void startupReads(const std::function<void()>& reads)
{
    StartupState state;
    struct Scope {
        StartupState* previous;
        ~Scope() { startup() = previous; }
    } scope{startup()};
    startup() = &state;
    // Until its reads are done the start-up only looks at the files: it may let them go again.
    Looking look;
    bool repaired = false;
    for (;;) {
        try {
            reads();
            look.end();
            if (filesLock().mode() != dao::FolderLock::Mode::None)
                holdFilesShared();   // kept open from here
            return;
        } catch (const StartAgain& again) {
            CloseAll();
            state.startedAgain << again.path;
            finishLeftBehind(again.path);
        } catch (const dao::DbError& e) {
            // A key the table holds no row under but an index still lists (a lost write of the
            // table's page) shows only as a duplicate when the start-up writes that row: damage
            // too, where the engine's check finds it.
            if (!e.isDamaged() && !e.isDuplicateKey())
                throw;
            CloseAll();
            const QStringList damaged = damagedFiles();
            if (!e.isDamaged() && (repaired || damaged.isEmpty()))
                throw;
            if (repaired || damaged.isEmpty())
                openFailed(e, damaged.value(0), !damaged.isEmpty());
            repaired = true;
            for (const QString& path : damaged)
                repairOrEnd(path, [&] { return damagedFiles().contains(path); });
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

QString repairAndTell(const QString& path)
{
    const dao::RepairReport report = dao::repairDatabase(path, programSchemaOf(path), companionOf(path));
    const bool settingsLost = !isSlipFile(path) && std::any_of(report.lost.begin(), report.lost.end(), [](const dao::LostRows& l) {
        return l.table.compare(QLatin1String("zSysFunc"), Qt::CaseInsensitive) == 0;
    });
    return repairLossMessage(path, report, settingsLost ? freshSettings::restore(path) : QStringList());
}

QString repairLossMessage(const QString& path, const dao::RepairReport& report, const QStringList& restored)
{
    // Told also when nothing was lost: the file was replaced and the original lies beside it.
    QString text = QStringLiteral("データベース ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())
        + (report.lost.empty() ? QStringLiteral(" を修復しました。読み取れなかったデータはありません。")
                               : QStringLiteral(" を修復しましたが、読み取れなかったデータがあります。"));
    for (const dao::LostRows& l : report.lost)
        text += QLatin1Char('\r') + l.table + QStringLiteral("：")
            + (l.rows < 0 ? QStringLiteral("件数不明")
                          : (l.atMost ? QStringLiteral("最大") : QString()) + QString::number(l.rows) + QStringLiteral("件"));
    for (const QString& line : restored)
        text += QLatin1Char('\r') + line;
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
    const auto readNendo = [] {
        const QString nendo = nendoFileName();
        Global::gNendoFile = !nendo.isEmpty();
        if (Global::gNendoFile)
            Global::gNendo = readNendoFile(nendo);
    };
    for (;;) {
        // The year is read under the lock: a year-end that ran meanwhile has named the new one.
        holdOrEnd({});
        readNendo();
        gWorkspace = dao::Workspace::defaultWorkspace();
        gDB = openOrEnd(gWorkspace, masterDbPath());
        // Finishing what a killed step left, or a repair, lets the lock go for a moment: a
        // year-end elsewhere may have named another year meanwhile.
        const int32_t year = Global::gNendo;
        const bool yearFolders = Global::gNendoFile;
        readNendo();
        if (Global::gNendo == year && Global::gNendoFile == yearFolders)
            return;
        CloseAll();
    }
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
        // A program keeping the year's files open through a lock file that is no longer the one
        // the name names holds nothing here: the files themselves tell of it.
        if (yearFilesKeptOpenElsewhere()) {
            filesLock().lockShared(filesLockPath(), 0, {}, lockUse());
            state_ = State::InUse;
            break;
        }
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
        filesLock().lockShared(filesLockPath(), 0, {}, lockUse());
}

}
