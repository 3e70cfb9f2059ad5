#pragma once
// Whole-file operations of the data layer: creating a fresh file from a schema, checking,
// compacting and repairing. None of them needs an open Database; the files they work on
// must not be open elsewhere while they are rewritten (compact and repair replace files).
#include <QString>
#include <QStringList>

namespace dao {

// Creates a new database file and runs the schema script in it (all or nothing). The file
// must not exist yet (3012); its folder must. The one place where a database file is made.
void createDatabase(const QString& path, const QString& schemaSql);

// The engine's findings about the file; empty when it is sound. A file that is not a
// database at all gives one finding with the engine's text. A missing file: 3024.
QStringList integrityCheck(const QString& path);

// Writes a compacted copy of sourcePath to targetPath (which must not exist).
void compactDatabase(const QString& sourcePath, const QString& targetPath);

struct RepairReport {
    QString damagedCopy;      // where the damaged file was kept ("<path>.damaged", ...)
    bool schemaFromFile = false;   // false: the damaged file's own schema was unreadable
    int tables = 0;           // tables of the repaired file
    qint64 rowsCopied = 0;
    QStringList incompleteTables;  // tables where some rows could not be read
};

// Repairs a damaged database file in place: makes a fresh file with the same schema (the
// damaged file's own, or fallbackSchemaSql when that cannot be read), copies every row that
// can still be read into it (rows that would break a key are left out), keeps the damaged
// file beside it as "<path>.damaged" (".damaged2", ... when taken; its rollback journal goes
// with it) and puts the fresh file in its place. A missing file: 3024.
RepairReport repairDatabase(const QString& path, const QString& fallbackSchemaSql = QString());

}
