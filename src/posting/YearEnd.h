#pragma once
// The year-end update without widgets: closes the open fiscal year (Global::gNendo) into the
// next one, all or nothing.
//
//   yearend::Hooks hooks;                  // defaults: Utility::alertBox, program::endProgram
//   yearend::run(hooks);                   // Stopped: told why, the old year stays open
//
// The whole run holds the working folder's lock alone (dbAccess::FilesAlone, taken from this
// program's shared lock in place): while another program, on this machine or another, has the
// files open the run is refused with kLocked and changes nothing; a program that starts during
// it waits, saying for what, and then opens the year NENDO names. A lock that cannot be had at
// all stops the run with the reason. finishSwitch takes it alone as well.
//
// Pre-flight, before anything changes: both files of the open year open and Com has one row
// with real SKai/EKai; no other process here has them open and exclusive holds can be taken;
// the working folder is writable with room for twice both files; no file has the new year's
// name; then the posting run posts every pending line (its own transaction).
//
// First update (the new folder holds no SLIP.MDB): checked copies of SLIP.MDB (and of
// MASTER.MDB in the year-folder layout) go to "<new>.tmp/"; each copy is changed in one
// transaction (slips outside billing month 13 go, month 13 becomes the first month, counters
// 1, ledgers carried from the copy's own old rows, Com one year on) and checked. Commit point:
// the copies (the slip database compacted) are flushed to disk, the marker YEAREND.SWITCH is
// written, the files move into "<new>/", then NENDO is rewritten through a temporary file
// flushed before its rename, or in the plain layout the shared MASTER.MDB's Com is advanced;
// the temporary folder and the marker go last. Until then gNendo and gDB stay on the old
// year; any failure told removes what was built and leaves the old files as they were (the
// pre-flight posting aside). A process that ends in between leaves the marker: finishSwitch.
//
// Repeated update (the new folder holds SLIP.MDB already): refused when the new year holds
// slips dated in it. Otherwise one transaction on the new year's files gives every old ledger
// key its old Zan as the new first month's opening balance, then posting::AfterNenjiKosin
// rebuilds the first month of every office from the slips; slips, counters and the product
// ledger's opening stock stay. NENDO (or the plain layout's Com) is made to name the new year
// when it still names an earlier one (a first update cut off without its marker), never moved
// back.
//
// The new year's first day is that of the open year (Utility::fiscalFirstDay) one year on. A
// lock held elsewhere that outlasts the wait is told as kLocked; while the posting or the
// rebuild waits for it, Hooks::progress gets posting::LockWaitCaption.
//
// Success: the alert "年次更新は無事に終了しました。" CR "一旦ソラネクスを終了します。", then terminate.
// Failure: the alert "年次更新を中止しました。" CR reason, and the program goes on. A file that could not
// be written or read is named (the one the engine failed on, a new copy included) with the cause in
// the program's words (dao::DbError::cause, dao::systemCause), then "<old year>年度のデータは元のままです。",
// with "（未転記だった伝票は転記しました。）" after it when the update's own posting had posted lines.
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace yearend {

struct Hooks {
    std::function<void(const QString&)> alert;   // empty: Utility::alertBox
    std::function<void()> terminate;             // empty: program::endProgram
    // Called as each step begins ("copy", "carry", "check", "move", "switch", "nendo", "com",
    // "folder", "repeat"); tests throw from it to fail the run there. A throw of anything that
    // is no std::exception passes through unhandled, leaving the files as a process that ended
    // there would.
    std::function<void(const QString& step)> failAt;
    // Captions while the run waits for another workstation's lock; may be empty.
    std::function<void(const QString&)> progress;
};

enum class Result { Done, Stopped };

// A run first finishes an update cut off at its switch (finishSwitch): when it finished, the
// new year is there, kDone is told and the program ends; when it failed, the run stops.
Result run(const Hooks& hooks = {});

// What became of an update that was cut off between moving the new year's files and naming the
// new year (the marker left in the working folder).
enum class Recovery {
    None,       // no such update
    Finished,   // the remaining copies placed, the new year named: it opens from now on
    Undone,     // the new year's files were not whole: they went, the old year stays as it was
    Failed,     // neither could be done (told with the reason); the marker stays
};
// Called at start-up before the databases open, and by run. Tells the user in the alert
// window what it did (hooks.alert, else Utility::alertBox); hooks.failAt as for run.
Recovery finishSwitch(const Hooks& hooks = {});

// The new year's folder holds its SLIP.MDB (an update ran before): the next run is a repeated
// one and month-13 slips entered in the old year since then stay there.
bool newYearExists();

// A date moved one year on; a month's last day stays its month's last day.
QDate nextYear(const QDate& date);
// "yyyymmdd" text as a date; nullopt when it is not one.
std::optional<QDate> parseYmd(const QString& text);

// Texts of the screen.
QString titleText();
QString cautionText();
QString runningText();

extern const QString kStopped;
extern const QString kDone;
extern const QString kLocked;   // a lock held elsewhere outlasted the wait

}
