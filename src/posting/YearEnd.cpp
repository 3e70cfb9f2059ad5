#include "posting/YearEnd.h"

#include "common/Global.h"
#include "common/UtilityDialogs.h"
#include "common/dbAccess.h"
#include "dao/DbError.h"
#include "dao/Maintenance.h"
#include "dao/Recordset.h"
#include "dao/SafeFiles.h"
#include "posting/Ledger.h"
#include "posting/PostingRun.h"
#include "posting/Rebuild.h"
#include "runtime/ProgramEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace yearend {

const QString kStopped = QStringLiteral("年次更新を中止しました。");
const QString kDone = QStringLiteral("年次更新は無事に終了しました。\r一旦ソラネクスを終了します。");

namespace {

using posting::LedgerKind;
namespace Ledger = posting::Ledger;

const QString kCR = QStringLiteral("\r");

// The reason a run stops; the text follows "年次更新を中止しました。" and a CR.
struct Stop {
    QString reason;
};

QString native(const QString& relative)
{
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(relative));
}

[[noreturn]] void stop(const QString& path, const QString& why) { throw Stop{native(path) + kCR + why}; }

// Paths of another year through the same openers' rules.
class YearScope {
public:
    explicit YearScope(int32_t year) : saved_(Global::gNendo) { Global::gNendo = year; }
    ~YearScope() { Global::gNendo = saved_; }
    YearScope(const YearScope&) = delete;
    YearScope& operator=(const YearScope&) = delete;

private:
    int32_t saved_;
};

QString masterFor(int32_t year)
{
    YearScope scope(year);
    return dbAccess::masterDbPath();
}

QString slipFor(int32_t year)
{
    YearScope scope(year);
    return dbAccess::slipDbPath();
}

struct Plan {
    int32_t oldYear = 0;
    int32_t newYear = 0;
    bool yearLayout = true;
    QString oldMaster, oldSlip;
    QString newDir, tmpDir, newMaster, newSlip;
    QDate newFirstDay;
    bool repeated = false;
};

Plan makePlan()
{
    Plan p;
    p.oldYear = Global::gNendo;
    p.newYear = Global::gNendo + 1;
    p.yearLayout = Global::gNendoFile;
    p.oldMaster = masterFor(p.oldYear);
    p.oldSlip = slipFor(p.oldYear);
    p.newDir = QString::number(p.newYear);
    p.tmpDir = p.newDir + QStringLiteral(".tmp");
    p.newMaster = masterFor(p.newYear);
    p.newSlip = slipFor(p.newYear);
    p.repeated = QFileInfo(p.newSlip).isFile();
    return p;
}

void step(const Hooks& hooks, const char* name)
{
    if (hooks.failAt)
        hooks.failAt(QString::fromLatin1(name));
}

// Runs fn; an engine error becomes a stop naming path.
template <typename Fn>
auto onFile(const QString& path, Fn fn)
{
    try {
        return fn();
    } catch (const dao::DbError& e) {
        stop(path, e.description());
    }
}

dao::Database openFile(const QString& path, dao::OpenMode mode = dao::OpenMode::ReadWrite)
{
    return onFile(path, [&] { return dao::Workspace::defaultWorkspace().openDatabase(path, mode); });
}

// --- pre-flight -------------------------------------------------------------------------

struct Period {
    QDate first, last;
    int ki = 0;
};

Period readPeriod(const dao::Database& db, const QString& path)
{
    return onFile(path, [&] {
        dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT SKai, EKai, Ki FROM Com"));
        if (rs.recordCount() != 1)
            stop(path, QStringLiteral("会社情報（Com）が１件ではありません。"));
        const auto first = parseYmd(rs.field(0).toText());
        const auto last = parseYmd(rs.field(1).toText());
        if (!first || !last)
            stop(path, QStringLiteral("会計期間（期首・期末）が日付ではありません。"));
        return Period{*first, *last, rs.field(2).toInt()};
    });
}

void checkFree(const QString& path)
{
    QList<qint64> others = dao::localOpeners(path);
    others.removeAll(qint64(::getpid()));
    if (!others.isEmpty())
        stop(path, QStringLiteral("他のプログラムが使用中です。"));
    onFile(path, [&] { dao::ExclusiveHold hold(path); });
}

