/*
 * Walks the recordset to its end, makes one line of each record and sorts the finished lines as
 * text, so "10|a" comes before "9|a" and the query's own order is lost.
 */
#include "TableRows.h"

#include "dao/Recordset.h"

#include <QStringList>

std::string tableRows(const dao::Database& db, const QString& sql, const dao::Params& params)
{
    QStringList out;
    for (dao::Recordset rs = db.openRecordset(sql, params); !rs.eof(); rs.moveNext()) {
        QStringList row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row << (rs.field(i).isNull() ? QStringLiteral("NULL") : rs.field(i).toText());
        out << row.join('|');
    }
    out.sort();
    return out.join('\n').toStdString();
}
