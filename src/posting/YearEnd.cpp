#include "posting/YearEnd.h"

#include "common/Global.h"
#include "common/UtilityDates.h"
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
#include <fcntl.h>
#include <unistd.h>

namespace yearend {

const QString kStopped = QStringLiteral("年次更新を中止しました。");
const QString kDone = QStringLiteral("年次更新は無事に終了しました。\r一旦ソラネクスを終了します。");
const QString kLocked = QStringLiteral("他の端末がデータを使用中のため、年次更新ができませんでした。") + QLatin1Char('\r')
    + QStringLiteral("しばらくしてから、もう一度実行してください。");
const QString kSwitchMarker = QStringLiteral("YEAREND.SWITCH");

namespace {

using posting::LedgerKind;
namespace Ledger = posting::Ledger;

const QString kCR = QStringLiteral("\r");

// The reason a run stops; the text follows "年次更新を中止しました。" and a CR. fileFailure: a file
// could not be written or read (the run then tells what became of the open year's data).
struct Stop {
    QString reason;
    bool fileFailure = false;
};

QString native(const QString& relative)
{
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(relative));
}

[[noreturn]] void stop(const QString& path, const QString& why) { throw Stop{native(path) + kCR + why}; }
[[noreturn]] void stopOnFile(const QString& path, const QString& why) { throw Stop{native(path) + kCR + why, true}; }

// The file an engine error was met on (the database a journal belongs to), else path.
QString fileOf(const dao::DbError& e, const QString& path)
{
    const QString file = dbAccess::failedFile(e);
    return file.isEmpty() ? path : file;
}

// Paths of another year (and layout) through the same openers' rules.
class YearScope {
public:
    YearScope(int32_t year, bool yearLayout) : year_(Global::gNendo), layout_(Global::gNendoFile)
    {
        Global::gNendo = year;
        Global::gNendoFile = yearLayout;
    }
    ~YearScope()
    {
        Global::gNendo = year_;
        Global::gNendoFile = layout_;
    }
    YearScope(const YearScope&) = delete;
    YearScope& operator=(const YearScope&) = delete;

private:
    int32_t year_;
    bool layout_;
};

QString masterFor(int32_t year, bool yearLayout = Global::gNendoFile)
{
    YearScope scope(year, yearLayout);
    return dbAccess::masterDbPath();
}

QString slipFor(int32_t year)
{
    YearScope scope(year, Global::gNendoFile);
    return dbAccess::slipDbPath();
}

struct Plan {
    int32_t oldYear = 0;
    int32_t newYear = 0;
    bool yearLayout = true;
    QString oldMaster, oldSlip;
    QString newDir, tmpDir, newMaster, newSlip;
    QString masterCopy, slipCopy, keptMaster;   // in tmpDir
    QDate newFirstDay;
    bool repeated = false;
};

Plan makePlan(int32_t oldYear, bool yearLayout)
{
    YearScope scope(oldYear, yearLayout);
    Plan p;
    p.oldYear = oldYear;
    p.newYear = oldYear + 1;
    p.yearLayout = yearLayout;
    p.oldMaster = masterFor(p.oldYear);
    p.oldSlip = slipFor(p.oldYear);
    p.newDir = QString::number(p.newYear);
    p.tmpDir = p.newDir + QStringLiteral(".tmp");
    p.newMaster = masterFor(p.newYear);
    p.newSlip = slipFor(p.newYear);
    p.masterCopy = p.tmpDir + QStringLiteral("/MASTER.MDB");
    p.slipCopy = p.tmpDir + QStringLiteral("/SLIP.MDB");
    p.keptMaster = p.tmpDir + QStringLiteral("/MASTER.MDB.kept");
    p.repeated = QFileInfo(p.newSlip).isFile();
    return p;
}

bool hasPostingRows(const dao::Database& db);

// Anything the posting run would change: pending lines, or reversal rows it purges.
bool hasPostingWork(const dao::Database& db)
{
    // Only a look: a file it cannot read is met, and told, by the steps that need it. Then the
    // posting may have changed something.
    try {
        return hasPostingRows(db);
    } catch (const dao::DbError&) {
        return true;
    }
}

bool hasPostingRows(const dao::Database& db)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Dud WHERE ThiFlag = -1) OR EXISTS (SELECT 1 FROM Dsd WHERE ThiFlag = -1) "
                                    "OR EXISTS (SELECT 1 FROM Dur WHERE Dno < 0) OR EXISTS (SELECT 1 FROM Dud WHERE Dno < 0) "
                                    "OR EXISTS (SELECT 1 FROM Dsr WHERE Dno < 0) OR EXISTS (SELECT 1 FROM Dsd WHERE Dno < 0)"))
               .toLong()
        != 0;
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
        if (e.isDamaged())
            stop(path, QStringLiteral("ファイルが壊れています。") + kCR + dbAccess::RepairAdvice);
        if (e.isLocked())
            stop(path, QStringLiteral("他の端末がデータを使用中です。"));
        // A full disk, a read-only place...: the file the engine failed on, in the program's words.
        if (const QString cause = e.cause(); !cause.isEmpty())
            stopOnFile(fileOf(e, path), cause);
        stop(path, e.description());
    }
}