// Both files open, one company row with real dates, nobody else on them, room to work.
Period checkOldYear(const Plan& p)
{
    if (!dbAccess::gDB.isOpen())
        stop(p.oldMaster, QStringLiteral("データベースが開かれていません。"));
    Period period;
    for (const QString& path : {p.oldMaster, p.oldSlip}) {
        dao::Database db = openFile(path, dao::OpenMode::ReadOnly);
        if (path == p.oldMaster)
            period = readPeriod(db, path);
        db.close();
    }
    for (const QString& path : {p.oldMaster, p.oldSlip})
        checkFree(path);
    return period;
}

void checkFolder(const Plan& p, const Hooks& hooks)
{
    const QFileInfo named(p.newDir);
    if (named.exists() && !named.isDir())
        stop(p.newDir, QStringLiteral("同じ名前のファイルがあります。"));
    step(hooks, "folder");
    if (!QFileInfo(QStringLiteral(".")).isWritable())
        stop(QStringLiteral("."), QStringLiteral("作業フォルダに書き込めません。"));
    const qint64 need = 2 * (QFileInfo(p.oldMaster).size() + QFileInfo(p.oldSlip).size());
    const QStorageInfo storage(QDir::currentPath());
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < need)
        stop(QStringLiteral("."), QStringLiteral("ディスクの空き容量が足りません。"));
}

// The new year keeps what was keyed in it: only a year holding nothing of its own is redone.
void checkNewYear(const Plan& p)
{
    dao::Database db = openFile(p.newSlip, dao::OpenMode::ReadOnly);
    const int count = onFile(p.newSlip, [&] {
        return db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM Dur WHERE substr(Hizuke, 1, 10) >= ?1) "
                                        "+ (SELECT COUNT(*) FROM Dsr WHERE substr(Hizuke, 1, 10) >= ?1) "
                                        "+ (SELECT COUNT(*) FROM Dny WHERE substr(Hizuke, 1, 10) >= ?1) "
                                        "+ (SELECT COUNT(*) FROM Dsh WHERE substr(Hizuke, 1, 10) >= ?1)"),
                         {Value(p.newFirstDay.toString(Qt::ISODate))})
            .toLong();
    });
    db.close();
    if (count > 0)
        throw Stop{QStringLiteral("新年度に伝票が入力されています。")};
    for (const QString& path : {p.newMaster, p.newSlip})
        if (QFileInfo(path).isFile() && path != p.oldMaster)
            checkFree(path);
}

// --- the copy's statements --------------------------------------------------------------

QString keyMatch(const QStringList& keys, const QString& a, const QString& b)
{
    QStringList parts;
    for (const QString& k : keys)
        parts << QStringLiteral("%1.%3 = %2.%3").arg(a, b, k);
    return parts.join(QStringLiteral(" AND "));
}

QString prefixed(const QStringList& cols, const QString& alias)
{
    QStringList out;
    for (const QString& c : cols)
        out << alias + QLatin1Char('.') + c;
    return out.join(QStringLiteral(", "));
}

QString carryTable(LedgerKind kind)
{
    return kind == LedgerKind::Customer ? QStringLiteral("temp.YearCarryTto") : QStringLiteral("temp.YearCarryTsi");
}

// The opening of every key, read from the old rows before anything changes: month 13 as it
// stands, or (a key without one) the last fiscal month's balance and no amounts.
void readLedgerCarry(const dao::Database& db, LedgerKind kind, int16_t lastMonth)
{
    const Ledger::Tables& t = Ledger::tables(kind);
    const QString keys = t.keys.join(QStringLiteral(", "));
    QStringList cols{QStringLiteral(
        "CASE WHEN r.Getudo IS NOT NULL THEN COALESCE(r.Zenkaigaku, 0) "
        "WHEN l.Getudo IS NOT NULL THEN COALESCE(l.Zenkaigaku, 0) + COALESCE(l.KTotal, 0) "
        "+ COALESCE(l.ZeiGaku, 0) - COALESCE(l.NTotal, 0) ELSE 0 END AS Zenkaigaku")};
    for (const QString& a : Ledger::amountColumns())
        cols << QStringLiteral("CASE WHEN r.Getudo IS NOT NULL THEN COALESCE(r.%1, 0) ELSE 0 END AS %1").arg(a);
    db.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(carryTable(kind)));
    db.execute(QStringLiteral("CREATE TABLE %1 AS SELECT %2, %3 FROM "
                              "(SELECT %4 FROM %5 UNION SELECT %4 FROM %6 WHERE Getudo BETWEEN 1 AND 13) k "
                              "LEFT JOIN %6 r ON %7 AND r.Getudo = 13 "
                              "LEFT JOIN %6 l ON %8 AND l.Getudo = ?")
                   .arg(carryTable(kind), prefixed(t.keys, QStringLiteral("k")), cols.join(QStringLiteral(", ")), keys,
                        t.head, t.months, keyMatch(t.keys, QStringLiteral("r"), QStringLiteral("k")),
                        keyMatch(t.keys, QStringLiteral("l"), QStringLiteral("k"))),
               {Value::int16(lastMonth)});
}

