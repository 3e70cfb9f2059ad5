#include "shell/RepairDB.h"

#include "dao/DbError.h"
#include "dao/Maintenance.h"
#include "dao/Repair.h"
#include "dao/SafeFiles.h"
#include "entry/SaveRetry.h"
#include "runtime/ProgramEnd.h"
#include "shell/OpenScreens.h"
#include "common/UtilityDialogs.h"
#include "common/dbAccess.h"
#include "shell/main_menu.h"
#include "common/slipAtatch.h"
#include "ui/ScreenServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QStringList>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dbAccess {

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

const char* const kInUse = "データベースが他で使用中のため、データ最適化を中止しました。";
const char* const kFailed = "データ最適化に失敗しました。データベースは元のままです。";
const char* const kReopenLocked =
    "他の端末がデータを使用中のため、データベースを開き直せませんでした。\rソラネクスを終了します。";
const char* const kLeftAsBak = "データ最適化に失敗しました。データベースは %1 の名前で残っています。";
const char* const kFailedHead = "データ最適化に失敗しました。";

RenameFile& renameHook()
{
    static RenameFile f;
    return f;
}

bool renameFile(const QString& from, const QString& to)
{
    // Never onto a name something holds: a link there is not written through.
    errno = 0;
    return renameHook() ? renameHook()(from, to) : dao::renameNoReplace(from, to);
}

QString shown(const QString& path) { return QDir::toNativeSeparators(QDir::current().relativeFilePath(path)); }

// The system's error of the last call in the program's words; "" when it left none.
QString systemWords()
{
    return errno != 0 ? dao::systemCause(errno, true) : QString();
}

// A file that could not be compacted: why, one line. kept: the database still has its own name.
struct CompactFailed {
    QString why;
    bool kept = true;
};

// What an engine error on the way tells: the file it was met on and why, in the program's words.
QString troubleOf(const dao::DbError& e)
{
    if (QString trouble = fileTrouble(e); !trouble.isEmpty())
        return trouble;
    return QStringLiteral("（%1）").arg(e.description());
}

struct DbFile {
    QString path;        // MASTER.MDB
    QString compacted;   // MASTERN.MDB
    QString previous;    // MASTER.BAK
    bool master;
};

DbFile fileFor(const QString& path, bool master)
{
    return {path, compactedCopyPath(path), previousVersionPath(path), master};
}

void letEventsRun(int times)
{
    for (int i = 0; i < times; ++i)
        ui::doEvents();
}

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Another copy of the program running on this working folder keeps its lock file locked; a
// copy that ended left none, or one that nobody holds any more.
bool otherCopyRunning()
{
    const QString own = main_menu::instanceLockName();
    QString pattern = own;
    pattern.replace(QSysInfo::machineHostName(), QStringLiteral("*"));
    const QStringList found =
        QDir::current().entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : found) {
        if (name == own)
            continue;
        // Read as a lock file only: no link followed, no pipe waited on.
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

bool inUse(const DbFile& f)
{
    if (!dao::localOpeners(f.path).isEmpty())
        return true;
    try {
        dao::ExclusiveHold hold(f.path);
    } catch (const dao::DbError& e) {
        if (e.isLocked())
            return true;
        if (!e.isDamaged())
            throw;
        // A damaged file takes no lock; the repair below deals with it.
    }
    return false;
}

// Returns the message telling the repair and its loss ("" when no repair was needed).
QString repairIfDamaged(const DbFile& f)
{
    if (dao::integrityCheck(f.path).isEmpty())
        return {};
    return repairAndTell(f.path);
}

// Steps 6 to 9 for one file. Any failure leaves the database under its own name, unless
// even putting it back failed.
void compact(const DbFile& f)
{
    if (dao::entryKind(f.compacted) != dao::EntryKind::Missing)
        removeWithJournal(f.compacted);
    std::optional<dao::ExclusiveHold> hold;
    try {
        hold.emplace(f.path);
        hold->compactInto(f.compacted);
    } catch (const dao::DbError& e) {
        throw CompactFailed{troubleOf(e)};
    }
    ui::doEvents();
    if (dao::entryKind(f.previous) != dao::EntryKind::Missing && !QFile::remove(f.previous)) {
        const QString why = systemWords();
        removeWithJournal(f.compacted);
        throw CompactFailed{shown(f.previous) + QStringLiteral(" を削除できません。") + why};
    }
    QFile::remove(f.previous + QStringLiteral("-journal"));
    if (!renameFile(f.path, f.previous)) {
        const QString why = systemWords();
        removeWithJournal(f.compacted);
        throw CompactFailed{shown(f.path) + QStringLiteral(" の名前を %1 に変えられません。").arg(shown(f.previous)) + why};
    }
    if (!renameFile(f.compacted, f.path)) {
        const QString why =
            shown(f.compacted) + QStringLiteral(" の名前を %1 に変えられません。").arg(shown(f.path)) + systemWords();
        if (!renameFile(f.previous, f.path))
            throw CompactFailed{why, false};
        removeWithJournal(f.compacted);
        throw CompactFailed{why};
    }
    dao::syncFolderOf(f.path);   // the renames last; the copy itself was synced before them
    hold->release();
}

// The message of a compaction that stopped at file f, the files before it (done) compacted: which
// file and why, and what became of each database.
QString compactionFailed(const DbFile& f, const CompactFailed& failure, const QList<const DbFile*>& done)
{
    QStringList lines;
    if (!failure.kept)
        lines << text(kLeftAsBak).arg(QDir::toNativeSeparators(f.previous));
    else
        lines << (done.isEmpty() ? text(kFailed) : text(kFailedHead));
    lines << shown(f.path) + QStringLiteral(" を最適化できませんでした。") + failure.why;
    if (failure.kept && !done.isEmpty())
        lines << shown(f.path) + QStringLiteral(" は元のままです。");
    for (const DbFile* d : done)
        lines << shown(d->path) + QStringLiteral(" は最適化を終えて、新しいファイルに置き換わっています（データは変わりません）。");
    return lines.join(QLatin1Char('\r'));
}

// After a refusal: the databases open again. A step that another workstation runs on the
// files meanwhile (its own データ最適化) is waited out as a start waits for it, saying so, however
// long it lasts; a lock the engine meets on a file is waited out as a save waits, and when it
// outlasts that, the program says why and ends.
void reopen()
{
    const entry::SaveRetryPolicy policy = entry::saveRetryPolicy();
    const int busy = dao::defaultBusyTimeout();
    dao::setDefaultBusyTimeout(policy.lockSliceMs);
    std::optional<QDeadlineTimer> deadline;   // from the first lock met
    bool locked = false;
    for (;;) {
        try {
            // Where the lock cannot be had, the opens below say why.
            HoldFiles();
            LockPassThrough pass;
            OpenMasterDB();
            OpenSlipDB();
            slipAtatch::AttachSlipTables();
            gSlipDB.close();
            break;
        } catch (const dao::DbError& e) {
            CloseAll();
            if (!e.isLocked())
                throw;
            if (!deadline)
                deadline.emplace(policy.lockWaitMs);
            if (deadline->hasExpired()) {
                locked = true;
                break;
            }
            QThread::msleep(unsigned(std::max(policy.idleMs, 0)));
        } catch (...) {
            dao::setDefaultBusyTimeout(busy);
            throw;
        }
    }
    dao::setDefaultBusyTimeout(busy);
    if (locked) {
        Utility::alertBox(text(kReopenLocked));
        program::endProgram();
    }
}

void endRun()
{
    Utility::closeMessage();
    ui::setHourglass(false);
}

}

