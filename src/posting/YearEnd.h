#pragma once
// The year-end update without widgets: closes the open fiscal year (Global::gNendo) into the
// next one, all or nothing.
//
//   yearend::Hooks hooks;                  // defaults: Utility::alertBox, program::endProgram
//   yearend::run(hooks);                   // Stopped: told why, the old year stays open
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
// the files move into "<new>/", then NENDO is rewritten through a temporary file and a rename;
// in the plain layout the shared MASTER.MDB's Com is advanced last. Until then gNendo and gDB
// stay on the old year; any failure removes what was built and leaves the old files as they
// were (the pre-flight posting aside).
//
// Repeated update (the new folder holds SLIP.MDB already): refused when the new year holds
// slips dated in it. Otherwise one transaction on the new year's files gives every old ledger
// key its old Zan as the new first month's opening balance, then posting::AfterNenjiKosin
// rebuilds the first month of every office from the slips; slips, counters, Com and NENDO
// stay, and so does the product ledger's opening stock.
//
// Success: the alert "年次更新は無事に終了しました。" CR "一旦ソラネクスを終了します。", then terminate.
// Failure: the alert "年次更新を中止しました。" CR reason, and the program goes on.
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace yearend {

struct Hooks {
    std::function<void(const QString&)> alert;   // empty: Utility::alertBox
    std::function<void()> terminate;             // empty: program::endProgram
    // Called as each step begins ("copy", "carry", "check", "move", "nendo", "com", "folder",
    // "repeat"); tests throw from it to fail the run there.
    std::function<void(const QString& step)> failAt;
};

enum class Result { Done, Stopped };

Result run(const Hooks& hooks = {});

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

}
