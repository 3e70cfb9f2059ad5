#include "dao/Maintenance.h"

#include "dao/Database.h"
#include "dao/FilePages.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace dao {

using detail::quoteIdent;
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

// The row ids of a table as its full indexes hold them (an index holds one entry per row, with
// its rowid), read without the table's own pages; those of every index read whole, together.
// None when no index could be read.
std::optional<std::set<qint64>> indexedRowids(sqlite3* src, const QString& table)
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
    std::optional<std::set<qint64>> all;
    for (const QString& index : indexes) {
        try {
            std::vector<qint64> ids;
            Stmt c(src, QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2").arg(quoteIdent(table), quoteIdent(index)),
                   kDatabase);
            while (c.step())
                ids.push_back(sqlite3_column_int64(c.get(), 0));
            if (!all)
                all.emplace();
            all->insert(ids.begin(), ids.end());
        } catch (const DbError&) {
            // a damaged index: the others, or only the bounds
        }
    }
    return all;
}

// Which columns have text affinity: a leaf whose rows hold numbers there is no leaf of the table.
std::vector<bool> textColumns(sqlite3* src, const QString& table)
{
    std::vector<bool> out;
    Stmt s(src, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(table)), kDatabase);
    while (s.step()) {
        const QString type = text(s.get(), 2).toUpper();
        out.push_back(!type.contains(QLatin1String("INT"))
                      && (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
                          || type.contains(QLatin1String("TEXT"))));
    }
    return out;
}

// A row of the table by its record's shape. A leaf the tree leads to may hold records shorter
// than the table (columns added since); one that no tree leads to is taken only whole.
bool fitsTable(const detail::LeafRow& row, const std::vector<bool>& textCols, bool whole)
{
    if (row.values.empty() || row.values.size() > textCols.size() || (whole && row.values.size() != textCols.size()))
        return false;
    for (size_t i = 0; i < row.values.size(); ++i)
        if (textCols[i] && (std::holds_alternative<qint64>(row.values[i]) || std::holds_alternative<double>(row.values[i])))
            return false;
    return true;
}

// What the salvage of one file knows across its tables: its pages, which ones are free, and
// which ones each tree reaches (a leaf another table's tree reaches is not this table's).
struct Salvage {
    Salvage(sqlite3* src, const QString& file, int pageSize) : src(src), pages(file, pageSize) {}

    // The leaves that a table whose tree is damaged may have lost: table leaves not free, not
    // reached by another tree, not read yet.
    std::vector<quint32> strayLeaves(quint32 root, const std::set<quint32>& read)
    {
        if (!trees) {
            trees.emplace();
            free = pages.freePages();
            std::vector<quint32> roots{1};
            try {
                Stmt s(src, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE rootpage > 1"), kDatabase);
                while (s.step())
                    roots.push_back(quint32(sqlite3_column_int64(s.get(), 0)));
            } catch (const DbError&) {
            }
            for (const quint32 r : roots)
                pages.treePages(r, (*trees)[r]);
        }
        std::vector<quint32> out;
        for (quint32 n = 2; n <= pages.pageCount(); ++n) {
            if (free.count(n) || read.count(n) || taken.count(n))
                continue;
            if (std::none_of(trees->begin(), trees->end(),
                             [&](const auto& t) { return t.first != root && t.second.count(n); }))
                out.push_back(n);
        }
        return out;
    }

    sqlite3* src;
    detail::PageFile pages;
    std::optional<std::map<quint32, std::set<quint32>>> trees;
    std::set<quint32> free;
    std::set<quint32> taken;   // stray leaves read into a table already
};

// Inserts rows read from the leaves, keeping their row ids: a row id met twice (a stale copy) is
// kept once, and a row that breaks a key is left out.
class RowInserter {
public:
    RowInserter(sqlite3* dst, const QString& table, const QStringList& cols) : dst_(dst), table_(table), cols_(cols) {}

