// The tables the damaged file held: its schema as the engine reads it or, where it cannot, as
// the records of its schema's pages tell; where neither is whole, the program's own schema
// (the script that makes a fresh file of this kind) tells the tables the file no longer does.
#include "dao/RepairParts.h"

#include "dao/DbError.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <memory>

namespace dao::repair {

using detail::quoteIdent;
using detail::Stmt;

const QString kDatabase = QStringLiteral("DAO.Database");

namespace {

QString text(sqlite3_stmt* s, int i) { return detail::columnText(s, i); }

// Zero stands for no root throughout. A value past 32 bits also gives 0 instead of wrapping:
// 4294967297 would otherwise pass as page 1.
quint32 rootOf(qint64 v) { return v > 0 && v <= qint64(std::numeric_limits<quint32>::max()) ? quint32(v) : 0; }

bool tryExec(sqlite3* db, const QString& sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The order of the tests matters, as it follows SQLite's own affinity rules and the first match
// wins: FLOATING POINT holds INT inside POINT, so it gives 'I' and not 'R'. A type that matches
// nothing, such as DECIMAL(10,2), falls through to 'N'.
char affinityOf(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return 'I';
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return 'T';
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return 'B';
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return 'R';
    return 'N';
}

}

// The file's schema as the engine reads it; none when it cannot.
std::optional<std::vector<Entry>> schemaByEngine(sqlite3* src)
{
    if (!src)
        return std::nullopt;
    std::vector<Entry> out;
    try {
        // The rowid becomes the entry's key. The result is all or nothing: if a step fails
        // halfway, the rows gathered so far are dropped with the exception.
        Stmt s(src, QStringLiteral("SELECT type, name, sql, rootpage, rowid FROM sqlite_master ORDER BY rowid"), kDatabase);
        while (s.step())
            out.push_back({text(s.get(), 0), text(s.get(), 1), text(s.get(), 2), rootOf(sqlite3_column_int64(s.get(), 3)),
                           sqlite3_column_int64(s.get(), 4)});
    } catch (const DbError&) {
        return std::nullopt;
    }
    return out;
}

// Turns a record's text bytes into a string by the file's encoding: 1 is UTF-8, 2 is UTF-16 low
// byte first, and any other value is read high byte first. A field that isn't text, such as the
// NULL sql of an automatic index, gives a null string.
QString fieldText(const Field& f, int encoding)
{
    if (f.kind != Field::Text)
        return {};
    if (encoding == 1)
        return QString::fromUtf8(f.bytes);
    // An odd last byte is dropped, so 5 bytes give 2 characters. With encoding 2 the bytes 41 00
    // make 0x0041, the letter A.
    QString s(f.bytes.size() / 2, QChar());
    for (int i = 0; i + 1 < f.bytes.size(); i += 2) {
        const quint8 a = quint8(f.bytes[i]), b = quint8(f.bytes[i + 1]);
        s[i / 2] = QChar(encoding == 2 ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
    }
    return s;
}

// Page 1 is the root of sqlite_master, so a leaf found empty here means that schema entries may be
// gone even though nothing failed to read.
bool schemaLeafLost(PageFile& pf)
{
    for (const detail::TreeLeaf& leaf : pf.tableTree(1).leaves)
        if (leaf.page && emptyBelowRoot(leaf, pf.btree(leaf.page)))
            return true;
    return false;
}

// The entries of sqlite_master whose records read from its pages; whole when every one did.
std::vector<Entry> schemaByPages(PageFile& pf, bool& whole)
{
    whole = true;
    std::vector<Entry> out;
    for (const detail::TreeLeaf& leaf : pf.tableTree(1).leaves) {
        const detail::BtreePage p = leaf.page ? pf.btree(leaf.page) : detail::BtreePage{};
        // A leaf that is not accounted for still yields its records below; it only costs the claim
        // to be whole.
        if (p.type != detail::LeafTable || !p.accounted)
            whole = false;
        if (p.type != detail::LeafTable)
            continue;
        for (const PageCell& c : p.cell) {
            QByteArray payload;
            std::vector<Field> f;
            // A schema record has five fields: type, name, tbl_name, rootpage, sql. The size is
            // tested before any field is touched, and a bad record costs only itself, not the rest
            // of its page.
            if (!c.ok || !pf.payload(c, &payload) || !detail::decodeRecord(payload, f) || f.size() != 5
                || f[0].kind != Field::Text || f[1].kind != Field::Text) {
                whole = false;
                continue;
            }
            out.push_back({fieldText(f[0], pf.encoding()), fieldText(f[1], pf.encoding()), fieldText(f[4], pf.encoding()),
                           f[3].kind == Field::Int ? rootOf(f[3].i) : 0, c.rowid});
        }
    }
    return out;
}

// Replays the CREATE statements in an empty in-memory database and then asks SQLite about the
// result, so no SQL is parsed here. Roots and keys come from the file's entries alone, because the
// page numbers in the scratch database mean nothing for the file.
Schema buildSchema(const std::vector<Entry>& file, bool fileWhole, const QString& programSql)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Taken over before the null check, since a failed open can still hand back a handle that must
    // be closed.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> scratch(raw, sqlite3_close_v2);
    Schema out;
    if (!raw)
        return out;
    // The root each name has in the file; a name told with two roots has none that can be trusted.
    std::map<QString, quint32> roots;
    for (const Entry& e : file) {
        const QString key = detail::nameKey(e.name);
        const auto it = roots.find(key);
        // Once 0, a root stays 0: entries with roots 5, 7, 7 go 5, 0, 0. The keys below follow the
        // same rule.
        roots[key] = it == roots.end() || it->second == e.root ? e.root : 0;
        const auto k = out.fileKeys.find(key);
        out.fileKeys[key] = k == out.fileKeys.end() || k->second == e.key ? e.key : 0;
        if (e.key)
            out.toldKeys.insert(e.key);
    }
    auto exists = [&](const QString& name) {
        Stmt s(raw, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE"), kDatabase);
        s.bind(1, name);
        return s.step();
    };
    // The program's own objects, read where the file's schema is not whole.
    std::vector<std::pair<Entry, QString>> own;   // with the table each belongs to
    // Runs the script in a database of its own, so that its objects enter the scratch one only
    // where the file's are absent. If the script fails, nothing is taken from it. The order list
    // also takes in automatic indexes, which have no sql.
    auto readProgram = [&] {
        sqlite3* p = nullptr;
        sqlite3_open_v2(":memory:", &p, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> program(p, sqlite3_close_v2);
        if (!p || !tryExec(p, programSql))
            return;
        Stmt s(p, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"),
               kDatabase);
        while (s.step())
            own.push_back({{text(s.get(), 0), text(s.get(), 1), text(s.get(), 3), 0}, text(s.get(), 2)});
        Stmt o(p, QStringLiteral("SELECT name, type = 'table' FROM sqlite_master WHERE type IN ('table', 'index') ORDER BY rowid"),
               kDatabase);
        while (o.step())
            out.programOrder.push_back({text(o.get(), 0), sqlite3_column_int(o.get(), 1) != 0});
    };
    bool whole = fileWhole;
    // Tables first, the file's then the program's, so that every index finds its table.
    for (const bool tables : {true, false}) {
        // Names starting with sqlite_ are reserved and can't be created by a statement; SQLite
        // makes those objects itself along with the tables that need them.
        for (const Entry& e : file) {
            if (e.sql.isEmpty() || (e.type == QLatin1String("table")) != tables
                || e.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                continue;
            if (!tryExec(raw, e.sql)) {
                whole = false;
                // A second entry of a table made already (a schema page copied over another) loses none.
                if (tables && !exists(e.name))
                    out.lostTables << e.name;
            }
        }
        // This comes after the file's own tables are made, so a table the file still describes
        // wins over the program's version of it.
        if (tables && !whole && !programSql.isEmpty())
            readProgram();
        // The conditions run in order: the statement is tried only if the name is free and, for
        // anything but a table, if its table exists. The closing test lets only a table made here
        // leave the lost list.
        for (const auto& [e, table] : own)
            if ((e.type == QLatin1String("table")) == tables && !exists(e.name) && (tables || exists(table))
                && tryExec(raw, e.sql) && tables)
                out.lostTables.removeAll(e.name);
    }
    {
        // Automatic indexes have NULL sql and drop out here; the statement of their table makes
        // them again.
        Stmt s(raw, QStringLiteral("SELECT type, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"), kDatabase);
        while (s.step())
            (text(s.get(), 0) == QLatin1String("trigger") ? out.triggers : out.create) << text(s.get(), 1);
    }
    // The underscore is a wildcard in LIKE, so it is escaped; otherwise a table named sqliteX1
    // would be hidden too.
    Stmt t(raw, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' "
                               "ORDER BY rowid"),
           kDatabase);
    while (t.step()) {
        TableDef d;
        d.name = text(t.get(), 0);
        d.root = roots.count(detail::nameKey(d.name)) ? roots[detail::nameKey(d.name)] : 0;
        {
            sqlite3_stmt* probe = nullptr;
            // The query is only compiled, never run: preparing it fails on a WITHOUT ROWID table,
            // which has no such column.
            d.rowid = sqlite3_prepare_v2(raw, QStringLiteral("SELECT rowid FROM %1").arg(quoteIdent(d.name)).toUtf8().constData(),
                                         -1, &probe, nullptr)
                == SQLITE_OK;
            sqlite3_finalize(probe);
        }
        int pkColumns = 0;
        Stmt c(raw, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(d.name)), kDatabase);
        while (c.step()) {
            d.cols.push_back({text(c.get(), 1), affinityOf(text(c.get(), 2)), sqlite3_column_int(c.get(), 3) != 0});
            if (sqlite3_column_int(c.get(), 5) > 0) {
                ++pkColumns;
                // Only the exact type INTEGER can make a key column an alias of the rowid; INT
                // does not. A key over two columns is ruled out after the loop by the count.
                if (text(c.get(), 2).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    d.alias = int(d.cols.size()) - 1;
            }
        }
        if (pkColumns != 1 || !d.rowid)
            d.alias = -1;
        if (d.alias >= 0) {
            // A key declared descending is no alias of the rowid; its own index tells.
            Stmt l(raw, QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdent(d.name)), kDatabase);
            while (l.step())
                if (text(l.get(), 3) == QLatin1String("pk"))
                    d.alias = -1;
        }
        Stmt l(raw, QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdent(d.name)), kDatabase);
        while (l.step()) {
            IndexDef ix;
            ix.name = text(l.get(), 1);
            if (sqlite3_column_int(l.get(), 4) != 0)   // partial: it lists some rows only
                continue;
            ix.root = roots.count(detail::nameKey(ix.name)) ? roots[detail::nameKey(ix.name)] : 0;
            bool plain = true;
            Stmt x(raw, QStringLiteral("PRAGMA index_info(%1)").arg(quoteIdent(ix.name)), kDatabase);
            while (x.step()) {
                const int cid = sqlite3_column_int(x.get(), 1);
                // A cid of -1 is the rowid and -2 an expression. An index with an expression is
                // left out, as no column holds its value.
                plain = plain && cid >= -1;
                ix.columns.push_back(cid);
            }
            ix.ordered = true;
            Stmt k(raw, QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoteIdent(ix.name)), kDatabase);
            while (k.step()) {
                // index_xinfo also lists the columns SQLite appends to find the row, such as the
                // rowid; their key flag is 0.
                if (sqlite3_column_int(k.get(), 5) == 0)
                    continue;
                const QString coll = text(k.get(), 4);
                ix.nocase.push_back(coll.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0);
                // A descending column, or a collation other than BINARY and NOCASE, leaves the
                // index listed but not ordered.
                ix.ordered = ix.ordered && sqlite3_column_int(k.get(), 3) == 0
                    && (ix.nocase.back() || coll.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0);
            }
            ix.ordered = ix.ordered && ix.nocase.size() == ix.columns.size();
            if (plain && !ix.columns.empty())
                d.indexes.push_back(std::move(ix));
        }
        out.tables.push_back(std::move(d));
    }
    out.fileRoots = roots;
    std::set<quint32> owned;
    for (const TableDef& d : out.tables) {
        owned.insert(d.root);
        for (const IndexDef& ix : d.indexes)
            owned.insert(ix.root);
    }
    // What remains are roots the file names but no table or index above took, such as those of
    // partial indexes or of names told with two roots. Inserting as it goes lists each root once,
    // with the type of its first entry.
    for (const Entry& e : file)
        if (e.root && owned.insert(e.root).second)
            out.otherTrees.push_back({e.root, e.type == QLatin1String("table")});
    return out;
}

}