// The system's error of the last call, in the program's words.
QString lastError() { return dao::systemCause(errno, true); }

// Written data reaches the disk before what depends on it: a file's contents before it is
// renamed into place, a folder's entries after a rename (a power loss keeps either the old
// or the new state, never a file that is named but empty).
bool syncPath(const QString& path, bool folder)
{
    const QString name = path.isEmpty() ? QStringLiteral(".") : path;
    const int fd = ::open(QFile::encodeName(name).constData(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

void syncFile(const QString& path)
{
    if (!syncPath(path, false))
        stopOnFile(path, lastError());
}

void syncFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    if (!syncPath(folder, true))
        stopOnFile(folder, lastError());
}

// A folder of the year that is a link leads the files elsewhere: refused, never followed.
void refuseLinkedFolder(const QString& folder)
{
    if (dao::entryKind(folder) == dao::EntryKind::Link)
        stop(folder, QStringLiteral("シンボリックリンクのため使えません。"));
}

bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Replaces name with contents written whole (dao::WholeFile), made as its place asks for the file it
// stands in for (model), so every user of the folder opens it as they open that one.
void writeDurably(const QString& name, const QByteArray& contents, const QString& model)
{
    dao::WholeFile f(name, dao::WholeFile::Place::Replace, model);
    if (!f.open() || !f.write(contents) || !f.commit())
        stopOnFile(name, dbAccess::writeCause(f.error()));
}

// A folder of the year made here as its place asks (dao::fitToPlace): every user of the folder
// enters it as they enter the working folder; stops where it cannot be made.
void makeFolder(const QString& folder)
{
    if (dao::makeFolder(folder))
        return;
    const int err = errno;
    stopOnFile(folder, QStringLiteral("フォルダを作成できません。") + dbAccess::writeCause(err));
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
    refuseLinkedFolder(p.newDir);
    const QFileInfo named(p.newDir);
    if (named.exists() && !named.isDir())
        stop(p.newDir, QStringLiteral("同じ名前のファイルがあります。"));
    step(hooks, "folder");
    if (!QFileInfo(QStringLiteral(".")).isWritable())
        stop(QStringLiteral("."), QStringLiteral("作業フォルダに書き込めません。"));
    const qint64 need = 2 * (QFileInfo(p.oldMaster).size() + QFileInfo(p.oldSlip).size());
    const QStorageInfo storage(QDir::currentPath());
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < need)
        stopOnFile(QStringLiteral("."), QStringLiteral("ディスクの空き容量が足りません。"));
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

// Com's period moves on to the year `year` (one year for the copy of the year-folder layout);
// a Com already there or later stays, so the plain layout's shared row never moves back.
void advanceCom(const dao::Database& db, const QString& path, int32_t year)
{
    Period period = readPeriod(db, path);
    const int years = year - period.first.year();
    if (years <= 0)
        return;
    for (int i = 0; i < years; ++i) {
        period.first = nextYear(period.first);
        period.last = nextYear(period.last);
    }
    db.execute(QStringLiteral("UPDATE Com SET SKai = ?, EKai = ?, Ki = COALESCE(Ki, 0) + ?"),
               {Value(period.first.toString(QStringLiteral("yyyyMMdd"))),
                Value(period.last.toString(QStringLiteral("yyyyMMdd"))), Value(years)});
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
            // The deleted slips leave free pages: the new year starts compact.
            db.execute(QStringLiteral("VACUUM"));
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
            advanceCom(db, p.oldMaster, readPeriod(db, p.oldMaster).first.year() + 1);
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
        stopOnFile(to, lastError());
    m.placed << to;
}

QString nendoName()
{
    const QString name = dbAccess::nendoFileName();
    return name.isEmpty() ? QStringLiteral("NENDO") : name;
}

void rewriteNendo(int32_t year) { writeDurably(nendoName(), QByteArray::number(year) + "\r\n", nendoName()); }

// --- the switch and its marker ------------------------------------------------------------
//
// Written (and on disk) before the first file moves into the new year's folder, removed once
// the new year is the one that opens: a marker found later means an update that was cut off
// there, which finishSwitch then completes or undoes.

void writeMarker(const Plan& p)
{
    writeDurably(kSwitchMarker, QStringLiteral("old=%1\r\nnew=%2\r\nlayout=%3\r\n")
                                    .arg(p.oldYear)
                                    .arg(p.newYear)
                                    .arg(p.yearLayout ? QStringLiteral("year") : QStringLiteral("plain"))
                                    .toLatin1(),
                  p.oldSlip);
}

struct Marker {
    int32_t oldYear = 0;
    bool yearLayout = true;
};

std::optional<Marker> readMarker()
{
    QFile f(kSwitchMarker);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Marker m;
    int32_t newYear = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith("old="))
            m.oldYear = t.mid(4).toInt();
        else if (t.startsWith("new="))
            newYear = t.mid(4).toInt();
        else if (t.startsWith("layout="))
            m.yearLayout = t.mid(7) != "plain";
    }
    if (m.oldYear < 1 || newYear != m.oldYear + 1)
        return std::nullopt;
    return m;
}

