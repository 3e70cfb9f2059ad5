#pragma once
// The SQL that creates fresh database files (schema/master.sql and schema/slip.sql), built
// into the program so that the data-folder tool and the repair work from any folder.
#include <QString>
#include <QStringList>

namespace schema {

// The text of master.sql / slip.sql.
QString masterSql();
QString slipSql();

// slip.sql's CREATE INDEX IF NOT EXISTS statements: a slip file of an earlier release gets the
// indexes it lacks when it is opened (no stored value changes).
QStringList slipIndexStatements();
// Indexes of earlier releases that slip.sql replaced (the full flag indexes): dropped at open.
QStringList slipRetiredIndexes();

}
