#include "entry/SaveRetry.h"

#include "dao/DbError.h"
#include "common/UtilityDialogs.h"
#include "common/dbAccess.h"
#include "ui/ScreenServices.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <optional>

namespace entry {

const QString LockedMessage =
    QStringLiteral("他の端末がデータを使用中のため、保存できませんでした。") + QLatin1Char('\r')
    + QStringLiteral("しばらくしてから、もう一度保存してください。");
const QString SaveFailedMessage = QStringLiteral("保存できませんでした。");
const QString UnchangedMessage = QStringLiteral("データは保存前のままです。");

SaveRetryPolicy& saveRetryPolicy()
{
    static SaveRetryPolicy p;
    return p;
}

namespace {

// Within a save the engine waits for a lock only a short slice, so that the bounded retry
// below, not the engine, decides how long the user waits.
class BusySlice {
public:
    BusySlice(const dao::Database& db, int sliceMs) : db_(db) { db_.setBusyTimeout(sliceMs); }
    ~BusySlice()
    {
        if (db_.isOpen())
            db_.setBusyTimeout(dao::defaultBusyTimeout());
    }
    BusySlice(const BusySlice&) = delete;
    BusySlice& operator=(const BusySlice&) = delete;

private:
    dao::Database db_;
};

QString engineErrorText(const dao::DbError& e, const dao::Database& db)
{
    // A damaged file stops any save or run alike: its message says so without a head.
    if (QString damage = dbAccess::damageMessage(e); !damage.isEmpty())
        return damage;
    QString text = failureText(SaveFailedMessage, e);
    // The attempt's transaction has ended: the engine put back whatever it had written.
    if (!dbAccess::fileTrouble(e).isEmpty() && db.isOpen() && db.transactionLevel() == 0)
        text += QLatin1Char('\r') + UnchangedMessage;
    return text;
}

} // namespace

QString failureText(const QString& head, const dao::DbError& e)
{
    if (QString damage = dbAccess::damageMessage(e); !damage.isEmpty())
        return head + QLatin1Char('\r') + damage;
    // Something at a name beside the files, or a folder that cannot be written: told as such.
    if (QString reason = dbAccess::cannotWriteReason(e); !reason.isEmpty())
        return head + QLatin1Char('\r') + reason;
    // A full disk, a read-only place, a file in use: which file and why, in the program's words.
    if (QString trouble = dbAccess::fileTrouble(e); !trouble.isEmpty())
        return head + QLatin1Char('\r') + trouble;
    return head + QLatin1Char('\r') + QStringLiteral("エラー：") + QString::number(e.number())
        + QLatin1Char(' ') + e.description();
}

bool saveWithRetry(const dao::Database& db, const SaveSteps& steps)
{
    const SaveRetryPolicy policy = saveRetryPolicy();
    ui::HourglassScope hourglass;
    std::optional<QDeadlineTimer> lockDeadline;   // set by the first lock met
    bool renumbered = false;
    bool takeNext = false;   // the last attempt met a duplicate key
    int renumbers = 0;
    bool failed = false;
    QString failure;
    {
        BusySlice slice(db, policy.lockSliceMs);
        for (;;) {
            try {
                dao::Transaction t(db);
                if (takeNext) {
                    // Read inside the transaction: no other workstation can store the
                    // number between this look and the write.
                    steps.takeNextCode();
                    takeNext = false;
                }
                steps.write();
                t.commit();
                break;
            } catch (const SaveRefused& e) {
                failed = true;
                failure = e.message();
            } catch (const dao::DbError& e) {
                if (e.isDuplicateKey() && steps.takeNextCode && renumbers < policy.maxRenumbers) {
                    ++renumbers;
                    renumbered = true;
                    takeNext = true;
                    continue;
                }
                if (e.isLocked()) {
                    if (!lockDeadline) {
                        lockDeadline = QDeadlineTimer(policy.lockWaitMs);
                        if (steps.waiting)
                            steps.waiting();
                    }
                    if (!lockDeadline->hasExpired()) {
                        QThread::msleep(unsigned(std::max(policy.idleMs, 0)));
                        continue;
                    }
                    failure = steps.lockedMessage.isEmpty() ? LockedMessage : steps.lockedMessage;
                } else {
                    failure = engineErrorText(e, db);
                }
                failed = true;
            }
            break;
        }
    }
    if (failed) {
        ui::setHourglass(false);
        Utility::alertBox(failure);
        return false;
    }
    if (renumbered && steps.renumberedMessage) {
        ui::setHourglass(false);
        Utility::alertBox(steps.renumberedMessage());
    }
    return true;
}

bool saveWithRetry(const dao::Database& db, const SaveSteps& steps, dao::Recordset& rs)
{
    if (saveWithRetry(db, steps))
        return true;
    try {
        rs.requery();
    } catch (const dao::DbError&) {
        if (rs.editMode() != dao::Recordset::EditMode::None)
            rs.cancelUpdate();
    }
    return false;
}

}