    bool insert(const detail::LeafRow& row)
    {
        const int n = int(row.values.size());
        if (n < 1 || n > cols_.size())
            return false;
        auto it = byWidth_.find(n);
        if (it == byWidth_.end()) {
            QStringList quoted, marks;
            for (int i = 0; i < n; ++i) {
                quoted << quoteIdent(cols_[i]);
                marks << QStringLiteral("?");
            }
            // The rowid last: it wins over an INTEGER PRIMARY KEY column, which a record holds as Null.
            it = byWidth_
                     .emplace(n, Stmt(dst_,
                                      QStringLiteral("INSERT OR IGNORE INTO %1 (%2, rowid) VALUES (%3, ?)")
                                          .arg(quoteIdent(table_), quoted.join(QLatin1String(", ")),
                                               marks.join(QLatin1String(", "))),
                                      kDatabase))
                     .first;
        }
        Stmt& ins = it->second;
        ins.reset();
        for (int i = 0; i < n; ++i)
            ins.bind(i + 1, row.values[size_t(i)]);
        ins.bind(n + 1, row.rowid);
        ins.step();
        if (sqlite3_changes(dst_) == 0)
            return false;
        rowids.insert(row.rowid);
        return true;
    }

    std::set<qint64> rowids;   // of the rows inserted

private:
    sqlite3* dst_;
    QString table_;
    QStringList cols_;
    std::map<int, Stmt> byWidth_;
};

bool hasRowid(sqlite3* db, const QString& table)
{
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(quoteIdent(table)).toUtf8();
    const bool ok = sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) == SQLITE_OK;
    sqlite3_finalize(s);
    return ok;
}

