#include "common/Schema.h"

// Generated at configure time from schema/*.sql.
extern const char* const soranexMasterSql;
extern const char* const soranexSlipSql;

namespace schema {

QString masterSql() { return QString::fromUtf8(soranexMasterSql); }
QString slipSql() { return QString::fromUtf8(soranexSlipSql); }

}
