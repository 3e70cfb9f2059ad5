#pragma once
// The backup: copies the fiscal year's two database files into the backup folder under names
// that rotate by weekday, then ends the program.
//
// The folder is UserOP row 5 ("/" is added when missing); without that row it is
// defaultFolder(), a folder under the home folder; a row holding only blanks means the
// working folder. Only the folder's last level is created, as its place asks (its parent's mode, group and
// setgid bit where the parent is shared: the folder serves every workstation and user). The copies are
//   MAST<year><weekday>.MDB and SLIP<year><weekday>.MDB    (weekday: Sunday 1 ... Saturday 7)
// so each fiscal year keeps seven copies of each file, and a backup replaces the copy made on
// the same weekday before. Each copy is taken through the engine's backup and replaces the
// older one only once it is whole (dao::backupDatabase).
//
// Backup(1) (the window's button) ends with "完了しました。システムを一旦終了します。";
// Backup(0) (the automatic backup at quit, the window loaded but not shown) says nothing on
// success. Where the folder is not there and cannot be made there (its parent missing or closed
// to this user, as a USB stick's mount folder is while the stick is out; its device gone), a
// failure says "バックアップ機器の電源が入っていないか," and "パスの設定が異なります。" on two
// lines; a file held by another workstation gives the program's in-use message
// (entry::LockedMessage), a damaged one its way to the repair, anything else that kept a copy
// from a folder that is there names the copy and the cause. A copy finished before it stays.
// Two workstations backing up to one folder at once each write their own copy whole; the later
// one takes the name. Every backup ends the program.
#include "common/Screens.h"
#include "ui/Form.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace ui {
class Lintel;
}

class Backup_frm : public ui::Form, public screens::BackupRun {
    Q_OBJECT
public:
    Backup_frm();

    ui::Lintel* Label1;
    QPushButton* Command;
    QLabel* Image1;

    // Never returns: it ends the program.
    void Backup(int aFlg) override;

    void Command_Click();
    void Command_KeyDown(int& keyCode, int shift);

    // The folder used when UserOP has no row 5.
    static QString defaultFolder();
    // "MAST20051.MDB" for prefix "MAST", the year 2005 and a Sunday.
    static QString copyName(const QString& prefix, int year, const QDate& day);
};
