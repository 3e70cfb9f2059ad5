/*
 * Sets up a new working folder: a year folder with the two databases, their first rows, and the
 * NENDO file naming the year. create checks the target first, then makes the folders, creates both
 * databases from the schema, fills them through seedMaster and seedSlip, and writes NENDO last.
 * Failures are thrown as exceptions, and the files made so far are removed on the way out.
 */
#include "shell/DataFolder.h"

#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "dao/Recordset.h"
#include "dao/SafeFiles.h"
#include "runtime/Clock.h"
#include "common/FreshSettings.h"
#include "common/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace DataFolder {

// The year starts in April, so January to March belong to the year before: March 2024 gives 2023,
// April 2024 gives 2024.
int defaultYear()
{
    const QDate today = Clock::today();
    return today.month() < 4 ? today.year() - 1 : today.year();
}

namespace {

// Adds one record: the fields are set between addNew and update, and a field not listed is left
// unset here. Field names must be Latin-1; the values need not be.
void addRow(dao::Recordset& rs, std::initializer_list<std::pair<const char*, Value>> fields)
{
    rs.addNew();
    for (const auto& [name, value] : fields)
        rs.setField(QString::fromLatin1(name), value);
    rs.update();
}

void seedMaster(const QString& path, const Options& o, int year)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    try {
        // One transaction spans the rows of all the tables, so it must stay open until the last
        // addRow has succeeded.
        dao::Transaction t(db);
        dao::Recordset com = db.openRecordset(QStringLiteral("Com"));
        addRow(com, {{"Kaisya", o.companyName},
                     {"Ryaku", QStringLiteral("サンプル")},
                     {"sTuki", 4},
                     {"Ki", 1},
                     {"SKai", QString::number(year) + QStringLiteral("0401")},
                     {"EKai", QString::number(year + 1) + QStringLiteral("0331")},
                     {"Sime", 31},
                     {"Hiz", 2},
                     {"Zeituuchi", 1},
                     {"HsuType", 1},
                     {"Hsu", 1},
                     {"Zeiritu", Currency(8)}});

        // The same default as Backup_frm::defaultFolder; the two must be changed together.
        const QString backup = o.backupFolder.isEmpty() ? QDir::homePath() + QStringLiteral("/soranex-backup")
                                                        : o.backupFolder;
        dao::Recordset op = db.openRecordset(QStringLiteral("UserOP"));
        // Backup_frm::Backup reads this row for the folder its copies go to.
        addRow(op, {{"Code", 5}, {"contents", backup}});
        addRow(op, {{"Code", 15}, {"contents", QStringLiteral("0")}});
        addRow(op, {{"Code", 725}, {"contents", QStringLiteral("20190930")}});
        addRow(op, {{"Code", 726}, {"contents", QStringLiteral("10")}});

        dao::Recordset sys = db.openRecordset(QStringLiteral("zSysFunc"));
        for (const freshSettings::Row& r : freshSettings::rows())
            addRow(sys, {{"Code", r.code}, {"contents", r.contents}});

        dao::Recordset tek = db.openRecordset(QStringLiteral("Tek"));
        addRow(tek, {{"Tekiyo", QStringLiteral(" ")}});
        t.commit();
    } catch (...) {
        // The transaction and the recordsets belong to the try block, so they are destroyed before
        // the database is closed here.
        db.close();
        throw;
    }
    db.close();
}

// Adds the single office row; the tables must already have been created from the slip schema.
void seedSlip(const QString& path, const Options& o)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    try {
        dao::Recordset eig = db.openRecordset(QStringLiteral("Eig"));
        addRow(eig, {{"Code", 1},
                     {"Namae", o.officeName},
                     {"DurNo", 1},
                     {"DsrNo", 1},
                     {"DnyNo", 1},
                     {"DshNo", 1},
                     {"SeikyuNo", 1}});
    } catch (...) {
        db.close();
        throw;
    }
    db.close();
}

}

void create(const QString& dir, const Options& options)
{
    // A year of zero or below means that none was chosen.
    const int year = options.year > 0 ? options.year : defaultYear();
    QDir root(dir);
    const QString yearDir = root.filePath(QString::number(year));
    const QString master = QDir(yearDir).filePath(QStringLiteral("MASTER.MDB"));
    const QString slip = QDir(yearDir).filePath(QStringLiteral("SLIP.MDB"));
    const QString nendo = root.filePath(QStringLiteral("NENDO"));
    // This check also protects the cleanup at the end, which deletes these three paths without
    // asking who made them.
    for (const QString& f : {nendo, master, slip})
        if (QFileInfo::exists(f))
            throw std::runtime_error(("the file exists already: " + f).toStdString());
    // A folder that holds data already is never taken over, whatever its layout: the program
    // would then open the fresh files instead of the user's own.
    if (root.exists()) {
        const QRegularExpression yearName(QStringLiteral("^[0-9]{4}$"));
        // Hidden and system entries are listed too, so data that a plain listing would not show
        // still stops the setup.
        for (const QFileInfo& fi : root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                      | QDir::System)) {
            // Upper case makes the test independent of case: master.mdb counts as data on a
            // case-sensitive file system as well.
            const QString name = fi.fileName().toUpper();
            // A folder counts by its name alone, so an empty one called 2005 also stops the setup;
            // other files and folders do not matter.
            const bool data = fi.isDir() ? yearName.match(name).hasMatch()
                                         : name == QLatin1String("NENDO") || name.endsWith(QLatin1String(".MDB"));
            if (data)
                throw std::runtime_error(("the folder holds data already (" + fi.fileName()
                                          + (fi.isDir() ? " is a year folder" : "") + "): " + root.path()
                                          + "; make a new working folder in an empty or new folder")
                                             .toStdString());
        }
    }

    // Both scripts are fetched before the disk is touched, so a failure here leaves nothing
    // behind.
    const QString masterSql = schema::masterSql();
    const QString slipSql = schema::slipSql();
    // The folders made here take their parent's mode, group and setgid bit, whatever the umask.
    for (const QString& folder : {QDir::cleanPath(root.absolutePath()), QDir::cleanPath(QDir(yearDir).absolutePath())}) {
        // The working folder comes first in the list because the year folder lies inside it; one
        // that exists is used as it is.
        if (QFileInfo(folder).isDir())
            continue;
        // mkpath makes any missing parents, and makeFolder then makes the last level itself. The
        // cleaned path has no trailing slash, with which absolutePath would name the folder
        // instead of its parent.
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) || !dao::makeFolder(folder))
            throw std::runtime_error(("cannot create the folder " + folder + ": " + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
    }

    try {
        dao::createDatabase(master, masterSql);
        dao::createDatabase(slip, slipSql);
        seedMaster(master, options, year);
        seedSlip(slip, options);
        // Written only after both databases are filled, so NENDO never names a year whose files
        // are incomplete. For 2005 it holds 2005 and a line feed.
        dao::WholeFile f(nendo, dao::WholeFile::Place::New);
        if (!f.open() || !f.write(QByteArray::number(year) + "\n") || !f.commit())
            throw std::runtime_error(("cannot write " + nendo + ": " + QString::fromLocal8Bit(std::strerror(f.error())))
                                         .toStdString());
    } catch (...) {
        // Removing a file that was not reached yet merely fails, and the result is ignored so that
        // the first error is the one passed on.
        QFile::remove(master);
        QFile::remove(slip);
        QFile::remove(nendo);
        throw;
    }
}

}