void readProductCarry(const dao::Database& db, int16_t lastMonth)
{
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.YearCarryThi"));
    db.execute(QStringLiteral(
                   "CREATE TABLE temp.YearCarryThi AS SELECT k.HinCode AS HinCode, k.EigCode AS EigCode, "
                   "COALESCE(l.TSuu, h.Zan, 0) AS Stock FROM "
                   "(SELECT HinCode, EigCode FROM Thi UNION SELECT HinCode, EigCode FROM ThiD "
                   "WHERE Getudo BETWEEN 1 AND 13) k "
                   "LEFT JOIN ThiD l ON l.HinCode = k.HinCode COLLATE NOCASE AND l.EigCode = k.EigCode AND l.Getudo = ? "
                   "LEFT JOIN Thi h ON h.HinCode = k.HinCode COLLATE NOCASE AND h.EigCode = k.EigCode"),
               {Value::int16(lastMonth)});
}

// A slip goes as a whole when any line of it lies outside billing month 13.
void DeleteOldSlips(const dao::Database& db)
{
    // A header keeps its place while one of its lines moves on: a line of month 13 without its
    // header would count for the product but no longer for the partner.
    for (const auto& [head, lines] : {std::pair{"Dsr", "Dsd"}, std::pair{"Dur", "Dud"}})
        db.execute(QStringLiteral("UPDATE %1 SET Kubun = -1 WHERE EXISTS (SELECT 1 FROM %2 l WHERE l.EigCode = %1.EigCode "
                                  "AND l.Dno = %1.Dno AND l.Getudo <> 13) AND NOT EXISTS (SELECT 1 FROM %2 l "
                                  "WHERE l.EigCode = %1.EigCode AND l.Dno = %1.Dno AND l.Getudo = 13)")
                       .arg(QLatin1String(head), QLatin1String(lines)));
    db.execute(QStringLiteral("DELETE FROM Dsr WHERE Kubun = -1"));
    db.execute(QStringLiteral("DELETE FROM Dur WHERE Kubun = -1"));
    for (const char* table : {"Dsd", "Dud", "Dsh", "Dny"})
        db.execute(QStringLiteral("DELETE FROM %1 WHERE Getudo <> 13").arg(QLatin1String(table)));
}

void MoveGetudo13(const dao::Database& db, int16_t firstMonth)
{
    for (const char* table : {"Dsd", "Dud", "Dsh", "Dny"})
        db.execute(QStringLiteral("UPDATE %1 SET Getudo = ? WHERE Getudo = 13").arg(QLatin1String(table)),
                   {Value::int16(firstMonth)});
}

void ResetSlipNo(const dao::Database& db)
{
    db.execute(QStringLiteral("UPDATE Eig SET DurNo = 1, DsrNo = 1, DshNo = 1, DnyNo = 1, SeikyuNo = 1"));
}

const QString kMonths = QStringLiteral("WITH RECURSIVE m(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM m WHERE g < 13) ");