void removeMarker()
{
    QFile::remove(kSwitchMarker);
    syncPath(QStringLiteral("."), true);
}

// The new year becomes the one that opens: NENDO names it, or in the plain layout the shared
// Com holds its period. Neither ever moves back to an earlier year.
void switchTo(const Plan& p, const Hooks& hooks)
{
    step(hooks, "switch");
    if (p.yearLayout) {
        step(hooks, "nendo");
        if (dbAccess::readNendoFile(nendoName()) < p.newYear)
            rewriteNendo(p.newYear);
        return;
    }
    dao::Database db = openFile(p.oldMaster);
    try {
        onFile(p.oldMaster, [&] {
            dao::Transaction t(db);
            step(hooks, "com");
            advanceCom(db, p.oldMaster, p.newYear);
            t.commit();
        });
    } catch (...) {
        db.close();
        throw;
    }
    db.close();
}

void firstUpdate(const Plan& p, const Hooks& hooks)
{
    step(hooks, "copy");
    copyHeld(p.oldSlip, p.slipCopy);
    if (p.yearLayout)
        copyHeld(p.oldMaster, p.masterCopy);
    makeNewSlip(p, hooks, p.slipCopy);
    if (p.yearLayout)
        makeNewMaster(p, hooks, p.masterCopy);
    syncFile(p.slipCopy);
    if (p.yearLayout)
        syncFile(p.masterCopy);
    syncFolderOf(p.slipCopy);

    writeMarker(p);
    Moves m;
    // A failure told here puts everything back. Anything else (the process ending) leaves the
    // marker, and the next run or start-up finishes the switch from the whole copies.
    const auto putBack = [&] {
        undo(p, m);
        removeMarker();
    };
    try {
        step(hooks, "move");
        refuseLinkedFolder(p.newDir);
        if (!QFileInfo(p.newDir).isDir()) {
            makeFolder(p.newDir);
            m.madeFolder = true;
        }
        if (p.yearLayout) {
            if (QFileInfo::exists(p.newMaster)) {
                if (!renameOver(p.newMaster, p.keptMaster))
                    stopOnFile(p.newMaster, lastError());
                m.keptMaster = p.keptMaster;
            }
            place(p.masterCopy, p.newMaster, m);
        }
        place(p.slipCopy, p.newSlip, m);
        syncFolderOf(p.newSlip);
        syncFolderOf(p.slipCopy);
        // The shared main database of the plain layout serves both years: its period moves last.
        switchTo(p, hooks);
    } catch (const Stop&) {
        putBack();
        throw;
    } catch (const std::exception&) {
        putBack();
        throw;
    }
}

