#include "dao/Maintenance.h"

#include "dao/Database.h"
#include "dao/FilePages.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace dao {

using detail::quoteIdent;
using detail::RowidRange;
using detail::Stmt;

namespace {

const QString kDatabase = QStringLiteral("DAO.Database");

// A raw connection that never creates its file (unless asked) and closes itself.
struct RawDb {
    sqlite3* db = nullptr;
    RawDb(const QString& path, bool create)
    {
        const QByteArray p = path.toUtf8();
        int rc = sqlite3_open_v2(p.constData(), &db,
                                 SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            db = nullptr;
            throw DbError::fromEngine(rc, msg, kDatabase);
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, defaultBusyTimeout());
    }
    ~RawDb()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
};

QString text(sqlite3_stmt* s, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? QString::fromUtf8(p) : QString();
}

void runScript(sqlite3* db, const QString& sql)
{
    char* msg = nullptr;
    const QByteArray u = sql.toUtf8();
    int rc = sqlite3_exec(db, u.constData(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        const QString m = msg ? QString::fromUtf8(msg) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(msg);
        throw DbError::fromEngine(sqlite3_extended_errcode(db), m, kDatabase);
    }
}

void requireFile(const QString& abs)
{
    if (!QFileInfo(abs).isFile())
        throw DbError(err::FileNotFound, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)), kDatabase,
                      SQLITE_CANTOPEN);
}

QStringList columnsOf(sqlite3* db, const QString& table)
{
    Stmt s(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(table)), kDatabase);
    QStringList cols;
    while (s.step())
        cols << text(s.get(), 1);
    return cols;
}

// A where-clause for lo < rowid <= hi, with its parameters in order.
QString rangeWhere(const RowidRange& r, std::optional<qint64> after, std::vector<qint64>& params)
{
    QStringList parts;
    const std::optional<qint64> lo = after ? after : r.lo;
    // "rowid >= lo + 1", not "rowid > lo": the engine seeks "> lo" by landing on lo first,
    // which is the last key of the (perhaps damaged) leaf before.
    if (lo) {
        parts << QStringLiteral("rowid >= ?");
        params.push_back(*lo == std::numeric_limits<qint64>::max() ? *lo : *lo + 1);
    }
    if (r.hi) {
        parts << QStringLiteral("rowid <= ?");
        params.push_back(*r.hi);
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

// A statement over the rows of a range: head, then its where-clause (after: only rows past
// that rowid), then tail; its parameters bound.
Stmt rangeQuery(sqlite3* src, const QString& head, const RowidRange& range, std::optional<qint64> after,
                const QString& tail = {})
{
    std::vector<qint64> params;
    const QString where = rangeWhere(range, after, params);
    Stmt s(src, head + where + tail, kDatabase);
    for (size_t i = 0; i < params.size(); ++i)
        s.bind(int(i) + 1, params[i]);
    return s;
}

struct RangeResult {
    qint64 read = 0;
    bool complete = true;
};

// Copies the readable rows of one leaf range. A row whose content cannot be read is stepped
// over by its key (the key sits in the leaf, the content may not); a leaf that cannot be
// read at all ends the range.
RangeResult copyRange(sqlite3* src, Stmt& ins, const QString& table, const QString& columns, int ncols,
                      const RowidRange& range)
{
    RangeResult r;
    std::optional<qint64> after;
    for (;;) {
        try {
            Stmt sel = rangeQuery(src, QStringLiteral("SELECT rowid, %1 FROM %2").arg(columns, quoteIdent(table)), range,
                                  after, QStringLiteral(" ORDER BY rowid"));
            while (sel.step()) {
                after = sqlite3_column_int64(sel.get(), 0);
                ins.reset();
                for (int i = 0; i < ncols; ++i)
                    ins.bind(i + 1, detail::columnCell(sel.get(), i + 1));
                ins.step();
                ++r.read;
            }
            return r;
        } catch (const DbError& e) {
            if (!e.isDamaged())
                throw;
            r.complete = false;
        }
        try {
            Stmt next = rangeQuery(src, QStringLiteral("SELECT rowid FROM %1").arg(quoteIdent(table)), range, after,
                                   QStringLiteral(" ORDER BY rowid LIMIT 1"));
            if (!next.step())
                return r;
            after = sqlite3_column_int64(next.get(), 0);   // the unreadable row
        } catch (const DbError& e) {
            if (!e.isDamaged())
                throw;
            return r;
        }
    }
}

// The rows of a table within a bounded range as one of its full indexes counts them (an
// index holds one entry per row, with its rowid), without reading the table's own pages.
std::optional<qint64> rowsInIndex(sqlite3* src, const QString& table, const RowidRange& range)
{
    QStringList indexes;
    try {
        Stmt l(src, QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdent(table)), kDatabase);
        while (l.step())
            if (sqlite3_column_int(l.get(), 4) == 0)   // not partial
                indexes << text(l.get(), 1);
    } catch (const DbError&) {
        return std::nullopt;
    }
    for (const QString& index : indexes) {
        try {
            Stmt c = rangeQuery(src, QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2").arg(quoteIdent(table), quoteIdent(index)),
                                range, std::nullopt);
            if (c.step())
                return sqlite3_column_int64(c.get(), 0);
        } catch (const DbError&) {
            // a damaged index: the next one, or only the bound
        }
    }
    return std::nullopt;
}

// How many rows of a range that was not read whole are lost: the leaf's own count when its
// header was readable, else a full index's count of the range. Failing both, only the keys of
// its range bound it (rowids are handed out one by one from 1, and deleted ones leave gaps):
// atMost is set then.
qint64 lostInRange(sqlite3* src, const QString& table, const RowidRange& range, const RangeResult& r, bool& atMost)
{
    if (r.complete)
        return 0;
    if (range.cells >= 0)
        return std::max<qint64>(range.cells - r.read, 0);
    if (!range.hi)
        return -1;
    if (const std::optional<qint64> n = rowsInIndex(src, table, range))
        return std::max<qint64>(*n - r.read, 0);
    atMost = true;
    const qint64 lo = range.lo ? *range.lo : 0;
    return std::max<qint64>(*range.hi - lo - r.read, 0);
}

bool hasRowid(sqlite3* db, const QString& table)
{
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(quoteIdent(table)).toUtf8();
    const bool ok = sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) == SQLITE_OK;
    sqlite3_finalize(s);
    return ok;
}

