#pragma once
// Links the fiscal year's slip tables into the main database.
#include <QString>

namespace slipAtatch {

// The schema name under which the year's SLIP.MDB is attached to gDB ("slip.Dud" reaches a
// slip table even where a name is ambiguous).
inline const QString kSlipSchema = QStringLiteral("slip");

// Makes every table of dbAccess::gSlipDB reachable through dbAccess::gDB by its plain name:
// a table of gDB's own file named like a slip table (in any letter case) is dropped, then
// the year's SLIP.MDB (dbAccess::slipConnect()) is attached to gDB. Tables whose names begin
// with "MSys" are left alone on both sides. A previous attachment is replaced. Engine
// errors reach the caller. The caller closes gSlipDB afterwards.
void AttachSlipTables();

}