// The marker's switch, from wherever it was cut off: the copies still in the temporary folder
// go into place. True when the new year's files are whole in place then.
bool placeRest(const Plan& p)
{
    const bool copies = QFileInfo::exists(p.slipCopy) || (p.yearLayout && QFileInfo::exists(p.masterCopy));
    if (copies)
        refuseLinkedFolder(p.newDir);
    if (copies && !QFileInfo(p.newDir).isDir())
        makeFolder(p.newDir);
    if (p.yearLayout && QFileInfo::exists(p.masterCopy)) {
        if (QFileInfo::exists(p.newMaster) && !QFileInfo::exists(p.keptMaster) && !renameOver(p.newMaster, p.keptMaster))
            stopOnFile(p.newMaster, lastError());
        if (!renameOver(p.masterCopy, p.newMaster))
            stopOnFile(p.newMaster, lastError());
    }
    if (QFileInfo::exists(p.slipCopy) && !renameOver(p.slipCopy, p.newSlip))
        stopOnFile(p.newSlip, lastError());
    if (copies)
        syncFolderOf(p.newSlip);
    QStringList files{p.newSlip};
    if (p.yearLayout)
        files << p.newMaster;
    for (const QString& f : files) {
        if (!QFileInfo(f).isFile())
            return false;
        try {
            if (!dao::integrityCheck(f).isEmpty())
                return false;
        } catch (const dao::DbError& e) {
            if (e.isDamaged())
                return false;
            if (e.isLocked())
                stop(f, QStringLiteral("他の端末がデータを使用中です。"));
            if (const QString cause = e.cause(); !cause.isEmpty())
                stopOnFile(fileOf(e, f), cause);
            stop(f, e.description());
        }
    }
    return true;
}

