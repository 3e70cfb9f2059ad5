#include "common/slipAtatch.h"

#include "common/dbAccess.h"

namespace slipAtatch {

void AttachSlipTables()
{
    using dbAccess::gDB;
    using dbAccess::gSlipDB;
    const QStringList slipTables = gSlipDB.mainTableNames();
    for (const QString& s : slipTables) {
        if (s.startsWith(QLatin1String("MSys")))
            continue;
        // A local table of that name would hide the slip table: it goes, as a replaced
        // link would. System tables stay.
        for (const QString& t : gDB.mainTableNames()) {
            if (t.trimmed().toLower() != s.trimmed().toLower())
                continue;
            if (!t.startsWith(QLatin1String("MSys")))
                gDB.dropTable(t);
        }
    }
    gDB.attachFile(dbAccess::slipConnect().mid(QStringLiteral(";DATABASE=").size()), kSlipSchema);
}

}