// Copies the readable rows of one table; lost counts the rows that could not be read.
void copyTable(sqlite3* src, sqlite3* dst, const QString& file, int pageSize, const QString& table,
               quint32 rootPage, const QStringList& cols, qint64& copied, LostRows& lost)
{
    QStringList quoted, marks;
    for (const QString& c : cols) {
        quoted << quoteIdent(c);
        marks << QStringLiteral("?");
    }
    const QString columns = quoted.join(QLatin1String(", "));
    Stmt ins(dst,
             QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                 .arg(quoteIdent(table), columns, marks.join(QLatin1String(", "))),
             kDatabase);
    lost.rows = 0;
    if (!hasRowid(src, table)) {
        // A table without rowids is read in one go, as far as it can be.
        try {
            Stmt sel(src, QStringLiteral("SELECT %1 FROM %2").arg(columns, quoteIdent(table)), kDatabase);
            while (sel.step()) {
                ins.reset();
                for (int i = 0; i < cols.size(); ++i)
                    ins.bind(i + 1, detail::columnCell(sel.get(), i));
                ins.step();
                ++copied;
            }
        } catch (const DbError& e) {
            if (!e.isDamaged())
                throw;
            lost.rows = -1;
        }
        return;
    }
    for (const RowidRange& range : detail::leafRanges(file, pageSize, rootPage)) {
        const RangeResult r = copyRange(src, ins, table, columns, int(cols.size()), range);
        copied += r.read;
        const qint64 n = lostInRange(src, table, range, r, lost.atMost);
        lost.rows = (lost.rows < 0 || n < 0) ? -1 : lost.rows + n;
    }
}

[[noreturn]] void notRepairable(const QString& abs)
{
    throw DbError(err::NotADatabase,
                  QStringLiteral("%1 を修復できませんでした。ファイルは元のまま残っています。")
                      .arg(QDir::toNativeSeparators(abs)),
                  kDatabase, SQLITE_NOTADB);
}

