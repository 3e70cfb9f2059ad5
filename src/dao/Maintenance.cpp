#include "dao/Maintenance.h"

#include "dao/Database.h"
#include "dao/DbError.h"
#include "dao/SafeFiles.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

namespace dao {

using detail::RawDb;
using detail::Stmt;

namespace {

const QString kDatabase = QStringLiteral("DAO.Database");

void runScript(sqlite3* db, const QString& sql) { detail::runScript(db, sql, kDatabase); }

}

void createDatabase(const QString& path, const QString& schemaSql)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    // Made here, under a name nothing holds: the engine then opens this program's own empty file.
    makeEmptyFile(abs);
    try {
        RawDb db(abs, true);
        runScript(db.db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        runScript(db.db, QStringLiteral("BEGIN"));
        try {
            runScript(db.db, schemaSql);
            runScript(db.db, QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        QFile::remove(abs);
        QFile::remove(abs + QStringLiteral("-journal"));
        throw;
    }
}

QStringList integrityCheck(const QString& path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    detail::requireFile(abs, kDatabase);
    if (QFileInfo(abs).size() == 0)
        return {QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB))};
    RawDb db(abs, false);
    QStringList found;
    try {
        Stmt s(db.db, QStringLiteral("PRAGMA integrity_check"), kDatabase);
        while (s.step())
            found << detail::columnText(s.get(), 0);
    } catch (const DbError& e) {
        if (!e.isDamaged())
            throw;
        return {e.description()};
    }
    if (found.size() == 1 && found.first() == QLatin1String("ok"))
        found.clear();
    return found;
}

void compactDatabase(const QString& sourcePath, const QString& targetPath)
{
    Database db = Workspace::defaultWorkspace().openDatabase(sourcePath);
    try {
        db.compactInto(targetPath);
    } catch (...) {
        db.close();
        throw;
    }
    db.close();
}

}
