#include "common/dbAccess.h"

#include "dao/Maintenance.h"
#include "runtime/Convert.h"
#include "runtime/Dialogs.h"
#include "runtime/ProgramEnd.h"
#include "common/Global.h"
#include "common/Schema.h"
#include "dao/DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dbAccess {

dao::Workspace gWorkspace;
dao::Database gDB;
dao::Database gSlipDB;

namespace {

void ensureShutdownHook()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        program::addShutdownHook([] { CloseAll(); });
    }
}

[[noreturn]] void openFailed(const dao::DbError& e)
{
    const QString text = QStringLiteral("エラー番号 ") + convert::strText(e.number()) + e.source()
        + QStringLiteral(" でエラーが発生しました。 ") + QLatin1Char('\r') + e.description();
    dialogs::service().systemMessage(text, QStringLiteral("エラー"), DialogService::Buttons::Ok);
    program::endProgram(1);
}

bool& lockPassesThrough()
{
    static bool pass = false;
    return pass;
}

// One repair on a damaged file, then the general message. A repair that could not read some
// rows back says which before the program goes on.
dao::Database openOrEnd(const dao::Workspace& ws, const QString& path)
{
    bool repaired = false;
    for (;;) {
        try {
            return ws.openDatabase(path);
        } catch (const dao::DbError& e) {
            if (e.isLocked() && lockPassesThrough())
                throw;
            if (e.number() != dao::err::NotADatabase || repaired)
                openFailed(e);
            repaired = true;
            try {
                const dao::RepairReport report = dao::repairDatabase(path);
                const QString loss = repairLossMessage(path, report);
                if (!loss.isEmpty())
                    dialogs::service().alert(loss);
            } catch (const dao::DbError& re) {
                openFailed(re);
            }
        }
    }
}

}

QString repairLossMessage(const QString& path, const dao::RepairReport& report)
{
    if (report.lost.empty())
        return {};
    QString text = QStringLiteral("データベース ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())
        + QStringLiteral(" を修復しましたが、読み取れなかったデータがあります。");
    for (const dao::LostRows& l : report.lost)
        text += QLatin1Char('\r') + l.table + QStringLiteral("：")
            + (l.rows < 0 ? QStringLiteral("件数不明") : QString::number(l.rows) + QStringLiteral("件"));
    text += QLatin1Char('\r') + QStringLiteral("元のファイルは ") + QDir::toNativeSeparators(report.damagedCopy)
        + QStringLiteral(" に残しています。");
    return text;
}

LockPassThrough::LockPassThrough() : previous_(lockPassesThrough()) { lockPassesThrough() = true; }
LockPassThrough::~LockPassThrough() { lockPassesThrough() = previous_; }

QString yearText() { return QString::number(Global::gNendo); }

QString nendoFileName()
{
    const QStringList files = QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (files.contains(QStringLiteral("NENDO")))
        return QStringLiteral("NENDO");
    for (const QString& f : files)
        if (f.toUpper() == QLatin1String("NENDO"))
            return f;
    return {};
}

int32_t readNendoFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The first item as list input reads it: blanks and line ends before it are skipped, a
    // comma, blank or line end ends it.
    const QString text = QString::fromLatin1(f.readAll());
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    int j = i;
    while (j < text.size() && text.at(j) != QLatin1Char(',') && !text.at(j).isSpace())
        ++j;
    const auto n = convert::readNumber(text.mid(i, j - i));
    return n ? convert::roundToInt32(*n) : 0;
}

QString masterDbPath()
{
    return Global::gNendoFile ? yearText() + QStringLiteral("/MASTER.MDB") : QStringLiteral("MASTER.MDB");
}

QString slipDbPath() { return yearText() + QStringLiteral("/SLIP.MDB"); }

QString slipConnect()
{
    return QStringLiteral(";DATABASE=") + QDir::current().absoluteFilePath(slipDbPath());
}

void OpenDB()
{
    ensureShutdownHook();
    const QString nendo = nendoFileName();
    Global::gNendoFile = !nendo.isEmpty();
    if (Global::gNendoFile)
        Global::gNendo = readNendoFile(nendo);
    gWorkspace = dao::Workspace::defaultWorkspace();
    gDB = openOrEnd(gWorkspace, masterDbPath());
}

void OpenMasterDB()
{
    ensureShutdownHook();
    gWorkspace = dao::Workspace::defaultWorkspace();
    gDB = openOrEnd(gWorkspace, masterDbPath());
}

void OpenSlipDB()
{
    ensureShutdownHook();
    if (!gWorkspace.isOpen())
        gWorkspace = dao::Workspace::defaultWorkspace();
    gSlipDB = openOrEnd(gWorkspace, slipDbPath());
    EnsureSlipIndexes(gSlipDB);
}

void EnsureSlipIndexes(const dao::Database& slipDb)
{
    // Only speed depends on them: a file that cannot take them now (read-only, locked by
    // another user, damaged) is read as it is, and a damaged one fails at its first read.
    try {
        for (const QString& statement : schema::slipIndexStatements())
            slipDb.execute(statement);
        for (const QString& name : schema::slipRetiredIndexes())
            slipDb.execute(QStringLiteral("DROP INDEX IF EXISTS ") + name);
    } catch (const dao::DbError&) {
    }
}

bool TableExists(const dao::Database& db, const QString& name)
{
    const QString key = name.trimmed().toLower();
    bool found = false;
    for (const QString& t : db.tableNames())
        if (t.trimmed().toLower() == key)
            found = true;
    return found;
}

bool AttachTable(dao::Database& db, const QString& localName, const QString& sourceName, const QString& connect)
{
    if (TableExists(db, localName)) {
        dialogs::service().alert(QStringLiteral("アタッチに失敗しました。"));
        return false;
    }
    QString path;
    for (const QString& part : connect.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (part.trimmed().startsWith(QLatin1String("DATABASE="), Qt::CaseInsensitive))
            path = part.trimmed().mid(9);
    db.linkTable(localName, sourceName, path);
    return true;
}

void DetachTable(dao::Database& db, const QString& name)
{
    if (db.isLink(name))
        db.unlinkTable(name);
    else
        db.dropTable(name);
}

void CloseAll()
{
    gSlipDB.close();
    gDB.close();
    gWorkspace.close();
}

}