// Copies the readable rows of one table; lost counts the rows that could not be read. The rows
// are read from the leaves themselves: those the tree leads to, and where a part of the tree is
// damaged, the leaves of the table that no sound tree reaches any more.
void copyTable(sqlite3* src, sqlite3* dst, Salvage& salvage, const QString& table, quint32 rootPage,
               const QStringList& cols, qint64& copied, LostRows& lost)
{
    lost.rows = 0;
    if (!hasRowid(src, table)) {
        // A table without rowids is read in one go, as far as it can be.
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

    const std::vector<bool> textCols = textColumns(src, table);
    const std::optional<std::set<qint64>> indexed = indexedRowids(src, table);
    RowInserter rows(dst, table, cols);
    // Rows whose keys stray outside their leaf's range go in last, after the rows that hold
    // those keys rightly.
    std::vector<detail::LeafRow> strayKeys;
    std::vector<detail::RowidRange> gaps;   // ranges whose rows the tree does not lead to whole
    std::set<quint32> read;
    qint64 leafLost = 0;   // rows of whole leaves that could not be inserted
    for (const detail::RowidRange& range : salvage.pages.leafRanges(rootPage)) {
        const detail::LeafPage leaf = range.page ? salvage.pages.leaf(range.page) : detail::LeafPage{};
        const bool ours = leaf.cells == 0 || std::any_of(leaf.rows.begin(), leaf.rows.end(), [&](const detail::LeafRow& r) {
                              return range.holds(r.rowid) && fitsTable(r, textCols, false);
                          });
        if (leaf.cells < 0 || !ours) {
            // Unreadable, or a leaf of another table that a damaged pointer leads to.
            gaps.push_back(range);
            continue;
        }
        read.insert(range.page);
        qint64 kept = 0;   // inserted now, or left for later
        for (const detail::LeafRow& r : leaf.rows) {
            if (!range.holds(r.rowid)) {
                strayKeys.push_back(r);
                ++kept;
            } else {
                kept += rows.insert(r);
            }
        }
        if (leaf.accounted)
            leafLost += leaf.cells - kept;
        else
            gaps.push_back(range);   // its header's count cannot be trusted
    }
    if (!gaps.empty()) {
        for (const quint32 n : salvage.strayLeaves(rootPage, read)) {
            const detail::LeafPage leaf = salvage.pages.leaf(n);
            auto wanted = [&](const detail::LeafRow& r) {
                return fitsTable(r, textCols, true) && (!indexed || indexed->count(r.rowid))
                    && std::any_of(gaps.begin(), gaps.end(), [&](const detail::RowidRange& g) { return g.holds(r.rowid); });
            };
            const auto fit = std::count_if(leaf.rows.begin(), leaf.rows.end(), wanted);
            if (fit == 0 || 2 * fit < qint64(leaf.rows.size()))
                continue;
            salvage.taken.insert(n);
            for (const detail::LeafRow& r : leaf.rows)
                if (wanted(r))
                    rows.insert(r);
        }
    }
    qint64 strayLost = 0;
    for (const detail::LeafRow& r : strayKeys)
        strayLost += !rows.insert(r);
    copied += qint64(rows.rowids.size());

    // The loss: every indexed row not read back, where an index could be read; else what the
    // leaves' own counts and the key ranges of the damaged parts bound.
    leafLost += strayLost;
    if (indexed) {
        const qint64 missing = std::count_if(indexed->begin(), indexed->end(), [&](qint64 id) { return !rows.rowids.count(id); });
        lost.rows = std::max(leafLost, missing);
        return;
    }
    qint64 bound = 0;
    for (const detail::RowidRange& g : gaps) {
        if (!g.hi) {
            lost.rows = -1;
            return;
        }
        const qint64 lo = g.lo ? *g.lo : 0;
        const qint64 found = std::distance(rows.rowids.upper_bound(lo), rows.rowids.upper_bound(*g.hi));
        bound += std::max<qint64>(*g.hi - lo - found, 0);
    }
    lost.rows = leafLost + bound;
    lost.atMost = lost.atMost || bound > 0;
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

void removeSideFiles(const QString& f)
{
    for (const QString& end : kSideFiles)
        QFile::remove(f + end);
}

// A file and what the engine keeps beside it.
void removeWithSideFiles(const QString& f)
{
    QFile::remove(f);
    removeSideFiles(f);
}

// What the engine keeps beside `from` goes beside `to` (what cannot be moved stays).
void moveSideFiles(const QString& from, const QString& to)
{
    for (const QString& end : kSideFiles)
        if (QFileInfo::exists(from + end))
            QFile::rename(from + end, to + end);
}

// Where the repair builds the fresh file before it takes the damaged file's name.
QString repairingName(const QString& abs) { return abs + QStringLiteral(".repairing"); }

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
    const QString fresh = repairingName(abs);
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

        Salvage salvage(src.get(), source, layout.pageSize);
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
                copyTable(src.get(), dst.db, salvage, o.name, o.root, cols, report.rowsCopied, lost);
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
    moveSideFiles(abs, report.damagedCopy);
    removeSideFiles(abs);
    if (!QFile::rename(fresh, abs)) {
        QFile::rename(report.damagedCopy, abs);
        throw DbError(err::DiskError, QStringLiteral("cannot put the repaired file in place: %1").arg(abs), kDatabase);
    }
    return report;
}

void finishInterruptedRepair(const QString& path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    const QString fresh = repairingName(abs);
    if (QFileInfo::exists(abs) || !QFileInfo(fresh).isFile())
        return;
    const QFileInfo file(abs);
    // The original is the copy renamed last.
    QString original;
    QDateTime renamed;
    for (const QFileInfo& f : file.dir().entryInfoList({file.fileName() + QStringLiteral(".damaged*")}, QDir::Files)) {
        if (!QRegularExpression(QStringLiteral("\\.damaged[0-9]*$")).match(f.fileName()).hasMatch())
            continue;
        if (original.isEmpty() || f.metadataChangeTime() > renamed) {
            original = f.filePath();
            renamed = f.metadataChangeTime();
        }
    }
    bool sound = false;
    try {
        sound = !QFileInfo(fresh + QStringLiteral("-journal")).isFile() && integrityCheck(fresh).isEmpty();
    } catch (const DbError&) {
    }
    if (sound) {
        if (!original.isEmpty())
            moveSideFiles(abs, original);
        removeSideFiles(abs);
        QFile::rename(fresh, abs);
    } else if (!original.isEmpty() && QFile::rename(original, abs)) {
        moveSideFiles(original, abs);
        QFile::remove(fresh);
        QFile::remove(fresh + QStringLiteral("-journal"));
    }
}

}
