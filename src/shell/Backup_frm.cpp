#include "shell/Backup_frm.h"

#include "dao/Recordset.h"
#include "dao/SafeFiles.h"
#include "dao/dbAccessValues.h"
#include "entry/SaveRetry.h"
#include "runtime/Clock.h"
#include "runtime/Dates.h"
#include "runtime/ProgramEnd.h"
#include "common/Global.h"
#include "common/Pictures.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace {
QString text(const char* utf8) { return QString::fromUtf8(utf8); }
}

Backup_frm::Backup_frm()
{
    setCaption(QStringLiteral("BackUp"));
    ui::setTwips(this, 0, 0, 4560, 2520);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setPixmap(pictures::logo(QSize(96, 34)));
    ui::setControlKind(Image1, ui::ControlKind::Picture);
    ui::setTwips(Image1, 240, 240, 1440, 510);

    Label1 = new ui::Lintel(text("バックアップを行います。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(ui::classicFont(ui::font::Gothic, 11));
    ui::setTwips(Label1, 240, 960, 4080, 360);

    Command = new QPushButton(text("開始"), this);
    Command->setObjectName(QStringLiteral("Command"));
    Command->setAutoDefault(false);
    Command->setDefault(false);
    ui::setTwips(Command, 1560, 1620, 1440, 480);
    ui::onClick(Command, [this] { Command_Click(); });
    ui::onKeyDown(Command, [this](int& k, int s) { Command_KeyDown(k, s); });
    Command->setFocus();
}

QString Backup_frm::defaultFolder() { return QDir::homePath() + QStringLiteral("/soranex-backup"); }

QString Backup_frm::copyName(const QString& prefix, int year, const QDate& day)
{
    return prefix + Utility::trimVar(Value(year)) + QString::number(dates::weekday(day)) + QStringLiteral(".MDB");
}

void Backup_frm::Command_Click() { Backup(1); }

void Backup_frm::Command_KeyDown(int& keyCode, int)
{
    if (keyCode == ui::key::Escape)
        unload();
}

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

// Why a copy could not be saved: the failing call's cause, named with its file where that is not
// the copy itself (the year's file the copy is read from).
QString causeOf(const dao::DbError& e, const QString& copy)
{
    const QString file = e.file();
    if (file.isEmpty() || file.startsWith(QFileInfo(copy).absoluteFilePath()))
        return dbAccess::writeCause(e);
    const QString trouble = dbAccess::fileTrouble(e);
    return trouble.isEmpty() ? dbAccess::writeCause(e) : trouble;
}

}

void Backup_frm::Backup(int aFlg)
{
    using dbAccess::gDB;
    bool done = false;
    QString folder;
    QString copy;   // the copy being written
    QString failure = text("バックアップ機器の電源が入っていないか,\nパスの設定が異なります。");
    try {
        const int year = Global::gNendo;
        folder = defaultFolder();
        dao::Recordset rs = gDB.openRecordset(QStringLiteral("SELECT * FROM UserOP WHERE Code=5"));
        if (!rs.eof())
            folder = dbAccess::nzStr(rs[QStringLiteral("contents")]).toText().trimmed();
        rs.close();
        const QString master = dbAccess::masterDbPath();
        const QString slip = dbAccess::slipDbPath();

        gDB.close();
        dbAccess::gWorkspace.close();
        ui::setHourglass(true);

        // Blanks mean the working folder.
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // One folder for every workstation and user: made as its place asks (dao::makeFolder:
        // its parent's mode, group and setgid bit where the parent is shared; its maker's in a
        // sticky folder such as /tmp). Where it cannot be made because its place is not
        // there for this user (a parent missing or closed to this user, as a stick's mount folder
        // is while the stick is out; a device gone), the device is off or the path is wrong.
        if (!folder.isEmpty() && !QFileInfo(folder).isDir() && !dao::makeFolder(folder.chopped(1)) && errno != EEXIST) {
            const int error = errno;
            if (!dao::placeGone(error) && error != EACCES && error != EPERM)
                failure = text("バックアップ先のフォルダーを作れませんでした。") + QLatin1Char('\r') + shown(folder.chopped(1))
                    + QLatin1Char('\r') + dbAccess::writeCause(error);
            throw std::runtime_error("the backup folder cannot be made");
        }
        const QDate today = Clock::today();
        for (const auto& [from, prefix] : {std::pair{master, QStringLiteral("MAST")}, std::pair{slip, QStringLiteral("SLIP")}}) {
            copy = folder + copyName(prefix, year, today);
            dao::backupDatabase(from, copy);
        }
        ui::setHourglass(false);
        done = true;
    } catch (const ProgramEnded&) {
        throw;
    } catch (const dao::DbError& e) {
        // Another workstation holding the file, or a damaged file, is not a device that is off;
        // nor is anything else that kept a copy from a folder that is there.
        if (e.isLocked())
            failure = entry::LockedMessage;
        else if (e.isDamaged())
            failure = dbAccess::damageMessage(e);
        else if (!copy.isEmpty() && QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).isDir())
            failure = text("バックアップを保存できませんでした。") + QLatin1Char('\r') + shown(copy) + QLatin1Char('\r')
                + causeOf(e, copy);
    } catch (const std::exception&) {
    }
    if (!done) {
        ui::setHourglass(false);
        Utility::alertBox(failure);
    } else if (aFlg == 1) {
        Utility::alertBox(text("完了しました。システムを一旦終了します。"));
    }
    dbAccess::CloseAll();
    program::endProgram();
}