void writeLedgerCarry(const dao::Database& db, LedgerKind kind, int16_t firstMonth)
{
    const Ledger::Tables& t = Ledger::tables(kind);
    const QString keys = t.keys.join(QStringLiteral(", "));
    const QString amounts = Ledger::amountColumns().join(QStringLiteral(", "));
    QStringList zeros;
    for (int i = 0; i < Ledger::amountColumns().size(); ++i)
        zeros << QStringLiteral("0");
    const QString closing = QStringLiteral("c.Zenkaigaku + c.KTotal + c.ZeiGaku - c.NTotal");
    db.execute(QStringLiteral("DELETE FROM %1").arg(t.months));
    db.execute(QStringLiteral("INSERT INTO %1 (%2, Getudo, Zenkaigaku, %3) SELECT %2, ?, Zenkaigaku, %3 FROM %4")
                   .arg(t.months, keys, amounts, carryTable(kind)),
               {Value::int16(firstMonth)});
    db.execute(QStringLiteral("INSERT INTO %1 (%2, Getudo, Zenkaigaku, %3) %4SELECT %5, m.g, %6, %7 FROM %8 c, m "
                              "WHERE m.g <> ?")
                   .arg(t.months, keys, amounts, kMonths, prefixed(t.keys, QStringLiteral("c")), closing,
                        zeros.join(QStringLiteral(", ")), carryTable(kind)),
               {Value::int16(firstMonth)});
    db.execute(QStringLiteral("UPDATE %1 SET Zan = (SELECT %2 FROM %3 c WHERE %4) WHERE EXISTS "
                              "(SELECT 1 FROM %3 c WHERE %4)")
                   .arg(t.head, closing, carryTable(kind), keyMatch(t.keys, QStringLiteral("c"), t.head)));
}

// The carried lines' movements make the first month; every month holds the old closing stock.
void writeProductCarry(const dao::Database& db, int16_t firstMonth)
{
    const auto kind = [](int k) { return QStringLiteral("CASE WHEN Kubun = %1 THEN COALESCE(UGaku, 0) ELSE 0 END").arg(k); };
    const QString purchase = QStringLiteral("SELECT COALESCE(HinCode, '') AS HinCode, EigCode, COALESCE(Suu, 0) AS SSuu, "
                                            "%1 AS SGaku, %2 AS SHGaku, %3 AS SNGaku, %4 AS SKGaku, 0 AS USuu, 0 AS UGaku, "
                                            "0 AS UHGaku, 0 AS UNGaku, 0 AS UKGaku FROM Dsd WHERE Dno > 0 AND Hizuke IS NOT NULL")
                                 .arg(kind(0), kind(1), kind(2), kind(3));
    const QString sales = QStringLiteral("SELECT COALESCE(HinCode, '') AS HinCode, EigCode, 0, 0, 0, 0, 0, COALESCE(Suu, 0), "
                                         "%1, %2, %3, %4 FROM Dud WHERE Dno > 0 AND Hizuke IS NOT NULL")
                              .arg(kind(0), kind(1), kind(2), kind(3));
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.YearCarryMoves"));
    db.execute(QStringLiteral("CREATE TABLE temp.YearCarryMoves AS SELECT HinCode, EigCode, SUM(SSuu) AS SSuu, "
                              "SUM(SGaku) AS SGaku, SUM(SHGaku) AS SHGaku, SUM(SNGaku) AS SNGaku, SUM(SKGaku) AS SKGaku, "
                              "SUM(USuu) AS USuu, SUM(UGaku) AS UGaku, SUM(UHGaku) AS UHGaku, SUM(UNGaku) AS UNGaku, "
                              "SUM(UKGaku) AS UKGaku FROM (%1 UNION ALL %2) GROUP BY HinCode COLLATE NOCASE, EigCode")
                   .arg(purchase, sales));
    QStringList moves;
    for (const char* c : {"SSuu", "SGaku", "SHGaku", "SNGaku", "SKGaku"})
        moves << QStringLiteral("CASE WHEN m.g = ?1 THEN COALESCE(v.%1, 0) ELSE 0 END").arg(QLatin1String(c));
    moves << QStringLiteral("CASE WHEN m.g = ?1 THEN COALESCE(v.SGaku + v.SHGaku + v.SNGaku + v.SKGaku, 0) ELSE 0 END");
    for (const char* c : {"USuu", "UGaku", "UHGaku", "UNGaku", "UKGaku"})
        moves << QStringLiteral("CASE WHEN m.g = ?1 THEN COALESCE(v.%1, 0) ELSE 0 END").arg(QLatin1String(c));
    moves << QStringLiteral("CASE WHEN m.g = ?1 THEN COALESCE(v.UGaku + v.UHGaku + v.UNGaku + v.UKGaku, 0) ELSE 0 END");
    db.execute(QStringLiteral("DELETE FROM ThiD"));
    db.execute(QStringLiteral("INSERT INTO ThiD (HinCode, EigCode, Getudo, SSuu, SGaku, SHGaku, SNGaku, SKGaku, STotal, "
                              "USuu, UGaku, UHGaku, UNGaku, UKGaku, UTotal, ZSuu, TSuu, KSuu) %1"
                              "SELECT c.HinCode, c.EigCode, m.g, %2, c.Stock, c.Stock, 0 FROM temp.YearCarryThi c "
                              "CROSS JOIN m LEFT JOIN temp.YearCarryMoves v ON v.HinCode = c.HinCode COLLATE NOCASE "
                              "AND v.EigCode = c.EigCode")
                   .arg(kMonths, moves.join(QStringLiteral(", "))),
               {Value::int16(firstMonth)});
}

