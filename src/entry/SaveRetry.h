#pragma once
// How a record screen saves: one way for every master and slip screen.
//
//   entry::SaveSteps steps;
//   steps.write = [&] { myrs.requery(); ... myrs.update(); };        // one whole attempt
//   steps.takeNextCode = [&] { ebox(0)->setText(QString::number(nextCode())); };
//   steps.renumberedMessage = [&] {
//       return QStringLiteral("マスターは、No.") + Utility::numericText(ebox(0)->text())
//              + QStringLiteral("で登録しました。");
//   };
//   return entry::saveWithRetry(dbAccess::gDB, steps);   // false: not saved, entries stay
//
// Each attempt runs write() inside a transaction, so an attempt that fails half-way leaves
// the data as it was, and every attempt starts again from the beginning (write() re-reads
// what it needs: requery its record set, find the row again, set every field).
//
// What a failure of an attempt leads to:
// - Duplicate key (3022/3146): another workstation stored the same code or slip number after
//   the screen looked. takeNextCode() moves the entries to the next free number and the save
//   runs again; when it then succeeds, renumberedMessage() is shown in the alert window. The
//   same happens again when the next number is taken meanwhile as well. Without takeNextCode
//   a duplicate key is reported like any other engine error.
// - Locked (3197/3260): another workstation holds the file. The save waits a moment and
//   tries again, for a bounded time (SaveRetryPolicy), calling waiting() once as the wait
//   begins; a lock that outlasts it is reported with lockedMessage (LockedMessage when
//   empty).
// - A value the screen refuses (write() throws SaveRefused): its message is shown.
// - A damaged file (3343): after the rollback, dbAccess::damageMessage (the file and the way
//   to the repair).
// - A failure of a file (a full disk, a read-only place, a link or a folder in the way): reported
//   with SaveFailedMessage, the file and the cause in the program's words (dbAccess::fileTrouble),
//   and UnchangedMessage once the attempt is rolled back.
// - Any other engine error: reported with SaveFailedMessage, the error number and the
//   engine's text.
// After every failure the entries stay on the screen (the caller returns false to the
// controller, which then clears nothing) and nothing of the attempt is stored.
//
// The screen's record sets keep the rows they had read: an attempt that was rolled back may
// leave a row in a set that the table does not hold, so write() requeries before it looks.
#include "dao/Database.h"
#include "dao/DbError.h"
#include "dao/Recordset.h"

#include <QString>
#include <functional>
#include <stdexcept>

namespace entry {

// Thrown by a save's write step for a value that cannot be stored as it stands (a code that
// does not fit its field). The message is shown as it is.
class SaveRefused : public std::runtime_error {
public:
    explicit SaveRefused(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

struct SaveSteps {
    // One whole attempt. Throws dao::DbError or SaveRefused.
    std::function<void()> write;
    // After a duplicate key: puts the next free code where write() takes it from.
    std::function<void()> takeNextCode;
    // After a save under the next free code: the message that names the code used.
    std::function<QString()> renumberedMessage;
    // What a lock that outlasts the wait is told with; empty: LockedMessage. A run that is
    // no save (a posting, a rebuild) names what it could not do.
    QString lockedMessage;
    // Called when the first lock is met, before the wait (a run shows that it waits).
    std::function<void()> waiting;
};

// How long a lock is waited out. Tests shorten it.
struct SaveRetryPolicy {
    int lockWaitMs = 3000;    // retries go on for this long after the first lock
    int lockSliceMs = 250;    // the engine's own wait for a lock within one attempt
    int idleMs = 100;         // the pause between two attempts
    int maxRenumbers = 100;   // a duplicate key that keeps coming back ends the save
};
SaveRetryPolicy& saveRetryPolicy();

// The messages of a save that did not finish.
extern const QString LockedMessage;
extern const QString SaveFailedMessage;
extern const QString UnchangedMessage;   // "データは保存前のままです。"

// Runs the save as described above. True when it was stored.
bool saveWithRetry(const dao::Database& db, const SaveSteps& steps);
// The message for a database step that failed: the head line, then the file and the cause
// (dbAccess::cannotWriteReason, dbAccess::fileTrouble), else "エラー：" with the engine's number
// and text (a damaged file: dbAccess::damageMessage instead). Call it after
// the step's transaction has ended.
QString failureText(const QString& head, const dao::DbError& e);
// The same for a screen that saves through its own record set: when nothing was stored, the
// set is re-read (or its pending change dropped) so it keeps no rolled-back row.
bool saveWithRetry(const dao::Database& db, const SaveSteps& steps, dao::Recordset& rs);

}