RenameFile setRepairRename(RenameFile rename)
{
    RenameFile previous = std::move(renameHook());
    renameHook() = std::move(rename);
    return previous;
}

void RepairDB()
{
    // The run lets events through: a second choice of it that arrives meanwhile starts nothing
    // inside it (it would give up the folder's lock that the run holds).
    static bool running = false;
    if (running)
        return;
    running = true;
    struct Ended {
        ~Ended() { running = false; }
    } ended;
    // 1. No screen may go on with record sets of the connection that closes now.
    if (!openScreens::closeAll())
        return;
    // 2.
    CloseAll();
    ui::doEvents();
    // 3.
    ui::setHourglass(true);
    Utility::showMessage(text("データベース修復中です。"));

    const DbFile files[] = {fileFor(masterDbPath(), true), fileFor(slipDbPath(), false)};

    // Nothing is touched while anyone else has a file open: the menu comes back. The folder's
    // lock, taken alone before the check and kept to the last rename, keeps every other program
    // from opening the files meanwhile; one that starts waits for it.
    QString refusal;
    FilesAlone alone(text("データ最適化"), 0);
    alone.keep();   // the run ends the program, or gives the lock up with CloseAll() below
    try {
        if (alone.state() == FilesAlone::State::Unavailable)
            refusal = alone.problem() + QLatin1Char('\r') + text("データ最適化を中止しました。");
        else if (alone.state() != FilesAlone::State::Taken || otherCopyRunning() || inUse(files[0]) || inUse(files[1]))
            refusal = text(kInUse);
    } catch (const ProgramEnded&) {
        throw;
    } catch (const dao::DbError& e) {
        refusal = text(kFailed) + QLatin1Char('\r') + troubleOf(e);
    } catch (const std::exception&) {
        refusal = text(kFailed);
    }
    if (!refusal.isEmpty()) {
        CloseAll();   // the lock too: the reopen takes it shared again
        endRun();
        Utility::alertBox(refusal);
        reopen();
        return;
    }

    QString failure;
    QStringList losses;
    QList<const DbFile*> done;
    const DbFile* current = nullptr;
    try {
        // 4.
        for (const DbFile& f : files) {
            current = &f;
            losses << repairIfDamaged(f);
            ui::doEvents();
        }
        // 5.
        letEventsRun(101);
        // 6. to 9., 10., 11.
        for (const DbFile& f : files) {
            if (&f != &files[0])
                letEventsRun(101);
            current = &f;
            compact(f);
            done << &f;
        }
    } catch (const ProgramEnded&) {
        throw;
    } catch (const CompactFailed& c) {
        failure = compactionFailed(*current, c, done);
    } catch (const dao::DbError& e) {
        failure = compactionFailed(*current, CompactFailed{troubleOf(e)}, done);
    } catch (const std::exception&) {
        // Files already compacted are said so, whatever stopped the next one.
        failure = current ? compactionFailed(*current, CompactFailed{}, done) : text(kFailed);
    }
    endRun();
    for (const QString& loss : losses)
        if (!loss.isEmpty())
            Utility::alertBox(loss);
    if (!failure.isEmpty())
        Utility::alertBox(failure);
    // 12.
    Utility::alertBox(text("ソラネクスを終了します。"));
    program::endProgram();
}

}