void dropCarryTables(const dao::Database& db)
{
    for (const char* t : {"temp.YearCarryTto", "temp.YearCarryTsi", "temp.YearCarryThi", "temp.YearCarryMoves"})
        db.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
}

void advanceCom(const dao::Database& db, const QString& path)
{
    const Period period = readPeriod(db, path);
    db.execute(QStringLiteral("UPDATE Com SET SKai = ?, EKai = ?, Ki = COALESCE(Ki, 0) + 1"),
               {Value(nextYear(period.first).toString(QStringLiteral("yyyyMMdd"))),
                Value(nextYear(period.last).toString(QStringLiteral("yyyyMMdd")))});
}

void checkCopy(const Hooks& hooks, const QString& copy, const QString& source)
{
    step(hooks, "check");
    const QStringList findings = onFile(source, [&] { return dao::integrityCheck(copy); });
    if (!findings.isEmpty())
        stop(source, findings.first());
}

// The slip database's copy becomes the new year's.
void makeNewSlip(const Plan& p, const Hooks& hooks, const QString& copy)
{
    dao::Database db = openFile(copy);
    onFile(p.oldSlip, [&] {
        try {
            dao::Transaction t(db);
            readProductCarry(db, Global::gLastMonth);
            readLedgerCarry(db, LedgerKind::Customer, Global::gLastMonth);
            readLedgerCarry(db, LedgerKind::Supplier, Global::gLastMonth);
            DeleteOldSlips(db);
            MoveGetudo13(db, Global::gFirstMonth);
            ResetSlipNo(db);
            step(hooks, "carry");
            writeProductCarry(db, Global::gFirstMonth);
            writeLedgerCarry(db, LedgerKind::Customer, Global::gFirstMonth);
            writeLedgerCarry(db, LedgerKind::Supplier, Global::gFirstMonth);
            dropCarryTables(db);
            t.commit();
        } catch (...) {
            db.close();
            throw;
        }
        db.close();
    });
    checkCopy(hooks, copy, p.oldSlip);
}

void makeNewMaster(const Plan& p, const Hooks& hooks, const QString& copy)
{
    dao::Database db = openFile(copy);
    onFile(p.oldMaster, [&] {
        try {
            dao::Transaction t(db);
            step(hooks, "com");
            advanceCom(db, p.oldMaster);
            t.commit();
        } catch (...) {
            db.close();
            throw;
        }
        db.close();
    });
    checkCopy(hooks, copy, p.oldMaster);
}

void copyHeld(const QString& source, const QString& target)
{
    onFile(source, [&] {
        dao::ExclusiveHold hold(source);
        hold.compactInto(target);
    });
}

bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// What the commit point did, so a failure can put it back.
struct Moves {
    bool madeFolder = false;
    QString keptMaster;   // a MASTER.MDB that was in the new folder, moved aside
    QStringList placed;   // files put into the new folder
};

void undo(const Plan& p, const Moves& m)
{
    for (const QString& f : m.placed) {
        QFile::remove(f);
        QFile::remove(f + QStringLiteral("-journal"));
    }
    if (!m.keptMaster.isEmpty())
        renameOver(m.keptMaster, p.newMaster);
    if (m.madeFolder)
        QDir().rmdir(p.newDir);
}

void place(const QString& from, const QString& to, Moves& m)
{
    if (!renameOver(from, to))
        stop(to, QString::fromLocal8Bit(std::strerror(errno)));
    m.placed << to;
}

