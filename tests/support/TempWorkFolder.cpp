/*
 * Builds the layout a test asks for in a temporary directory, makes it the current folder, and
 * undoes the process-wide effects at the end. The constructor only prepares files; open() is a
 * separate step, so a test can change them before the databases open. The dbAccess handles and
 * Global variables are shared by the whole process.
 */
#include "TempWorkFolder.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "common/slipAtatch.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

TempWorkFolder::TempWorkFolder(int year, Layout layout, DataFolder::Options options)
    : year_(year), layout_(layout), previous_(QDir::currentPath())
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    if (layout != Layout::Empty) {
        // The year argument wins over any year in options, and a default backup folder lies inside
        // the temporary one, so it goes away with it.
        options.year = year;
        if (options.backupFolder.isEmpty())
            options.backupFolder = dir_.filePath(QStringLiteral("backup"));
        DataFolder::create(dir_.path(), options);
        if (layout == Layout::Plain) {
            QFile::remove(dir_.filePath(QStringLiteral("NENDO")));
            if (!QFile::rename(dir_.filePath(QStringLiteral("%1/MASTER.MDB").arg(year)),
                               dir_.filePath(QStringLiteral("MASTER.MDB"))))
                throw std::runtime_error("cannot move MASTER.MDB");
        }
    }
    QDir::setCurrent(dir_.path());
}

TempWorkFolder::~TempWorkFolder()
{
    // dir_ is removed after this body, as a member, so the handles are closed and the folder is
    // left before its files go.
    dbAccess::CloseAll();
    Global::resetToStartValues();
    QDir::setCurrent(previous_);
}

QString TempWorkFolder::filePath(const QString& relative) const { return dir_.filePath(relative); }

QString TempWorkFolder::masterPath() const
{
    return layout_ == Layout::Plain ? filePath(QStringLiteral("MASTER.MDB"))
                                    : filePath(QStringLiteral("%1/MASTER.MDB").arg(year_));
}

QString TempWorkFolder::slipPath() const { return filePath(QStringLiteral("%1/SLIP.MDB").arg(year_)); }

void TempWorkFolder::open()
{
    // Without a NENDO file the year has to come from here: it is set before OpenDB and, if
    // gNendoFile is not set, again after it, so OpenSlipDB starts with this folder's year.
    if (layout_ != Layout::YearFolder)
        Global::gNendo = year_;
    dbAccess::OpenDB();
    if (!Global::gNendoFile)
        Global::gNendo = year_;
    dbAccess::OpenSlipDB();
    slipAtatch::AttachSlipTables();
    dbAccess::gSlipDB.close();
}
