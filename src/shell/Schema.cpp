/*
 * Finds the schema folder anew for each read and returns the SQL file as UTF-8 text.
 */
#include "shell/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace schema {

namespace {
QString read(const QString& name)
{
    const QString dir = folder();
    QFile f(QDir(dir).filePath(name));
    // An empty folder would make QDir mean the working folder, so it is refused before the open.
    if (dir.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("schema file not found: " + name).toStdString());
    return QString::fromUtf8(f.readAll());
}
}

QString folder()
{
    QStringList candidates;
    const QString env = qEnvironmentVariable("SORANEX_SCHEMA_DIR");
    if (!env.isEmpty())
        candidates << env;
    // applicationDirPath() needs an application object; without one these two places are left out.
    if (QCoreApplication::instance()) {
        const QString app = QCoreApplication::applicationDirPath();
        candidates << app + QStringLiteral("/schema") << app + QStringLiteral("/../share/soranex/schema");
    }
#ifdef SORANEX_SCHEMA_DIR
    candidates << QStringLiteral(SORANEX_SCHEMA_DIR);
#endif
    // Only master.sql is looked for: a folder without slip.sql can still win, and slipSql() then
    // throws.
    for (const QString& c : candidates)
        if (QFileInfo(QDir(c).filePath(QStringLiteral("master.sql"))).isFile())
            return QDir(c).absolutePath();
    return {};
}

QString masterSql() { return read(QStringLiteral("master.sql")); }
QString slipSql() { return read(QStringLiteral("slip.sql")); }

}