void rewriteNendo(int32_t year)
{
    QString name = dbAccess::nendoFileName();
    if (name.isEmpty())
        name = QStringLiteral("NENDO");
    const QString temp = name + QStringLiteral(".tmp");
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(QByteArray::number(year) + "\r\n") < 0 || !f.flush()) {
        const QString why = f.errorString();
        f.close();
        QFile::remove(temp);
        stop(temp, why);
    }
    f.close();
    if (!renameOver(temp, name)) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp);
        stop(name, why);
    }
}

void firstUpdate(const Plan& p, const Hooks& hooks)
{
    const QString slipCopy = p.tmpDir + QStringLiteral("/SLIP.MDB");
    const QString masterCopy = p.tmpDir + QStringLiteral("/MASTER.MDB");
    step(hooks, "copy");
    copyHeld(p.oldSlip, slipCopy);
    if (p.yearLayout)
        copyHeld(p.oldMaster, masterCopy);
    makeNewSlip(p, hooks, slipCopy);
    if (p.yearLayout)
        makeNewMaster(p, hooks, masterCopy);

    Moves m;
    try {
        step(hooks, "move");
        if (!QFileInfo(p.newDir).isDir()) {
            if (!QDir().mkdir(p.newDir))
                stop(p.newDir, QStringLiteral("フォルダを作成できません。"));
            m.madeFolder = true;
        }
        if (p.yearLayout) {
            if (QFileInfo::exists(p.newMaster)) {
                const QString kept = p.tmpDir + QStringLiteral("/MASTER.MDB.kept");
                if (!renameOver(p.newMaster, kept))
                    stop(p.newMaster, QString::fromLocal8Bit(std::strerror(errno)));
                m.keptMaster = kept;
            }
            place(masterCopy, p.newMaster, m);
        }
        place(slipCopy, p.newSlip, m);
        if (p.yearLayout) {
            step(hooks, "nendo");
            rewriteNendo(p.newYear);
        } else {
            // The shared main database serves both years: its period moves last.
            onFile(p.oldMaster, [&] {
                dao::Transaction t(dbAccess::gDB);
                step(hooks, "com");
                advanceCom(dbAccess::gDB, p.oldMaster);
                t.commit();
            });
        }
    } catch (...) {
        undo(p, m);
        throw;
    }
}

// Every old ledger key opens the new year with its old balance (heads and months made where
// missing); the caller rebuilds the first month from the slips.
void carryOpenings(const dao::Database& db, const posting::PostingContext& ctx)
{
    for (LedgerKind kind : {LedgerKind::Customer, LedgerKind::Supplier}) {
        const Ledger::Tables& t = Ledger::tables(kind);
        const QString keys = t.keys.join(QStringLiteral(", "));
        const QString old = QStringLiteral("old.") + t.head;
        QStringList heads = t.keys;
        if (kind == LedgerKind::Customer)
            heads << QStringLiteral("TorNamae") << QStringLiteral("TbnCode") << QStringLiteral("TbnNamae")
                  << QStringLiteral("NouNamae") << QStringLiteral("Sime") << QStringLiteral("Nendo")
                  << QStringLiteral("SeiFlag");
        else
            heads << QStringLiteral("SirNamae") << QStringLiteral("SbnCode") << QStringLiteral("SbnNamae")
                  << QStringLiteral("Sime") << QStringLiteral("Nendo");
        db.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, Zan) SELECT %2, 0 FROM %3")
                       .arg(t.head, heads.join(QStringLiteral(", ")), old));
        QStringList zeros;
        for (int i = 0; i < Ledger::amountColumns().size(); ++i)
            zeros << QStringLiteral("0");
        db.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, Getudo, Zenkaigaku, %3) %4SELECT %5, m.g, 0, %6 "
                                  "FROM %7 h, m")
                       .arg(t.months, keys, Ledger::amountColumns().join(QStringLiteral(", ")), kMonths,
                            prefixed(t.keys, QStringLiteral("h")), zeros.join(QStringLiteral(", ")), old));
        db.execute(QStringLiteral("UPDATE %1 SET Zenkaigaku = (SELECT COALESCE(o.Zan, 0) FROM %2 o WHERE %3) "
                                  "WHERE Getudo = ? AND EXISTS (SELECT 1 FROM %2 o WHERE %3)")
                       .arg(t.months, old, keyMatch(t.keys, QStringLiteral("o"), t.months)),
                   {Value::int16(ctx.firstMonth)});
    }
}

