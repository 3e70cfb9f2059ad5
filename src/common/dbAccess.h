#pragma once
// The two database files of the working folder and the handles that reach them.
//
// Files, relative to the working folder (the process's current folder):
//   NENDO                optional; its presence selects the year-folder layout and its first
//                        item is the fiscal year. Found whatever its letter case.
//   <year>/MASTER.MDB    the main database with the year-folder layout,
//   MASTER.MDB           without it (the same file at start-up, on reopening, repair and
//                        backup: masterDbPath()).
//   <year>/SLIP.MDB      the fiscal year's slip database, in both layouts.
// <year> is Global::gNendo as digits.
//
// gDB is the one database every screen queries: after slipAtatch::AttachSlipTables() the
// year's slip tables are reached through it by their plain names ("SELECT * FROM Dud").
//
// Open errors: a damaged file (3343) is repaired once (dao::repairDatabase, keeping the
// damaged file beside it) and opened again; repairLossMessage() tells the repair first. A
// file the repair cannot read is left as it was. Any other error, a second 3343 or a file
// that cannot be repaired shows the system message box
//   "エラー番号 " + number (with its leading blank) + source + " でエラーが発生しました。 "
//   + "\r" + the cause in the program's words where the engine's text is all it had
//     (dao::DbError::cause: "ファイルを開けません。", "他の端末がデータを使用中です。"...), else
//     the description the data layer wrote
//   + "\r" + the file relative to the working folder + " " + why: "が見つかりません。",
//     "はフォルダです。", "を開けません。読み取る権限がありません。", "が壊れています。", ...
//   + for a journal beside the file that is a link or no file: its name, that it was left as it
//     is, and to remove it
//   + for an interrupted step another workstation keeps from being finished: what to do
//   + a line for a missing or unreadable NENDO ("NENDO ファイルがありません。", "NENDO ファイル
//     から年度を読み取れません。") and one naming what an interrupted compaction left
// under the title "エラー" and ends the program (program::endProgram).
// A compaction (shell/RepairDB.h) interrupted between its renames leaves the previous version
// and the compacted copy but no database file: the copy takes the file's name when it passes
// the engine's check; otherwise the message names both. A repair killed between its
// renames leaves "<file>.damaged" and "<file>.repairing": the repaired file takes the name when
// it is whole and passes the check; otherwise the original is put back (and repaired again).
#include "dao/Database.h"
#include "dao/DbError.h"
#include "dao/Maintenance.h"
#include "dao/Repair.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