const QString kWal = QStringLiteral("-wal");
// What the engine keeps beside a file: its rollback journal, or its WAL and the WAL's index.
const QString kSideFiles[] = {QStringLiteral("-journal"), kWal, QStringLiteral("-shm")};

// A file and what the engine keeps beside it.
void removeWithSideFiles(const QString& f)
{
    QFile::remove(f);
    for (const QString& end : kSideFiles)
        QFile::remove(f + end);
}

// Opens the damaged file (or its mended copy) for reading only, leaving any rollback journal
// beside it alone and taking no lock. A WAL that could not be folded in is part of the file:
// it is read through (under a shared lock, as the engine reads a WAL), and not written back
// into the file when the connection closes.
sqlite3* openForSalvage(const QString& abs)
{
    const bool wal = QFileInfo::exists(abs + kWal);
    sqlite3* db = nullptr;
    const QByteArray uri = (QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded)
                            + (wal ? QStringLiteral("?mode=rw") : QStringLiteral("?mode=ro&immutable=1")))
                               .toUtf8();
    const int flags = (wal ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(uri.constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    if (wal) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    }
    return db;
}

// Folds a WAL left beside the file into it, as the switch to the rollback journal does, so
// that the repair reads the file the engine reads. While another program holds the file in
// WAL mode it is no damaged file of ours: 3260, and nothing is touched. A WAL that cannot be
// folded because the file is damaged stays, and the repair reads through it.
void foldWal(const QString& abs)
{
    if (!QFileInfo::exists(abs + kWal))
        return;
    RawDb db(abs, false);
    for (const char* sql : {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode=DELETE"}) {
        try {
            runScript(db.db, QString::fromLatin1(sql));
        } catch (const DbError& e) {
            if (!e.isDamaged())
                throw;
        }
    }
}

// Writes the mended copy of a file whose header is damaged or miscounts its pages: its whole
// pages, with a header that is sound and counts them. False when it cannot be written.
bool mendedCopy(const QString& abs, const QString& mended, const detail::FileLayout& layout)
{
    QFile in(abs);
    QFile out(mended);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const quint32 pages = quint32(in.size() / layout.pageSize);
    if (pages == 0)
        return false;
    const qint64 size = qint64(pages) * layout.pageSize;
    const QByteArray first = in.read(100);
    const QByteArray header = layout.headerSound ? detail::headerWithPageCount(first, pages)
                                                 : detail::freshHeader(layout.pageSize, pages);
    if (first.size() != 100 || out.write(header) != header.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    for (qint64 done = 100; done < size;) {
        const QByteArray part = in.read(std::min(kChunk, size - done));
        if (part.isEmpty() || out.write(part) != part.size())
            return false;
        done += part.size();
    }
    if (!out.flush())
        return false;
    // A WAL not folded in goes with the copy: its frames hold the file's latest pages.
    return !QFileInfo::exists(abs + kWal) || QFile::copy(abs + kWal, mended + kWal);
}

QString freeName(const QString& base)
{
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-journal")); ++n)
        name = base + QString::number(n);
    return name;
}

}

void createDatabase(const QString& path, const QString& schemaSql)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(abs))
        throw DbError(err::ObjectExists, QStringLiteral("the file exists already: %1").arg(abs), kDatabase);
    try {
        RawDb db(abs, true);
        runScript(db.db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        runScript(db.db, QStringLiteral("BEGIN"));
        try {
            runScript(db.db, schemaSql);
            runScript(db.db, QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        QFile::remove(abs);
        QFile::remove(abs + QStringLiteral("-journal"));
        throw;
    }
}

QStringList integrityCheck(const QString& path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    requireFile(abs);
    if (QFileInfo(abs).size() == 0)
        return {QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB))};
    RawDb db(abs, false);
    QStringList found;
    try {
        Stmt s(db.db, QStringLiteral("PRAGMA integrity_check"), kDatabase);
        while (s.step())
            found << text(s.get(), 0);
    } catch (const DbError& e) {
        if (!e.isDamaged())
            throw;
        return {e.description()};
    }
    if (found.size() == 1 && found.first() == QLatin1String("ok"))
        found.clear();
    return found;
}

