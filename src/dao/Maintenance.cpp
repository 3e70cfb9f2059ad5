#include "dao/Maintenance.h"

#include "dao/Database.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <memory>

namespace dao {

using detail::quoteIdent;
using detail::Stmt;

namespace {

const QString kDatabase = QStringLiteral("DAO.Database");

// A raw connection that never creates its file (unless asked) and closes itself.
struct RawDb {
    sqlite3* db = nullptr;
    RawDb(const QString& path, bool create)
    {
        const QByteArray p = path.toUtf8();
        int rc = sqlite3_open_v2(p.constData(), &db,
                                 SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            db = nullptr;
            throw DbError::fromEngine(rc, msg, kDatabase);
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, defaultBusyTimeout());
    }
    ~RawDb()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
};

QString text(sqlite3_stmt* s, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? QString::fromUtf8(p) : QString();
}

void runScript(sqlite3* db, const QString& sql)
{
    char* msg = nullptr;
    const QByteArray u = sql.toUtf8();
    int rc = sqlite3_exec(db, u.constData(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        const QString m = msg ? QString::fromUtf8(msg) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(msg);
        throw DbError::fromEngine(sqlite3_extended_errcode(db), m, kDatabase);
    }
}

void requireFile(const QString& abs)
{
    if (!QFileInfo(abs).isFile())
        throw DbError(err::FileNotFound, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)), kDatabase,
                      SQLITE_CANTOPEN);
}

struct SchemaObject {
    QString type, name, sql;
};

QStringList columnsOf(sqlite3* db, const QString& table)
{
    Stmt s(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(table)), kDatabase);
    QStringList cols;
    while (s.step())
        cols << text(s.get(), 1);
    return cols;
}

// Copies the readable rows of one table; reading resumes past a damaged stretch by rowid.
// Returns false when some rows could not be read.
bool copyTable(sqlite3* src, sqlite3* dst, const QString& table, const QStringList& cols, qint64& copied)
{
    QStringList quoted, marks;
    for (const QString& c : cols) {
        quoted << quoteIdent(c);
        marks << QStringLiteral("?");
    }
    Stmt ins(dst,
             QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                 .arg(quoteIdent(table), quoted.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
             kDatabase);
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid")
                               .arg(quoted.join(QLatin1String(", ")), quoteIdent(table));
    bool complete = true;
    qint64 after = std::numeric_limits<qint64>::min();   // read the rows after this rowid
    qint64 lastRead = 0;
    qint64 skip = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        bool readAny = false;
        try {
            Stmt sel(src, select, kDatabase);
            sel.bind(1, after);
            while (sel.step()) {
                readAny = true;
                lastRead = sqlite3_column_int64(sel.get(), 0);
                ins.reset();
                for (int i = 0; i < cols.size(); ++i)
                    ins.bind(i + 1, detail::columnCell(sel.get(), i + 1));
                ins.step();
                ++copied;
            }
            return complete;
        } catch (const DbError& e) {
            if (!e.isDamaged())
                throw;
            complete = false;
        }
        // Skip past the damage, further each time nothing could be read.
        skip = readAny ? 1 : (attempt == 0 ? 0 : (skip == 0 ? 1 : skip * 4));
        const qint64 base = readAny ? lastRead : (attempt == 0 ? 0 : after);
        if (base > std::numeric_limits<qint64>::max() - skip)
            break;
        after = base + skip;
    }
    return false;
}

QString freeName(const QString& base)
{
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-journal")); ++n)
        name = base + QString::number(n);
    return name;
}

}

void createDatabase(const QString& path, const QString& schemaSql)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(abs))
        throw DbError(err::ObjectExists, QStringLiteral("the file exists already: %1").arg(abs), kDatabase);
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
    requireFile(abs);
    if (QFileInfo(abs).size() == 0)
        return {QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB))};
    RawDb db(abs, false);
    QStringList found;
    try {
        Stmt s(db.db, QStringLiteral("PRAGMA integrity_check"), kDatabase);
        while (s.step())
            found << text(s.get(), 0);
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

RepairReport repairDatabase(const QString& path, const QString& fallbackSchemaSql)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    requireFile(abs);
    RepairReport report;
    const QString fresh = abs + QStringLiteral(".repairing");
    QFile::remove(fresh);
    QFile::remove(fresh + QStringLiteral("-journal"));

    {
        RawDb dst(fresh, true);
        runScript(dst.db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        std::unique_ptr<RawDb> src;
        std::vector<SchemaObject> schema;
        try {
            src = std::make_unique<RawDb>(abs, false);
            Stmt s(src->db,
                   QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                  "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid"),
                   kDatabase);
            while (s.step())
                schema.push_back({text(s.get(), 0), text(s.get(), 1), text(s.get(), 2)});
            report.schemaFromFile = QFileInfo(abs).size() > 0;
        } catch (const DbError&) {
            schema.clear();
            report.schemaFromFile = false;
        }

        runScript(dst.db, QStringLiteral("BEGIN"));
        try {
            if (report.schemaFromFile) {
                // Tables and indexes first, so a row that breaks a key is left out;
                // triggers last, so copying does not fire them.
                for (const auto& o : schema)
                    if (o.type != QLatin1String("trigger"))
                        runScript(dst.db, o.sql);
            } else if (!fallbackSchemaSql.isEmpty()) {
                runScript(dst.db, fallbackSchemaSql);
            }
            QStringList tables;
            {
                Stmt t(dst.db,
                       QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                      "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid"),
                       kDatabase);
                while (t.step())
                    tables << text(t.get(), 0);
            }
            report.tables = int(tables.size());
            for (const QString& table : tables) {
                if (!src) {
                    report.incompleteTables << table;
                    continue;
                }
                QStringList cols;
                try {
                    const QStringList have = columnsOf(src->db, table);
                    for (const QString& c : columnsOf(dst.db, table))
                        if (have.contains(c, Qt::CaseInsensitive))
                            cols << c;
                } catch (const DbError&) {
                    report.incompleteTables << table;
                    continue;
                }
                if (cols.isEmpty()) {
                    report.incompleteTables << table;
                    continue;
                }
                if (!copyTable(src->db, dst.db, table, cols, report.rowsCopied))
                    report.incompleteTables << table;
            }
            if (report.schemaFromFile)
                for (const auto& o : schema)
                    if (o.type == QLatin1String("trigger"))
                        runScript(dst.db, o.sql);
            runScript(dst.db, QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(dst.db, "ROLLBACK", nullptr, nullptr, nullptr);
            src.reset();
            QFile::remove(fresh);
            throw;
        }
    }

    report.damagedCopy = freeName(abs + QStringLiteral(".damaged"));
    if (!QFile::rename(abs, report.damagedCopy)) {
        QFile::remove(fresh);
        throw DbError(err::DiskError, QStringLiteral("cannot move the damaged file aside: %1").arg(abs), kDatabase);
    }
    // A journal left beside the damaged file belongs to it, not to the fresh one.
    const QString journal = abs + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        QFile::rename(journal, report.damagedCopy + QStringLiteral("-journal"));
    if (!QFile::rename(fresh, abs)) {
        QFile::rename(report.damagedCopy, abs);
        throw DbError(err::DiskError, QStringLiteral("cannot put the repaired file in place: %1").arg(abs), kDatabase);
    }
    return report;
}

}