namespace dbAccess {

extern dao::Workspace gWorkspace;
extern dao::Database gDB;       // MASTER.MDB with the slip tables attached
extern dao::Database gSlipDB;   // the year's SLIP.MDB, open only while linking (and in the year-end update)

// The alert after a repair: the file, each table with the count of rows it could not read
// back ("件数不明" when that cannot be told, "最大" before it when only a bound is known) or
// that nothing was lost, and where the damaged file was kept:
//   "データベース <file> を修復しました。読み取れなかったデータはありません。\r元のファイルは
//   <file>.damaged に残しています。"
// Settings the program put back in place of lost ones (freshSettings::restore) are told
// before the last line, one line each.
QString repairLossMessage(const QString& path, const dao::RepairReport& report, const QStringList& restored = {});

// Repairs a damaged file of the year (dao::repairDatabase with the program's schema and the
// companion's encoding); where the main file lost settings rows, the program's own rows for a
// fresh file take their place. Returns the alert that tells it (repairLossMessage).
QString repairAndTell(const QString& path);

// The script that makes a fresh file of the kind path is (the slip file or the main one): the
// repair's schema where the file's own is damaged.
QString programSchemaOf(const QString& path);
// The other year file, which a repair of path keeps the text encoding of.
QString companionOf(const QString& path);

// While one lives, the open operations below throw a lock (DbError 3197/3260) to their caller
// instead of ending the program, so the caller can wait and try again.
class LockPassThrough {
public:
    LockPassThrough();
    ~LockPassThrough();
    LockPassThrough(const LockPassThrough&) = delete;
    LockPassThrough& operator=(const LockPassThrough&) = delete;

private:
    bool previous_;
};

// The start-up's reads: reads opens the databases (OpenDB, OpenSlipDB, ...) and reads them. A
// damaged file that opened cleanly shows only at a read (3343): that is the open failure it is.
// The databases are closed, each of the two files that the engine's check finds damaged is
// repaired once as an open repairs, and reads runs again from its start. A second 3343, a 3343
// that no file's check explains, or a file the repair cannot read shows the fatal open message
// and ends the program. Other errors reach the caller.
void startupReads(const std::function<void()>& reads);

// A damaged file met after the start-up (a 3343 at any read or write of a run or a screen):
// the files of the two that the engine's check finds damaged, as the start-up finds them, and
// the way to the repair:
//   "2024/SLIP.MDB が壊れているため、処理を中止しました。" + "\r" + RepairAdvice
// (both files joined by "、"; "データベースが…" when the check finds neither). "" for any other
// exception. The check reads both files whole: only after a 3343, and after the transaction
// that met it has ended (a file it still holds locked could not be checked).
// Once a database is open, the exception barrier (ui/Guard.h) words a 3343 this way too.
QString damageMessage(const std::exception& e);
extern const QString RepairAdvice;   // "メニューの「データ最適化」で修復してください。"

// The program's words for why a file cannot be opened, from the system's error number, said after
// its name (dao::openCause: ENOENT "が見つかりません。", EISDIR "はフォルダです。", EACCES
// "を開けません。読み取る権限がありません。", ...).
QString reasonForSystemError(int error);
// The program's words for why a file could not be written, one sentence (ENOSPC
// "ディスクの空きが足りません。", EFBIG, EACCES, EROFS, a link (ELOOP), ...): never the system's
// text alone. From a database error: its system error, else what the engine's code tells.
QString writeCause(int error);
QString writeCause(const dao::DbError& e);
// The file a database error was met on as the person knows it, relative to the working folder:
// the database a journal beside it belongs to ("2024/SLIP.MDB" for "2024/SLIP.MDB-journal");
// "" when the error names none.
QString failedFile(const dao::DbError& e);
// The program's words for a database error on a file, one line: the file and what happened to it
// ("2024/SLIP.MDB に書き込めません。ディスクの空きが足りません。", "… を読み取れません。…",
// "… は他の端末が使用中です。"), the cause alone where no file is known (file names one where
// the error does not), "" for an error that is about no file (dao::DbError::cause). A description
// the data layer wrote in the program's words is that line itself.
QString fileTrouble(const dao::DbError& e, const QString& file = {});
// Why a save met "cannot open" (3051) or a disk error although its files are open: what lies at
// a name the engine writes beside them (a link or something else at "2024/SLIP.MDB-journal"),
// or a folder this user may not write, named with the file. "" when none of those is found.
QString cannotWriteReason(const dao::DbError& e);

// The compacted copy and the previous version that the compaction of a database file makes
// ("2024/MASTER.MDB": "2024/MASTERN.MDB", "2024/MASTER.BAK").
QString compactedCopyPath(const QString& path);
QString previousVersionPath(const QString& path);

// gNendo as digits ("2004").
QString yearText();
// Name of the NENDO file in the working folder in whatever letter case it has; "" when none.
QString nendoFileName();
// The first item of a NENDO file read as a number (leading blanks allowed); 0 when it holds
// no number.
int32_t readNendoFile(const QString& fileName);
// Relative paths of the two files for the current gNendo and gNendoFile.
QString masterDbPath();
QString slipDbPath();
// ";DATABASE=" + the absolute path of the year's SLIP.MDB in the working folder.
QString slipConnect();

// Start-up open: sets Global::gNendoFile, reads Global::gNendo from NENDO when present, sets
// gWorkspace and gDB. Ends the program on an open error (above).
void OpenDB();
// Reopens the main database (the caller closed the previous one): gWorkspace, gDB.
void OpenMasterDB();
// Takes the working folder's lock shared as the opens below do, waiting (and saying so) while a
// step holds it alone elsewhere. False when that wait ran out or the lock cannot be had at all
// (the opens below then end the program saying why: no file of the folder opens without the
// lock). Nothing opens.
bool HoldFiles();
// Opens the year's slip database in gWorkspace into gSlipDB, with the indexes it lacks added.
void OpenSlipDB();
// Adds the slip file's missing indexes (schema::slipIndexStatements); a file that refuses is
// left as it is.
void EnsureSlipIndexes(const dao::Database& slipDb);

// True when db has a table or link whose name, lower-cased and trimmed, equals name
// lower-cased and trimmed.
bool TableExists(const dao::Database& db, const QString& name);
// Links the table sourceName of the database named by connect (";DATABASE=" + path) into db
// as localName. When localName exists already: the alert "アタッチに失敗しました。", nothing
// is made, False. Engine errors reach the caller.
bool AttachTable(dao::Database& db, const QString& localName, const QString& sourceName, const QString& connect);
// Removes a link made by AttachTable, or drops a table of db's own file. A missing name:
// DbError 3265.
void DetachTable(dao::Database& db, const QString& name);

// Closes gSlipDB, gDB and gWorkspace (harmless when closed) and gives up the working folder's
// lock. Also run once when the program ends.
void CloseAll();

// The working folder's lock (dao::FolderLock, file ".soranex-files.lck"): the opens above take
// it shared, first waiting (and saying so in the progress note, naming the step) while a step
// holds it alone elsewhere; OpenDB reads NENDO only then. A step that renames, replaces or
// copies the year's files (compaction, repair, finishing a killed one, the year-end) holds it
// alone with a FilesAlone for its whole length:
//
//   dbAccess::FilesAlone alone(QStringLiteral("年次更新"), 0);
//   if (alone.state() != dbAccess::FilesAlone::State::Taken) ... refuse: InUse, or problem()
//
// Taken from shared in place: no other step can start between the check and the step. What
// is given as the step's name is what a program waiting meanwhile is told. When the guard
// ends the lock goes back to shared in place, unless keep() was called (the step ends the
// program: the lock goes with CloseAll()).
// The folder's lock file is missing and cannot be made: this user may not write the working
// folder (and its mount is not read-only). Opening then refuses, saying so.
bool filesLockCannotBeMade();

class FilesAlone {
public:
    enum class State {
        Taken,
        InUse,         // another program has the files open (after waitMs)
        Unavailable,   // the lock cannot be had at all: problem() says why
    };
    // stillNeeded: asked while waiting; false ends the wait (InUse).
    FilesAlone(const QString& what, int waitMs, const std::function<bool()>& stillNeeded = {});
    ~FilesAlone();
    FilesAlone(const FilesAlone&) = delete;
    FilesAlone& operator=(const FilesAlone&) = delete;

    State state() const { return state_; }
    // Unavailable: the lock file and the system's reason, in the program's words
    // ("作業フォルダーのロックファイル .soranex-files.lck に書き込めません。書き込む権限がありません。").
    QString problem() const { return problem_; }
    void keep() { kept_ = true; }

private:
    State state_ = State::InUse;
    QString problem_;
    bool kept_ = false;
};

// A step on files found wrong before the lock was alone (half renamed by a step that was killed,
// damaged): stillNeeded looks again, under the lock alone, and step runs only while it is true.
// A step running alone elsewhere is waited out first, saying so. With nothing of the folder
// open the lock is let go and taken alone from nothing, so that two programs that found the same
// at once never both give up: one runs the step, the other waits for it and finds nothing left;
// programs that are only starting are waited for however slow they are.
// Taken: run here, or nothing left; the files are held shared. InUse (other programs keep the
// files open) and Unavailable (problem: why): nothing is held when nothing was open. Throws as
// the opens do when the wait for a step runs out or the lock cannot be had at all.
FilesAlone::State stepAlone(const QString& what, const std::function<bool()>& stillNeeded,
                            const std::function<void()>& step, QString* problem);

}