void repeatedUpdate(const Plan& p, const Hooks& hooks)
{
    step(hooks, "repeat");
    dao::Database db = openFile(p.newMaster);
    try {
        onFile(p.newSlip, [&] {
            db.attachFile(p.newSlip, QStringLiteral("slip"));
            db.attachFile(p.oldSlip, QStringLiteral("old"));
        });
        posting::PostingContext ctx = posting::PostingContext::fromGlobals();
        ctx.db = db;
        ctx.firstDay = p.newFirstDay;
        ctx.nendo = p.newYear;
        ctx.progress = {};
        onFile(p.newSlip, [&] {
            dao::Transaction t(db);
            carryOpenings(db, ctx);
            std::vector<int16_t> offices;
            for (dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT Code FROM slip.Eig ORDER BY Code"));
                 !rs.eof(); rs.moveNext())
                offices.push_back(rs.field(0).toInt());
            // The rebuild tells its own failure; the openings go back with it.
            if (!posting::AfterNenjiKosin(ctx, offices))
                throw Stop{QStringLiteral("新年度の期首月を再集計できませんでした。")};
            t.commit();
        });
    } catch (...) {
        db.close();
        throw;
    }
    db.close();
}

} // namespace

QDate nextYear(const QDate& date)
{
    if (!date.isValid())
        return {};
    const QDate moved = date.addYears(1);
    if (date.day() == date.daysInMonth())
        return QDate(moved.year(), moved.month(), moved.daysInMonth());
    return moved;
}

std::optional<QDate> parseYmd(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() != 8)
        return std::nullopt;
    for (QChar c : t)
        if (!c.isDigit())
            return std::nullopt;
    const QDate d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

bool newYearExists() { return QFileInfo(slipFor(Global::gNendo + 1)).isFile(); }

QString titleText()
{
    return QString::number(Global::gNendo) + QStringLiteral("年度より ") + QString::number(Global::gNendo + 1)
        + QStringLiteral("年度への、年次更新を行います");
}

QString cautionText()
{
    QString text = QStringLiteral("年次更新での注意！！\r\r会計年度の終了後に\r年次更新が必要です。\r"
                                  "旧年度を確定してから実施してください。\r\r実行後は新年度で、実行されます。\r\r"
                                  "LAN上の他のコンピュータの\r作業を中止してください。");
    if (newYearExists())
        text += QStringLiteral("\r\r更新後に旧年度で入力した月度13の伝票は、新年度へ移りません。");
    return text;
}

QString runningText() { return QStringLiteral("\r\r年次更新実行中です。\r電源を落とさないでください。"); }

Result run(const Hooks& hooks)
{
    const auto alert = [&](const QString& text) {
        if (hooks.alert)
            hooks.alert(text);
        else
            Utility::alertBox(text);
    };
    const Plan base = makePlan();
    bool tmpMade = false;
    bool stopped = true;
    QString reason;
    try {
        Plan p = base;
        const Period period = checkOldYear(p);
        // The plain layout's shared Com moved on with the first update already.
        p.newFirstDay = p.repeated && !p.yearLayout ? period.first : nextYear(period.first);
        checkFolder(p, hooks);
        if (p.repeated)
            checkNewYear(p);
        if (!posting::runPosting(posting::PostingContext::fromGlobals(), -1))
            throw Stop{QStringLiteral("未転記の伝票を転記できませんでした。")};
        if (p.repeated) {
            repeatedUpdate(p, hooks);
        } else {
            if (QFileInfo::exists(p.tmpDir))
                QDir(p.tmpDir).removeRecursively();
            if (!QDir().mkdir(p.tmpDir))
                stop(p.tmpDir, QStringLiteral("フォルダを作成できません。"));
            tmpMade = true;
            firstUpdate(p, hooks);
            QDir(p.tmpDir).removeRecursively();
            tmpMade = false;
            Global::gNendo = p.newYear;
        }
        stopped = false;
    } catch (const Stop& s) {
        reason = s.reason;
    } catch (const dao::DbError& e) {
        reason = QString::number(e.number()) + QLatin1Char(' ') + e.description();
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (tmpMade)
        QDir(base.tmpDir).removeRecursively();
    if (stopped) {
        alert(kStopped + kCR + reason);
        return Result::Stopped;
    }
    alert(kDone);
    if (hooks.terminate)
        hooks.terminate();
    else
        program::endProgram();
    return Result::Done;
}

}