void compactDatabase(const QString& sourcePath, const QString& targetPath)
{
    Database db = Workspace::defaultWorkspace().openDatabase(sourcePath);
    try {
        db.compactInto(targetPath);
    } catch (...) {
        db.close();
        throw;
    }
    db.close();
}

RepairReport repairDatabase(const QString& path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    requireFile(abs);
    RepairReport report;
    const QString fresh = abs + QStringLiteral(".repairing");
    const QString mended = abs + QStringLiteral(".mending");
    auto removeTemporaries = [&] {
        removeWithSideFiles(fresh);
        removeWithSideFiles(mended);
    };
    removeTemporaries();
    foldWal(abs);

    const detail::FileLayout layout = detail::readFileLayout(abs);
    if (layout.pageSize == 0)
        notRepairable(abs);
    // A damaged header, or one that counts other pages than the file has, is mended in a copy;
    // the file itself is never written. The copy keeps the whole pages there are and a header
    // that counts them, so the engine reads every page past a count too small, and finds the
    // pages of a file cut short missing, not zeroed.
    QString source = abs;
    if (!layout.headerSound || layout.miscounted) {
        if (!mendedCopy(abs, mended, layout)) {
            removeTemporaries();
            notRepairable(abs);
        }
        source = mended;
    }

    try {
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> src(openForSalvage(source), sqlite3_close_v2);
        if (!src)
            notRepairable(abs);
        struct Obj {
            QString type, name, sql;
            quint32 root;
        };
        std::vector<Obj> schema;
        try {
            Stmt s(src.get(),
                   QStringLiteral("SELECT type, name, sql, rootpage FROM sqlite_master WHERE sql IS NOT NULL "
                                  "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid"),
                   kDatabase);
            while (s.step())
                schema.push_back({text(s.get(), 0), text(s.get(), 1), text(s.get(), 2),
                                  quint32(sqlite3_column_int64(s.get(), 3))});
        } catch (const DbError&) {
            notRepairable(abs);
        }
        if (std::none_of(schema.begin(), schema.end(), [](const Obj& o) { return o.type == QLatin1String("table"); }))
            notRepairable(abs);

        RawDb dst(fresh, true);
        runScript(dst.db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        runScript(dst.db, QStringLiteral("BEGIN"));
        try {
            // Tables and indexes first, so a row that breaks a key is left out; triggers
            // last, so copying does not fire them.
            for (const auto& o : schema)
                if (o.type != QLatin1String("trigger"))
                    runScript(dst.db, o.sql);
            for (const auto& o : schema) {
                if (o.type != QLatin1String("table"))
                    continue;
                ++report.tables;
                QStringList cols;
                try {
                    cols = columnsOf(src.get(), o.name);
                } catch (const DbError&) {
                    report.lost.push_back({o.name, -1});
                    continue;
                }
                LostRows lost{o.name, 0};
                copyTable(src.get(), dst.db, source, layout.pageSize, o.name, o.root, cols, report.rowsCopied, lost);
                if (lost.rows != 0)
                    report.lost.push_back(lost);
            }
            for (const auto& o : schema)
                if (o.type == QLatin1String("trigger"))
                    runScript(dst.db, o.sql);
            runScript(dst.db, QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(dst.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        removeTemporaries();
        throw;
    }
    removeWithSideFiles(mended);

    report.damagedCopy = freeName(abs + QStringLiteral(".damaged"));
    if (!QFile::rename(abs, report.damagedCopy)) {
        QFile::remove(fresh);
        throw DbError(err::DiskError, QStringLiteral("cannot move the damaged file aside: %1").arg(abs), kDatabase);
    }
    // A journal or WAL left beside the damaged file belongs to it: beside the fresh one the
    // engine would apply it to pages it never wrote.
    for (const QString& end : kSideFiles) {
        if (QFileInfo::exists(abs + end) && !QFile::rename(abs + end, report.damagedCopy + end))
            QFile::remove(abs + end);
    }
    if (!QFile::rename(fresh, abs)) {
        QFile::rename(report.damagedCopy, abs);
        throw DbError(err::DiskError, QStringLiteral("cannot put the repaired file in place: %1").arg(abs), kDatabase);
    }
    return report;
}

}
