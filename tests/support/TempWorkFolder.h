#pragma once
// A fresh working folder for one test, made by the data tool's library function, entered as
// the current folder for the test's lifetime and removed afterwards.
//
//   TempWorkFolder folder;                 // 2024: NENDO, 2024/MASTER.MDB, 2024/SLIP.MDB
//   folder.open();                         // gDB open with the slip tables attached
//   dao::Recordset rs = dbAccess::gDB.openRecordset("SELECT * FROM Eig");
//
//   TempWorkFolder plain(2024, TempWorkFolder::Layout::Plain);   // MASTER.MDB in the folder
//   TempWorkFolder none(2024, TempWorkFolder::Layout::Empty);    // no files at all
//
// The destructor closes dbAccess's handles, puts the Global variables back to their start
// values and the previous current folder back.
#include "shell/DataFolder.h"

#include <QString>
#include <QTemporaryDir>

class TempWorkFolder {
public:
    enum class Layout {
        YearFolder,   // NENDO + <year>/MASTER.MDB + <year>/SLIP.MDB
        Plain,        // MASTER.MDB + <year>/SLIP.MDB, no NENDO
        Empty,        // nothing
    };

    explicit TempWorkFolder(int year = 2024, Layout layout = Layout::YearFolder,
                            DataFolder::Options options = DataFolder::Options());
    ~TempWorkFolder();
    TempWorkFolder(const TempWorkFolder&) = delete;
    TempWorkFolder& operator=(const TempWorkFolder&) = delete;

    int year() const { return year_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& relative) const;   // absolute
    QString masterPath() const;                        // absolute, by layout
    QString slipPath() const;                          // absolute

    // The start-up's database steps: dbAccess::OpenDB (gNendo from NENDO, or the folder's year
    // in the plain layout), OpenSlipDB, slipAtatch::AttachSlipTables, then gSlipDB closed.
    void open();

private:
    QTemporaryDir dir_;
    int year_;
    Layout layout_;
    QString previous_;
};
