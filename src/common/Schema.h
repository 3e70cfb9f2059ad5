#pragma once
// The SQL that creates fresh database files (schema/master.sql and schema/slip.sql), built
// into the program so that the data-folder tool and the repair work from any folder.
#include <QString>

namespace schema {

// The text of master.sql / slip.sql.
QString masterSql();
QString slipSql();

}
