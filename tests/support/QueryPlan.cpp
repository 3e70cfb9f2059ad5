#include "QueryPlan.h"

#include "common/dbAccess.h"
#include "dao/Recordset.h"

namespace {

// As the engine numbers them: "?N" takes N, a bare "?" the highest number so far plus one.
int placeholders(const QString& sql)
{
    int highest = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql[i] != QLatin1Char('?'))
            continue;
        qsizetype j = i + 1;
        while (j < sql.size() && sql[j].isDigit())
            ++j;
        highest = j > i + 1 ? std::max(highest, sql.mid(i + 1, j - i - 1).toInt()) : highest + 1;
        i = j - 1;
    }
    return highest;
}

} // namespace

QStringList queryPlan(const QString& sql)
{
    const dao::Params unbound(size_t(placeholders(sql)), Value());
    QStringList out;
    for (dao::Recordset rs = dbAccess::gDB.openRecordset(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, unbound);
         !rs.eof(); rs.moveNext())
        out << rs.field(QStringLiteral("detail")).toText();
    return out;
}