// The new year's files are not whole: what the cut-off update placed goes (a copy no longer in
// the temporary folder was placed), a new-year MASTER.MDB it had moved aside comes back.
void undoPlaced(const Plan& p)
{
    if (!QFileInfo::exists(p.slipCopy)) {
        QFile::remove(p.newSlip);
        QFile::remove(p.newSlip + QStringLiteral("-journal"));
    }
    if (p.yearLayout) {
        if (!QFileInfo::exists(p.masterCopy)) {
            QFile::remove(p.newMaster);
            QFile::remove(p.newMaster + QStringLiteral("-journal"));
        }
        if (QFileInfo::exists(p.keptMaster) && !renameOver(p.keptMaster, p.newMaster))
            stopOnFile(p.newMaster, lastError());
    }
    QDir().rmdir(p.newDir);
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

// The open year's context for the update's own posting and rebuild: a lock is told as the
// update's, and only the wait is shown.
posting::PostingContext runContext(const Hooks& hooks)
{
    posting::PostingContext ctx = posting::PostingContext::fromGlobals();
    ctx.lockedMessage = kLocked;
    ctx.progress = [progress = hooks.progress](const QString& text) {
        if (progress && text == posting::LockWaitCaption)
            progress(text);
    };
    return ctx;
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
        posting::PostingContext ctx = runContext(hooks);
        ctx.db = db;
        ctx.firstDay = p.newFirstDay;
        ctx.nendo = p.newYear;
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
    // A first update cut off before the switch (and without its marker) is switched now.
    switchTo(p, hooks);
}

void cleanUp(const Plan& p)
{
    dao::removeTree(p.tmpDir);
    syncPath(QStringLiteral("."), true);
    removeMarker();
}

// finishSwitch, with the new year of the marker (0 when none).
Recovery recover(const Hooks& hooks, const std::function<void(const QString&)>& tell, int32_t& newYear)
{
    newYear = 0;
    const std::optional<Marker> marker = readMarker();
    if (!marker) {
        // An unreadable marker names no update: it is dropped.
        if (QFileInfo::exists(kSwitchMarker))
            removeMarker();
        return Recovery::None;
    }
    const Plan p = makePlan(marker->oldYear, marker->yearLayout);
    newYear = p.newYear;
    const QString change = QStringLiteral("中断されていた年次更新（%1年度より %2年度へ）").arg(p.oldYear).arg(p.newYear);
    try {
        // The temporary folder goes only after the switch: without it the switch was made.
        if (!QFileInfo(p.tmpDir).isDir() || placeRest(p)) {
            switchTo(p, hooks);
            cleanUp(p);
            tell(change + QStringLiteral("を完了しました。"));
            return Recovery::Finished;
        }
        undoPlaced(p);
        cleanUp(p);
        tell(change + QStringLiteral("を取り消しました。") + kCR + QStringLiteral("新年度のファイルが揃っていません。")
             + kCR + QStringLiteral("%1年度のデータは元のままです。").arg(p.oldYear));
        return Recovery::Undone;
    } catch (const Stop& s) {
        tell(change + QStringLiteral("を完了できませんでした。") + kCR + s.reason);
    } catch (const dao::DbError& e) {
        // A file that could not be written or read: which one and why, in the program's words.
        const QString cause = e.cause();
        tell(change + QStringLiteral("を完了できませんでした。") + kCR
             + (cause.isEmpty() ? QString::fromLocal8Bit(e.what()) : native(fileOf(e, p.newSlip)) + kCR + cause));
    } catch (const std::exception& e) {
        tell(change + QStringLiteral("を完了できませんでした。") + kCR + QString::fromLocal8Bit(e.what()));
    }
    return Recovery::Failed;
}

void tellWith(const Hooks& hooks, const QString& text)
{
    if (hooks.alert)
        hooks.alert(text);
    else
        Utility::alertBox(text);
}

} // namespace

