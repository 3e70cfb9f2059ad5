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

RenameFile& renameHook()
{
    static RenameFile f;
    return f;
}

bool renameFile(const QString& from, const QString& to)
{
    // Never onto a name something holds: a link there is not written through.
    return renameHook() ? renameHook()(from, to) : dao::renameNoReplace(from, to);
}

// A stop of the run with the message to show.
struct Stop {
    QString message;
};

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
    dao::ExclusiveHold hold(f.path);
    hold.compactInto(f.compacted);
    ui::doEvents();
    if (dao::entryKind(f.previous) != dao::EntryKind::Missing && !QFile::remove(f.previous)) {
        removeWithJournal(f.compacted);
        throw Stop{text(kFailed)};
    }
    QFile::remove(f.previous + QStringLiteral("-journal"));
    if (!renameFile(f.path, f.previous)) {
        removeWithJournal(f.compacted);
        throw Stop{text(kFailed)};
    }
    if (!renameFile(f.compacted, f.path)) {
        if (!renameFile(f.previous, f.path))
            throw Stop{text(kLeftAsBak).arg(QDir::toNativeSeparators(f.previous))};
        removeWithJournal(f.compacted);
        throw Stop{text(kFailed)};
    }
    dao::syncFolderOf(f.path);   // the renames last; the copy itself was synced before them
    hold.release();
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
    try {
        // 4.
        losses << repairIfDamaged(files[0]);
        ui::doEvents();
        losses << repairIfDamaged(files[1]);
        ui::doEvents();
        // 5.
        letEventsRun(101);
        // 6. to 9.
        compact(files[0]);
        // 10.
        letEventsRun(101);
        // 11.
        compact(files[1]);
    } catch (const ProgramEnded&) {
        throw;
    } catch (const Stop& s) {
        failure = s.message;
    } catch (const std::exception&) {
        failure = text(kFailed);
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
