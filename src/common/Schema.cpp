/*
 * Turns the two embedded SQL scripts into QStrings and derives the list of index statements from
 * the slip script itself, so the statements that create a fresh file and those that complete an
 * existing one come from the same text.
 */
#include "common/Schema.h"

// Generated at configure time from schema/*.sql.
extern const char* const soranexMasterSql;
extern const char* const soranexSlipSql;

namespace schema {

QString masterSql() { return QString::fromUtf8(soranexMasterSql); }
QString slipSql() { return QString::fromUtf8(soranexSlipSql); }

QStringList slipIndexStatements()
{
    // Whole comment lines go before the split, because a semicolon inside one would cut a
    // statement in two or leave comment text in front of CREATE.
    QStringList lines;
    for (const QString& line : slipSql().split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    QStringList out;
    for (const QString& part : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
        const QString statement = part.trimmed();
        // The match is exact in case and spacing, and IF NOT EXISTS is part of it: an index
        // statement written otherwise in the script is left out of the list.
        if (statement.startsWith(QLatin1String("CREATE INDEX IF NOT EXISTS "))
            || statement.startsWith(QLatin1String("CREATE UNIQUE INDEX IF NOT EXISTS ")))
            out << statement;
    }
    return out;
}

QStringList slipRetiredIndexes()
{
    return {QStringLiteral("Dud_ThiFlag"), QStringLiteral("Dsd_ThiFlag"), QStringLiteral("Dud_Getudo"),
            QStringLiteral("Dsd_Getudo"), QStringLiteral("Dsd_Month"), QStringLiteral("Dud_TorCode"),
            QStringLiteral("Dud_CustomerMonth")};
}

}
