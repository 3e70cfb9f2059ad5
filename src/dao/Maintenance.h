#pragma once
// Whole-file operations of the data layer: creating a fresh file from a schema, checking and
// compacting it (the repair of a damaged one: dao/Repair.h). None of them needs an open
// Database; the files they work on must not be open elsewhere while they are rewritten.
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

}
