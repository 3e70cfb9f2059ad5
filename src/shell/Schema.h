#pragma once
// The SQL that creates fresh database files (schema/master.sql and schema/slip.sql).
//
// Looked for, in this order: the folder named by the environment variable
// SORANEX_SCHEMA_DIR, "schema" beside the program, "../share/soranex/schema" from the
// program's folder, and the source tree's schema folder the program was built from.
#include <QString>

namespace schema {

// The text of master.sql / slip.sql. Throws std::runtime_error when no file is found.
QString masterSql();
QString slipSql();
// The folder the files are read from ("" when none is found).
QString folder();

}