Recovery finishSwitch(const Hooks& hooks)
{
    const auto tell = [&](const QString& t) { tellWith(hooks, t); };
    // The look is made under the folder's lock, so that the files opened next are those it saw.
    // It moves the year's files: under the lock alone. A year-end still running elsewhere (its
    // switch may be slow) is waited out first; another program starting at the same time may
    // finish it first, and then there is nothing left to do.
    Recovery result = Recovery::None;
    QStringList told;
    QString problem;
    dbAccess::FilesAlone::State state;
    try {
        state = dbAccess::stepAlone(
            QStringLiteral("中断された年次更新の仕上げ"), [] { return QFileInfo::exists(kSwitchMarker); },
            [&] {
                int32_t newYear = 0;
                result = recover(hooks, [&](const QString& t) { told << t; }, newYear);
            },
            &problem);
    } catch (const dao::DbError&) {
        // The wait ran out or the lock cannot be had: the open after this says why.
        return Recovery::None;
    }
    // Told with the lock shared again: nobody waits while the person reads it.
    for (const QString& t : told)
        tell(t);
    if (state == dbAccess::FilesAlone::State::Taken)
        return result;
    tell(QStringLiteral("中断されていた年次更新を完了できませんでした。") + kCR
         + (state == dbAccess::FilesAlone::State::InUse ? QStringLiteral("他の端末がデータを使用中です。") : problem));
    return Recovery::Failed;
}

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
    const auto alert = [&](const QString& text) { tellWith(hooks, text); };
    const auto finish = [&] {
        alert(kDone);
        if (hooks.terminate)
            hooks.terminate();
        else
            program::endProgram();
        return Result::Done;
    };
    // The whole run holds the folder alone: no other program has the files open while it copies
    // them, and one that starts meanwhile waits, then opens the year NENDO names after it.
    dbAccess::FilesAlone alone(QStringLiteral("年次更新"), 0);
    if (alone.state() == dbAccess::FilesAlone::State::InUse) {
        alert(kLocked);
        return Result::Stopped;
    }
    if (alone.state() == dbAccess::FilesAlone::State::Unavailable) {
        alert(kStopped + kCR + alone.problem());
        return Result::Stopped;
    }
    // Ending the program gives it up; until then the old year's files stay open here.
    const auto done = [&] {
        alone.keep();
        return finish();
    };
    // An update cut off at its switch is finished first: then the new year is there already.
    int32_t finished = 0;
    switch (recover(hooks, alert, finished)) {
    case Recovery::Finished:
        Global::gNendo = finished;
        return done();
    case Recovery::Failed:
        return Result::Stopped;
    case Recovery::Undone:
    case Recovery::None:
        break;
    }
    const Plan base = makePlan(Global::gNendo, Global::gNendoFile);
    bool tmpMade = false;
    bool stopped = true;
    bool posted = false;   // the update's own posting changed the open year
    bool fileFailure = false;
    QString reason;
    try {
        Plan p = base;
        const Period period = checkOldYear(p);
        // Of the open year: the plain layout's shared Com may hold a later year's period.
        p.newFirstDay = nextYear(Utility::fiscalFirstDay(period.first.toString(QStringLiteral("yyyyMMdd"))));
        checkFolder(p, hooks);
        if (p.repeated)
            checkNewYear(p);
        const bool pending = hasPostingWork(dbAccess::gDB);
        if (!posting::runPosting(runContext(hooks), -1))
            throw Stop{QStringLiteral("未転記の伝票を転記できませんでした。")};
        posted = pending;
        if (p.repeated) {
            repeatedUpdate(p, hooks);
        } else {
            // One left by an update cut off earlier; a link of that name goes, not what it leads to.
            dao::removeTree(p.tmpDir);
            makeFolder(p.tmpDir);
            tmpMade = true;
            firstUpdate(p, hooks);
            tmpMade = false;
            cleanUp(p);
            Global::gNendo = p.newYear;
        }
        stopped = false;
    } catch (const Stop& s) {
        reason = s.reason;
        fileFailure = s.fileFailure;
    } catch (const dao::DbError& e) {
        reason = dbAccess::damageMessage(e);
        if (reason.isEmpty() && !e.cause().isEmpty() && !e.isLocked()) {
            reason = native(fileOf(e, base.oldSlip)) + kCR + e.cause();
            fileFailure = true;
        }
        if (reason.isEmpty())
            reason = QString::number(e.number()) + QLatin1Char(' ') + e.description();
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (tmpMade)
        dao::removeTree(base.tmpDir);
    // What the person needs next after a file failed: every step before the switch leaves the open
    // year's files as they were, the update's own posting aside.
    if (stopped && fileFailure)
        reason += kCR + QStringLiteral("%1年度のデータは元のままです。").arg(base.oldYear)
            + (posted ? QStringLiteral("（未転記だった伝票は転記しました。）") : QString());
    if (stopped) {
        alert(kStopped + kCR + reason);
        return Result::Stopped;
    }
    return done();
}

}
