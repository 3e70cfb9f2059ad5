#include "dao/Maintenance.h"

#include "dao/Database.h"
#include "dao/FilePages.h"
#include "dao/SafeFiles.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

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
        // A file made for the engine is opened with no link followed: one put at its name after
        // the program made it is refused, not written through.
        const QByteArray p = (create ? engineName(path) : path).toUtf8();
        int rc = sqlite3_open_v2(p.constData(), &db,
                                 SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW : 0), nullptr);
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

using detail::Field;
using detail::PageCell;
using detail::PageFile;

constexpr qint64 kNoOwner = std::numeric_limits<qint64>::min();
constexpr qint64 kFreeList = -1;

// An object of a schema: as the file's sqlite_master tells it.
struct Entry {
    QString type, name, sql;
    quint32 root = 0;
};

quint32 rootOf(qint64 v) { return v > 0 && v <= qint64(std::numeric_limits<quint32>::max()) ? quint32(v) : 0; }

// The file's schema as the engine reads it; none when it cannot.
std::optional<std::vector<Entry>> schemaByEngine(sqlite3* src)
{
    if (!src)
        return std::nullopt;
    std::vector<Entry> out;
    try {
        Stmt s(src, QStringLiteral("SELECT type, name, sql, rootpage FROM sqlite_master ORDER BY rowid"), kDatabase);
        while (s.step())
            out.push_back({text(s.get(), 0), text(s.get(), 1), text(s.get(), 2), rootOf(sqlite3_column_int64(s.get(), 3))});
    } catch (const DbError&) {
        return std::nullopt;
    }
    return out;
}

QString fieldText(const Field& f, int encoding)
{
    if (f.kind != Field::Text)
        return {};
    if (encoding == 1)
        return QString::fromUtf8(f.bytes);
    QString s(f.bytes.size() / 2, QChar());
    for (int i = 0; i + 1 < f.bytes.size(); i += 2) {
        const quint8 a = quint8(f.bytes[i]), b = quint8(f.bytes[i + 1]);
        s[i / 2] = QChar(encoding == 2 ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
    }
    return s;
}

// The entries of sqlite_master whose records read from its pages; whole when every one did.
std::vector<Entry> schemaByPages(PageFile& pf, bool& whole)
{
    whole = true;
    std::vector<Entry> out;
    for (const detail::TreeLeaf& leaf : pf.tableTree(1).leaves) {
        const detail::BtreePage p = leaf.page ? pf.btree(leaf.page) : detail::BtreePage{};
        if (p.type != detail::LeafTable || !p.accounted)
            whole = false;
        if (p.type != detail::LeafTable)
            continue;
        for (const PageCell& c : p.cell) {
            QByteArray payload;
            std::vector<Field> f;
            if (!c.ok || !pf.payload(c, &payload) || !detail::decodeRecord(payload, f) || f.size() != 5
                || f[0].kind != Field::Text || f[1].kind != Field::Text) {
                whole = false;
                continue;
            }
            out.push_back({fieldText(f[0], pf.encoding()), fieldText(f[1], pf.encoding()), fieldText(f[4], pf.encoding()),
                           f[3].kind == Field::Int ? rootOf(f[3].i) : 0});
        }
    }
    return out;
}

bool tryExec(sqlite3* db, const QString& sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

struct Column {
    QString name;
    char affinity = 'B';   // T text, I integer, N numeric, R real, B none
    bool notNull = false;
};

// An index's entries by rowid: the values of its columns.
using Entries = std::map<qint64, std::vector<Field>>;

struct IndexDef {
    QString name;
    quint32 root = 0;
    std::vector<int> columns;   // the table's columns it holds, in order; -1 the rowid
    // Read from its pages: every row's indexed values by rowid. complete: the whole index was
    // read, so it lists every row the table has.
    bool complete = false;
    Entries entries;
};

struct TableDef {
    QString name;
    quint32 root = 0;
    bool rowid = true;
    int alias = -1;   // the INTEGER PRIMARY KEY column, which the record holds as Null
    std::vector<Column> cols;
    std::vector<IndexDef> indexes;
};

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

// The schema the repaired file gets: what the file tells of its own, and where that cannot be
// read whole, the program's own schema for the tables the file no longer tells.
struct Schema {
    std::vector<TableDef> tables;
    QStringList create;     // tables, indexes and views, in their order
    QStringList triggers;   // made after the rows, so copying fires none
    QStringList lostTables; // told by the file but not to be made again
    // Trees the file tells of that no table or index above owns (sqlite_sequence, a table that
    // cannot be made again): their pages are theirs, no other table's.
    std::vector<std::pair<quint32, bool>> otherTrees;   // root, a table's tree
};

Schema buildSchema(const std::vector<Entry>& file, bool fileWhole, const QString& programSql)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> scratch(raw, sqlite3_close_v2);
    Schema out;
    if (!raw)
        return out;
    // The root each name has in the file; a name told with two roots has none that can be trusted.
    std::map<QString, quint32> roots;
    for (const Entry& e : file) {
        const QString key = detail::nameKey(e.name);
        const auto it = roots.find(key);
        roots[key] = it == roots.end() || it->second == e.root ? e.root : 0;
    }
    auto exists = [&](const QString& name) {
        Stmt s(raw, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE"), kDatabase);
        s.bind(1, name);
        return s.step();
    };
    // The program's own objects, read where the file's schema is not whole.
    std::vector<std::pair<Entry, QString>> own;   // with the table each belongs to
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
    };
    bool whole = fileWhole;
    // Tables first, the file's then the program's, so that every index finds its table.
    for (const bool tables : {true, false}) {
        for (const Entry& e : file) {
            if (e.sql.isEmpty() || (e.type == QLatin1String("table")) != tables
                || e.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                continue;
            if (!tryExec(raw, e.sql)) {
                whole = false;
                if (tables)
                    out.lostTables << e.name;
            }
        }
        if (tables && !whole && !programSql.isEmpty())
            readProgram();
        for (const auto& [e, table] : own)
            if ((e.type == QLatin1String("table")) == tables && !exists(e.name) && (tables || exists(table))
                && tryExec(raw, e.sql) && tables)
                out.lostTables.removeAll(e.name);
    }
    {
        Stmt s(raw, QStringLiteral("SELECT type, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"), kDatabase);
        while (s.step())
            (text(s.get(), 0) == QLatin1String("trigger") ? out.triggers : out.create) << text(s.get(), 1);
    }
    Stmt t(raw, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' "
                               "ORDER BY rowid"),
           kDatabase);
    while (t.step()) {
        TableDef d;
        d.name = text(t.get(), 0);
        d.root = roots.count(detail::nameKey(d.name)) ? roots[detail::nameKey(d.name)] : 0;
        {
            sqlite3_stmt* probe = nullptr;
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
                plain = plain && cid >= -1;
                ix.columns.push_back(cid);
            }
            if (plain && !ix.columns.empty())
                d.indexes.push_back(std::move(ix));
        }
        out.tables.push_back(std::move(d));
    }
    std::set<quint32> owned;
    for (const TableDef& d : out.tables) {
        owned.insert(d.root);
        for (const IndexDef& ix : d.indexes)
            owned.insert(ix.root);
    }
    for (const Entry& e : file)
        if (e.root && owned.insert(e.root).second)
            out.otherTrees.push_back({e.root, e.type == QLatin1String("table")});
    return out;
}

// Which keys of a page stand in every longest run of rising keys: a key out of order, or one
// whose place cannot be told, is no key the row can be proven to have.
std::vector<bool> keysInOrder(const std::vector<qint64>& keys)
{
    const size_t n = keys.size();
    auto runs = [&](auto before, bool backwards) {
        std::vector<int> len(n);
        std::vector<qint64> tails;
        for (size_t s = 0; s < n; ++s) {
            const size_t i = backwards ? n - 1 - s : s;
            const auto it = std::lower_bound(tails.begin(), tails.end(), keys[i], before);
            len[i] = int(it - tails.begin()) + 1;
            if (it == tails.end())
                tails.push_back(keys[i]);
            else
                *it = keys[i];
        }
        return len;
    };
    const std::vector<int> ending = runs(std::less<qint64>(), false);
    const std::vector<int> starting = runs(std::greater<qint64>(), true);
    int longest = 0;
    for (size_t i = 0; i < n; ++i)
        longest = std::max(longest, ending[i]);
    std::vector<int> at(size_t(longest) + 1, 0);   // how many keys of a longest run stand at each place
    for (size_t i = 0; i < n; ++i)
        if (ending[i] + starting[i] - 1 == longest)
            ++at[size_t(ending[i])];
    std::vector<bool> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = ending[i] + starting[i] - 1 == longest && at[size_t(ending[i])] == 1;
    return out;
}

struct Row {
    qint64 rowid = 0;
    std::vector<Field> fields;
};

bool sameRow(const Row& a, const Row& b)
{
    if (a.rowid != b.rowid || a.fields.size() != b.fields.size())
        return false;
    for (size_t i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].kind != b.fields[i].kind || !a.fields[i].sameAs(b.fields[i]))
            return false;
    return true;
}

// A record of the table by its shape. A leaf of the table's own tree may hold records shorter
// than the table (columns added since); one found without the tree is taken only whole.
bool fits(const Row& r, const TableDef& t, bool whole)
{
    const size_t n = r.fields.size();
    if (n == 0 || n > t.cols.size() || (whole && n != t.cols.size()))
        return false;
    for (size_t i = 0; i < n; ++i) {
        const Field& f = r.fields[i];
        const Column& c = t.cols[i];
        if (int(i) == t.alias) {
            if (f.kind != Field::Null)
                return false;
            continue;
        }
        if ((c.notNull && f.kind == Field::Null) || (c.affinity == 'T' && f.isNumber()))
            return false;
    }
    return true;
}

// The index's entries list the row with its own values.
bool listedBy(const Row& r, const TableDef& t, const IndexDef& ix, const Entries& entries)
{
    const auto e = entries.find(r.rowid);
    if (e == entries.end() || e->second.size() != ix.columns.size())
        return false;
    for (size_t j = 0; j < ix.columns.size(); ++j) {
        const int cid = ix.columns[j];
        Field key;
        if (cid < 0 || cid == t.alias) {
            key.kind = Field::Int;
            key.i = r.rowid;
        } else if (size_t(cid) < r.fields.size()) {
            key = r.fields[size_t(cid)];
        } else {
            continue;   // a column added after the row was written: its default
        }
        if (!key.sameAs(e->second[j]))
            return false;
    }
    return true;
}

// Every index read whole lists the row with its own values.
bool listed(const Row& r, const TableDef& t)
{
    return std::all_of(t.indexes.begin(), t.indexes.end(),
                       [&](const IndexDef& ix) { return !ix.complete || listedBy(r, t, ix, ix.entries); });
}

bool hasCompleteIndex(const TableDef& t)
{
    return std::any_of(t.indexes.begin(), t.indexes.end(), [](const IndexDef& i) { return i.complete; });
}

// The indexes read whole hold every column of the table between them: listing a row, they tell
// all of its values. Where they hold only some, they list as well an older copy of the row left
// on a freed page, its other columns since changed.
bool hasCoveringIndex(const TableDef& t)
{
    if (!hasCompleteIndex(t))
        return false;
    for (int c = 0; c < int(t.cols.size()); ++c)
        if (c != t.alias && std::none_of(t.indexes.begin(), t.indexes.end(), [&](const IndexDef& ix) {
                return ix.complete && std::find(ix.columns.begin(), ix.columns.end(), c) != ix.columns.end();
            }))
            return false;
    return true;
}

// A stretch of a table's keys the tree does not lead to whole: the keys strictly between lo and
// hi (no bound when empty), holding at most capacity rows (none: unknown).
struct KeyGap {
    std::optional<qint64> lo;
    std::optional<qint64> hi;
    std::optional<qint64> capacity;

    bool holds(qint64 k) const { return (!lo || k > *lo) && (!hi || k < *hi); }
};

// Whether one of the stretches, which rise in key order, holds the key.
bool inGaps(const std::vector<KeyGap>& gaps, qint64 k)
{
    // The last stretch that starts below the key is the only one that can hold it.
    auto after = std::partition_point(gaps.begin(), gaps.end(), [&](const KeyGap& g) { return !g.lo || *g.lo < k; });
    return after != gaps.begin() && std::prev(after)->holds(k);
}

using Wide = __int128;
constexpr Wide kWideMax = Wide(std::numeric_limits<qint64>::max());

// A record of sqlite_master: a leaf of the schema that its tree no longer reaches is no table's.
bool isSchemaRecord(const Row& r, int encoding)
{
    static const QStringList kTypes{QStringLiteral("table"), QStringLiteral("index"), QStringLiteral("view"),
                                    QStringLiteral("trigger")};
    return r.fields.size() == 5 && r.fields[0].kind == Field::Text && kTypes.contains(fieldText(r.fields[0], encoding))
        && r.fields[3].kind == Field::Int;
}

// What the salvage of one table knows.
struct TableSalvage {
    TableDef def;
    detail::TableTree tree;
    std::vector<Row> rows;            // kept: by the tree, then those found off it
    std::set<qint64> treeKeys;        // keys the tree proved
    std::vector<KeyGap> gaps;
    bool ordered = true;              // the tree's leaves hold rising keys
    qint64 offTreeLost = 0;           // cells of leaves off every tree, this table's by their records, not kept
    std::set<qint64> droppedKeys;     // keys of rows its tree reaches, of its shape, not kept
    std::vector<KeyGap> lostLeaves;   // the bounds of leaves its tree names but no page of which reads
                                      // as its own: only there can a leaf off every tree be one of them
    bool clean = false;               // the tree read whole: every cell of every leaf kept
    std::vector<Row> found;           // rows of leaves no tree leads to
    std::vector<qint64> offTreeKeys;  // keys of this table's records on leaves off every tree, rising
    std::multimap<qint64, Row> offTreeCopies;   // those records, by key
};

// The claims on each page: by a tree, the free list, an overflow chain. A page claimed twice
// proves nothing to either claimant.
class Census {
public:
    explicit Census(quint32 pages) : owner_(size_t(pages) + 1, kNoOwner), contested_(size_t(pages) + 1, false) {}

    static qint64 tree(int n) { return -2 - n; }
    static qint64 cell(quint32 page, int i) { return (qint64(page) << 16) | i; }

    void claim(quint32 page, qint64 who)
    {
        if (page < 1 || page >= owner_.size())
            return;
        qint64& o = owner_[page];
        if (o == kNoOwner) {
            o = who;
            return;
        }
        contested_[page] = true;
        if (o >= 0)
            bad_.insert(o);
        if (who >= 0)
            bad_.insert(who);
    }
    // Pages a chain cannot pass through and stay its row's: those holding the same bytes as a
    // b-tree page or a trunk elsewhere.
    void spoil(const std::set<quint32>& pages) { spoiled_ = pages; }
    bool claimed(quint32 page) const { return page < owner_.size() && owner_[page] != kNoOwner; }
    bool contested(quint32 page) const { return page >= contested_.size() || contested_[page]; }
    bool bad(qint64 cellId) const { return bad_.count(cellId) != 0; }

    // A cell's overflow chain, each page claimed for it; a chain that meets a claimed page stops
    // there, so no page is followed twice. A weak claim (a cell of a leaf off every tree, which
    // may be a free page whose old chain lies in pages in use again) takes only pages no one
    // claims: a chain that meets another claim fails alone.
    void chain(PageFile& pf, const PageCell& c, qint64 id, bool weak = false)
    {
        if (c.overflow == 0)
            return;
        const bool ok = pf.payload(c, nullptr, [&](quint32 n) {
            if (spoiled_.count(n))
                bad_.insert(id);
            const bool mine = !claimed(n);
            if (mine || !weak)
                claim(n, id);
            return mine;
        });
        if (!ok)
            bad_.insert(id);
    }

private:
    std::vector<qint64> owner_;
    std::vector<bool> contested_;
    std::set<qint64> bad_;
    std::set<quint32> spoiled_;
};

// What is known of a row read from a table leaf, for the one rule that keeps it.
struct RowEvidence {
    bool fits = false;        // its record has the table's shape (off every tree: every column)
    bool pageAlone = false;   // nothing else claims its page and no other leaf holds the same bytes
    bool onTree = false;      // the table's tree reaches the page, the key inside the bounds it gives
    bool onlyHolder = false;  // off every tree: the one table that can hold every row of the page
    bool listed = false;      // every index of the table read whole lists it with its values
    bool indexed = false;     // the table has an index read whole (which then lists it)
    bool covered = false;     // the table's indexes read whole hold every column between them (and list it)
    bool otherCopy = false;   // a leaf off every tree holds another record under its key that the
                              // indexes list too, or one that cannot be read
    bool freeListWhole = false;    // the header's list reads whole, holds its count, and claims nothing
                                   // else; or no page is off every tree
    bool freeListTrusted = false;  // the list so, and every table and index has its root
    bool nearOffTree = false;      // a leaf off every tree holds a record of the table inside the page's bounds
};

// The one rule that keeps a row; every other row is counted lost. A row read from its own cell
// and overflow chain, whole and claimed by it alone, through no page that holds the same bytes as
// a b-tree page or a trunk, with its key in its page's rising order (leafRows gives only those),
// is kept only when all of these hold:
//  - its record has the table's shape;
//  - its page is claimed by one table's tree alone (no other tree, no free list, no chain) and
//    no other page holds the same bytes: a page copied over another proves neither;
//  - that tree is its table's own and reaches the page through cells that read whole, the key
//    inside the bounds they give; or no tree reaches the page, and its table is the one table
//    whose shape can hold every row of the page and whose tree names leaves there whose pages
//    no longer read as its own (where the tree reads a leaf, a leaf off it is never its stand-in);
//  - every index of its table read whole lists it with its values;
//  - its page could not be a free page still holding deleted rows or older copies of rows. On its
//    tree, that holds where every page of the file is on a tree or a chain of one, each once (a
//    pointer turned to a free page would leave the page it named on none); or where the header's
//    fields are sound and its free list reads whole, holds the count the header gives, and none
//    of its pages nor any a page of a trunk's shape names is claimed by anything else (a pointer
//    turned to a free page then meets the list's claim), and no leaf off every tree holds a
//    record of the table inside the page's bounds (a page overwritten with a free leaf's bytes
//    leaves the leaf it was off every tree); or where an index read whole lists it and no leaf
//    off every tree holds another version of it that the indexes list too. Off every tree, it
//    holds where the list is so and every table and index has its root as well, so that no entry
//    can name a root unseen and leave a free leaf untold. Indexes that hold every column between
//    them prove it anywhere; indexes holding only some list an older copy of a row as well. A
//    pointer alone is no proof: with the trunk lost, a pointer turned to a free leaf and the leaf
//    it named lost as well leave the same bytes as a file whose free leaf is live.
bool kept(const RowEvidence& e)
{
    const bool notFreed = e.covered
        || (e.onTree ? (e.freeListWhole && !e.nearOffTree) || (e.indexed && !e.otherCopy) : e.freeListTrusted);
    return e.fits && e.pageAlone && (e.onTree || e.onlyHolder) && e.listed && notFreed;
}

// The rows of a table leaf whose cells and chains are their own, with the keys they were
// read under.
std::vector<Row> leafRows(PageFile& pf, const Census& census, quint32 page, const detail::BtreePage& p)
{
    std::vector<Row> out;
    for (size_t i = 0; i < p.cell.size(); ++i) {
        const PageCell& c = p.cell[i];
        Row r;
        QByteArray payload;
        if (!c.ok || census.bad(Census::cell(page, int(i))) || !pf.payload(c, &payload)
            || !detail::decodeRecord(payload, r.fields))
            continue;
        r.rowid = c.rowid;
        out.push_back(std::move(r));
    }
    std::vector<qint64> keys;
    for (const Row& r : out)
        keys.push_back(r.rowid);
    const std::vector<bool> order = keysInOrder(keys);
    std::vector<Row> kept;
    for (size_t i = 0; i < out.size(); ++i)
        if (order[i])
            kept.push_back(std::move(out[i]));
    return kept;
}

// The entries of an index's pages by rowid: each record of width values, its rowid last (width
// 0: as wide as the first). False when a page is refused, a cell is refused or does not read,
// or a rowid is listed twice.
bool readEntries(PageFile& pf, const std::set<quint32>& pages, const std::function<bool(quint32, int)>& usable, size_t width,
                 Entries& out)
{
    for (const quint32 n : pages) {
        if (!usable(n, -1))
            return false;
        const detail::BtreePage p = pf.btree(n);
        for (size_t i = 0; i < p.cell.size(); ++i) {
            QByteArray payload;
            std::vector<Field> f;
            if (!usable(n, int(i)) || !pf.payload(p.cell[i], &payload) || !detail::decodeRecord(payload, f) || f.size() < 2
                || (width && f.size() != width) || f.back().kind != Field::Int)
                return false;
            width = f.size();
            const qint64 rowid = f.back().i;
            f.pop_back();
            if (!out.emplace(rowid, std::move(f)).second)
                return false;
        }
    }
    return true;
}

// Pages holding the same bytes as another where one of them is a b-tree page or a free-list
// trunk: a page copied over another proves neither, whatever tree, list or chain reaches it
// (overflow pages of equal texts can be equal, and prove nothing alone). Index pages of two
// indexes of one shape over the same keys are equal too: among themselves they stay indexes,
// and the loss is then counted so that a page copied from another index never hides a row.
struct Copies {
    std::set<quint32> pages;
    std::set<quint32> ofIndexes;   // those whose equals are all index pages
};

Copies copiedPages(PageFile& pf)
{
    Copies out;
    std::map<size_t, std::vector<quint32>> seen;
    for (quint32 n = 2; n <= pf.pageCount(); ++n) {
        const QByteArray b = pf.page(n);
        if (!b.isEmpty() && b.count('\0') != b.size())
            seen[std::hash<std::string_view>()(std::string_view(b.constData(), size_t(b.size())))].push_back(n);
    }
    for (const auto& [hash, pages] : seen) {
        std::vector<bool> grouped(pages.size(), false);
        for (size_t i = 0; i < pages.size(); ++i) {
            if (grouped[i])
                continue;
            const QByteArray b = pf.page(pages[i]);
            std::vector<quint32> same{pages[i]};
            for (size_t j = i + 1; j < pages.size(); ++j)
                if (!grouped[j] && pf.page(pages[j]) == b) {
                    grouped[j] = true;
                    same.push_back(pages[j]);
                }
            const detail::BtreePage p = pf.btree(pages[i]);
            if (same.size() < 2 || (p.cells <= 0 && !pf.trunkShaped(pages[i])))
                continue;
            out.pages.insert(same.begin(), same.end());
            if (p.type == detail::LeafIndex || p.type == detail::InteriorIndex)
                out.ofIndexes.insert(same.begin(), same.end());
        }
    }
    return out;
}

// Reads the indexes of a table from their pages: those read whole list every row. An index reads
// whole where each page is its own alone, none a copy of a page of another kind, and each cell reads.
void readIndexes(PageFile& pf, const Census& census, const Copies& copies,
                 std::map<quint32, detail::IndexTree>& trees, TableDef& t)
{
    for (IndexDef& ix : t.indexes) {
        const auto tree = trees.find(ix.root);
        if (ix.root == 0 || tree == trees.end() || !tree->second.whole)
            continue;
        const std::set<quint32> pages(tree->second.pages.begin(), tree->second.pages.end());
        ix.complete = readEntries(
            pf, pages,
            [&](quint32 n, int cell) {
                return cell < 0 ? !census.contested(n) && (!copies.pages.count(n) || copies.ofIndexes.count(n))
                                : !census.bad(Census::cell(n, cell));
            },
            ix.columns.size() + 1, ix.entries);
        if (!ix.complete)
            ix.entries.clear();
    }
}

// An index entry's values have the shape of the index's columns.
bool fitsIndex(const std::vector<Field>& key, const TableDef& t, const IndexDef& ix)
{
    if (key.size() != ix.columns.size())
        return false;
    for (size_t j = 0; j < key.size(); ++j) {
        const int cid = ix.columns[j];
        if (cid < 0 || cid == t.alias) {
            if (key[j].kind != Field::Int)
                return false;
        } else if (size_t(cid) >= t.cols.size()) {
            return false;
        } else {
            const Column& c = t.cols[size_t(cid)];
            if ((c.notNull && key[j].kind == Field::Null) || (c.affinity == 'T' && key[j].isNumber()))
                return false;
        }
    }
    return true;
}

// The index lists exactly these rows, each with its own values.
bool listsExactly(const Entries& entries, const std::vector<Row>& rows, const TableDef& t, const IndexDef& ix)
{
    if (entries.size() != rows.size()
        || !std::all_of(entries.begin(), entries.end(), [&](const auto& e) { return fitsIndex(e.second, t, ix); }))
        return false;
    std::set<qint64> keys;
    return std::all_of(rows.begin(), rows.end(),
                       [&](const Row& r) { return keys.insert(r.rowid).second && listedBy(r, t, ix, entries); });
}

// Where the file no longer tells a table's root (its schema's pages lost), the tree is found
// again from the pages: a top of a tree (a b-tree page no other claims as a child, outside every
// tree the file tells and its free list) whose tree reads whole, each record of that table's
// shape, and reaches no page the free list or a page of a trunk's shape names (freed). A top may
// still be a freed page (a freed interior page leads to leaves that once were the table's; an
// old tree and its old index may list the same rows), and tables of one shape cannot be told
// apart by it, so a top is taken only where:
//  - an index of the table, found the same way, lists exactly the rows of that top's tree as an
//    index of this table and of no other the top could be, and of no other top; the index is
//    taken with it;
//  - or the free list is trusted, so that no top is a freed page, and the top reads as this
//    table alone and is its one top that is an interior page, or its only top at all. A page of
//    the free list that could be the table's root counts as a top here: one entry turned to the
//    root hides a freed page, which then reads as the only top. An interior page could be a root
//    where no other page of its tree is freed; a leaf always could.
// Anything else stays unfound, and its rows counted lost. The rows of a tree found are then kept
// or lost by the one rule, as any tree's.
void findLostRoots(PageFile& pf, Schema& schema, bool headerTrusted, const std::set<quint32>& freedByShape)
{
    if (std::none_of(schema.tables.begin(), schema.tables.end(), [](const TableDef& t) { return t.rowid && t.root == 0; }))
        return;
    std::set<quint32> told;
    auto tell = [&](const std::vector<quint32>& pages) { told.insert(pages.begin(), pages.end()); };
    tell(pf.tableTree(1).pages);
    for (const TableDef& t : schema.tables) {
        if (t.root)
            tell(t.rowid ? pf.tableTree(t.root).pages : pf.indexTree(t.root).pages);
        for (const IndexDef& ix : t.indexes)
            if (ix.root)
                tell(pf.indexTree(ix.root).pages);
    }
    for (const auto& [root, table] : schema.otherTrees)
        tell(table ? pf.tableTree(root).pages : pf.indexTree(root).pages);
    const detail::FreeList freeList = pf.freeList();
    bool freeListTrusted = headerTrusted && freeList.whole;
    for (const quint32 n : freeList.pages)
        freeListTrusted = freeListTrusted && !told.count(n);
    told.insert(freeList.pages.begin(), freeList.pages.end());
    std::set<quint32> freed = freedByShape;
    freed.insert(freeList.pages.begin(), freeList.pages.end());
    auto reachesFreed = [&](const std::vector<quint32>& tree, quint32 top) {
        return std::any_of(tree.begin(), tree.end(), [&](quint32 n) { return n != top && freed.count(n); });
    };

    std::set<quint32> children;
    std::vector<std::pair<quint32, quint8>> pages;   // every b-tree page with cells, and its type
    for (quint32 n = 2; n <= pf.pageCount(); ++n) {
        const detail::BtreePage p = pf.btree(n);
        if (p.type == 0 || p.cells <= 0)
            continue;
        pages.push_back({n, p.type});
        if (p.type == detail::InteriorTable || p.type == detail::InteriorIndex) {
            for (const PageCell& c : p.cell)
                if (c.ok)
                    children.insert(c.child);
            children.insert(p.right);
            // A page in use that names a free page as its child: the list or the page lies.
            if (!freeList.pages.count(n))
                freeListTrusted = freeListTrusted
                    && std::none_of(p.cell.begin(), p.cell.end(), [&](const PageCell& c) { return freeList.pages.count(c.child); })
                    && !freeList.pages.count(p.right);
        }
    }
    struct TableTop {
        quint32 page = 0;
        bool interior = false;
        std::vector<Row> rows;
        bool whole = true;                 // every cell read
        bool broken = false;               // a part of it does not read, or reaches a freed page
        std::vector<const TableDef*> fit;  // the tables whose shape every record has
    };
    // The tree below a table page as a top: none when it holds no record of a table. A tree with
    // a part that does not read, leaves at two depths or a freed page in it is no tree we can
    // take; it may still be a table's own damaged one, so no other top is its table's only one.
    auto readTop = [&](quint32 n, quint8 type) -> std::optional<TableTop> {
        TableTop top;
        top.page = n;
        top.interior = type == detail::InteriorTable;
        const detail::TableTree tree = pf.tableTree(n);
        top.broken = reachesFreed(tree.pages, n);
        std::optional<int> depth;
        for (const detail::TreeLeaf& leaf : tree.leaves) {
            if (!leaf.page || (depth && *depth != leaf.depth)) {
                top.broken = true;
                continue;
            }
            depth = leaf.depth;
            for (const PageCell& c : pf.btree(leaf.page).cell) {
                Row r;
                QByteArray payload;
                if (!c.ok || !pf.payload(c, &payload) || !detail::decodeRecord(payload, r.fields)) {
                    top.whole = false;
                    continue;
                }
                r.rowid = c.rowid;
                top.rows.push_back(std::move(r));
            }
        }
        top.whole = top.whole && !top.broken;
        if (top.rows.empty() && !top.broken)
            return std::nullopt;
        for (const TableDef& t : schema.tables)
            if (t.rowid && std::all_of(top.rows.begin(), top.rows.end(), [&](const Row& r) { return fits(r, t, true); }))
                top.fit.push_back(&t);
        if (top.fit.empty())
            return std::nullopt;
        return top;
    };
    std::vector<TableTop> tableTops;
    std::vector<TableTop> listedTops;   // pages of the free list that could be a table's root
    std::map<quint32, Entries> indexTops;
    for (const auto& [n, type] : pages) {
        const bool table = type == detail::InteriorTable || type == detail::LeafTable;
        if (freeList.pages.count(n)) {
            if (table)
                if (std::optional<TableTop> top = readTop(n, type); top && !top->broken)
                    listedTops.push_back(std::move(*top));
            continue;
        }
        if (children.count(n) || told.count(n) || freed.count(n))
            continue;
        if (!table) {
            const detail::IndexTree tree = pf.indexTree(n);
            Entries entries;
            if (tree.whole && !reachesFreed(tree.pages, n)
                && readEntries(pf, std::set<quint32>(tree.pages.begin(), tree.pages.end()), [](quint32, int) { return true; }, 0,
                               entries))
                indexTops.emplace(n, std::move(entries));
            continue;
        }
        if (std::optional<TableTop> top = readTop(n, type))
            tableTops.push_back(std::move(*top));
    }

    // The index tops that list exactly the rows of the top as one of the table's indexes.
    auto listing = [&](const TableTop& top, const TableDef& t, const IndexDef& ix) {
        std::vector<quint32> out;
        if (!top.whole)
            return out;
        for (const auto& [n, entries] : indexTops) {
            if (listsExactly(entries, top.rows, t, ix))
                out.push_back(n);
        }
        return out;
    };
    auto fitsTop = [](const TableTop& top, const TableDef& t) { return std::find(top.fit.begin(), top.fit.end(), &t) != top.fit.end(); };
    // An index top that lists the top's rows exactly as an index of this table, and as no index
    // of another table the top could be: one of a shape both tables have tells neither.
    auto provenFor = [&](const TableTop& top, const TableDef& t) {
        if (!top.whole || !fitsTop(top, t))
            return false;
        for (const IndexDef& ix : t.indexes)
            for (const auto& [n, entries] : indexTops) {
                if (!listsExactly(entries, top.rows, t, ix))
                    continue;
                const bool another = std::any_of(top.fit.begin(), top.fit.end(), [&](const TableDef* u) {
                    return u != &t && std::any_of(u->indexes.begin(), u->indexes.end(), [&](const IndexDef& iu) {
                               return listsExactly(entries, top.rows, *u, iu);
                           });
                });
                if (!another)
                    return true;
            }
        return false;
    };
    for (TableDef& t : schema.tables) {
        if (!t.rowid || t.root)
            continue;
        std::vector<const TableTop*> proven, mine, interior;
        size_t listedInterior = 0, listed = 0;
        for (const TableTop& top : listedTops)
            if (fitsTop(top, t)) {
                ++listed;
                listedInterior += top.interior;
            }
        for (const TableTop& top : tableTops) {
            if (!fitsTop(top, t))
                continue;
            mine.push_back(&top);
            if (top.interior)
                interior.push_back(&top);
            if (provenFor(top, t))
                proven.push_back(&top);
        }
        const TableTop* root = nullptr;
        if (proven.size() == 1) {
            const bool another = std::any_of(schema.tables.begin(), schema.tables.end(),
                                             [&](const TableDef& u) { return &u != &t && provenFor(*proven.front(), u); });
            if (!another)
                root = proven.front();
        } else if (proven.empty() && freeListTrusted) {
            const TableTop* only = interior.size() + listedInterior > 0 ? (interior.size() == 1 && listedInterior == 0 ? interior.front() : nullptr)
                                                                        : (mine.size() == 1 && listed == 0 ? mine.front() : nullptr);
            if (only && only->fit.size() == 1 && !only->broken)
                root = only;
        }
        if (!root)
            continue;
        t.root = root->page;
        for (IndexDef& ix : t.indexes) {
            const std::vector<quint32> at = listing(*root, t, ix);
            if (at.size() == 1)
                ix.root = at.front();
        }
    }
}

Wide saturated(Wide v) { return std::min(v, kWideMax); }

// The rows of a table its tree proves, and the stretches of keys it does not lead to whole: a
// leaf not kept whole is such a stretch, whatever it holds now.
void readTree(PageFile& pf, const Census& census, const std::set<quint32>& copies, bool freeListWhole,
              const std::multimap<qint64, PageCell>& offTreeUnread, TableSalvage& t)
{
    if (t.def.root == 0) {
        t.gaps.push_back({});
        t.lostLeaves.push_back({});
        return;
    }
    struct Part {
        std::vector<qint64> keys;   // kept from a leaf kept whole, rising
        bool gap = false;
        int depth = 0;
        int subtrees = 1;
    };
    std::vector<Part> parts;
    std::optional<int> leafDepth;
    bool depthKnown = true;
    bool clean = true;
    const bool indexed = hasCompleteIndex(t.def);
    const bool covered = hasCoveringIndex(t.def);
    // Another record under a row's key off every tree: the row on the tree may be an older copy
    // on a freed page a pointer was turned to, the one off it the row as it is.
    auto otherCopy = [&](const Row& r, const detail::BtreePage& p) {
        const auto [from, to] = t.offTreeCopies.equal_range(r.rowid);
        if (std::any_of(from, to, [&](const auto& c) { return !sameRow(c.second, r) && listed(c.second, t.def); }))
            return true;
        const auto [ufrom, uto] = offTreeUnread.equal_range(r.rowid);
        return std::any_of(ufrom, uto, [&](const auto& u) {
            return std::none_of(p.cell.begin(), p.cell.end(), [&](const PageCell& c) {
                return c.rowid == r.rowid && c.size == u.second.size && c.overflow == u.second.overflow
                    && c.local == u.second.local;
            });
        });
    };
    for (const detail::TreeLeaf& leaf : t.tree.leaves) {
        const bool alone = leaf.page && !census.contested(leaf.page) && !copies.count(leaf.page);
        const detail::BtreePage p = alone ? pf.btree(leaf.page) : detail::BtreePage{};
        if (p.type != detail::LeafTable || p.cells < 0) {
            parts.push_back({{}, true, leaf.depth, leaf.subtrees});
            clean = false;
            // Bounds (lo, hi] as keys strictly between.
            const bool top = leaf.hi && *leaf.hi == std::numeric_limits<qint64>::max();
            t.lostLeaves.push_back({leaf.lo, leaf.hi && !top ? std::optional<qint64>(*leaf.hi + 1) : std::nullopt, std::nullopt});
            continue;
        }
        const auto off = leaf.lo ? std::upper_bound(t.offTreeKeys.begin(), t.offTreeKeys.end(), *leaf.lo) : t.offTreeKeys.begin();
        const bool nearOffTree = off != t.offTreeKeys.end() && (!leaf.hi || *off <= *leaf.hi);
        std::vector<qint64> keys;
        bool anyFits = false;
        for (Row& r : leafRows(pf, census, leaf.page, p)) {
            RowEvidence e;
            e.fits = fits(r, t.def, false);
            e.pageAlone = true;
            e.onTree = (!leaf.lo || r.rowid > *leaf.lo) && (!leaf.hi || r.rowid <= *leaf.hi);
            e.listed = listed(r, t.def);
            e.indexed = indexed;
            e.covered = covered;
            e.otherCopy = nearOffTree && otherCopy(r, p);
            e.freeListWhole = freeListWhole;
            e.nearOffTree = nearOffTree;
            anyFits = anyFits || e.fits;
            if (!kept(e)) {
                if (e.fits && e.onTree)
                    t.droppedKeys.insert(r.rowid);
                continue;
            }
            keys.push_back(r.rowid);
            t.treeKeys.insert(r.rowid);
            t.rows.push_back(std::move(r));
        }
        // The depth of the table's leaves: a leaf of another table tells none.
        if (anyFits) {
            if (leafDepth && *leafDepth != leaf.depth)
                depthKnown = false;
            leafDepth = leaf.depth;
        }
        const bool whole = p.accounted && qint64(keys.size()) == p.cells;
        clean = clean && whole;
        parts.push_back({whole ? keys : std::vector<qint64>{}, !whole, leaf.depth, 1});
    }
    t.clean = clean;
    auto capacity = [&](int depth) -> std::optional<qint64> {
        if (!leafDepth || !depthKnown || depth > *leafDepth)
            return std::nullopt;
        Wide c = pf.leafCapacity();
        for (int d = depth; d < *leafDepth && c < kWideMax; ++d)
            c = saturated(c * pf.fanout());
        return c < kWideMax ? std::optional<qint64>(qint64(c)) : std::nullopt;
    };
    std::optional<qint64> lastKey;
    for (size_t i = 0; i < parts.size();) {
        if (!parts[i].gap) {
            if (!parts[i].keys.empty()) {
                if (lastKey && parts[i].keys.front() <= *lastKey)
                    t.ordered = false;
                lastKey = parts[i].keys.back();
            }
            ++i;
            continue;
        }
        KeyGap g{lastKey, std::nullopt, qint64(0)};
        for (; i < parts.size() && (parts[i].gap || parts[i].keys.empty()); ++i) {
            if (!parts[i].gap)
                continue;
            const std::optional<qint64> c = capacity(parts[i].depth);
            g.capacity = g.capacity && c
                ? std::optional<qint64>(qint64(saturated(Wide(*g.capacity) + Wide(*c) * parts[i].subtrees)))
                : std::nullopt;
            if (g.capacity && *g.capacity == std::numeric_limits<qint64>::max())
                g.capacity.reset();
        }
        if (i < parts.size())
            g.hi = parts[i].keys.front();
        t.gaps.push_back(g);
    }
    if (!t.ordered) {
        // Leaves whose keys do not rise: where the missing rows lie cannot be told.
        t.gaps.assign(1, KeyGap{});
    }
}

// The rows lost from a table, never fewer than were: by its indexes read whole, else by the
// leaves' counts and what the stretches the tree does not lead to can hold.
LostRows lossOf(const TableSalvage& t, const std::vector<qint64>& inserted, qint64 ignored)
{
    LostRows lost{t.def.name, 0};
    const Wide leafLost = Wide(t.offTreeLost) + ignored;
    std::set<qint64> indexed;
    bool anyIndex = false;
    for (const IndexDef& ix : t.def.indexes) {
        if (!ix.complete)
            continue;
        anyIndex = true;
        for (const auto& e : ix.entries)
            indexed.insert(e.first);
    }
    Wide total = 0;
    if (anyIndex) {
        // The rows the indexes list and the copy lacks; and, as an index page copied from another
        // index lists other rows, those the tree reached that no index lists, and every stretch
        // of keys the tree does not lead to in which no index lists a key.
        Wide missing = 0;
        for (const qint64 id : indexed)
            missing += !std::binary_search(inserted.begin(), inserted.end(), id);
        for (const qint64 id : t.droppedKeys)
            missing += !indexed.count(id) && !std::binary_search(inserted.begin(), inserted.end(), id);
        Wide bound = 0;
        for (const KeyGap& g : t.gaps) {
            const auto next = g.lo ? indexed.upper_bound(*g.lo) : indexed.begin();
            if (next != indexed.end() && (!g.hi || *next < *g.hi))
                continue;
            if (!g.capacity) {
                lost.rows = -1;
                return lost;
            }
            bound += Wide(*g.capacity);
        }
        total = std::max(leafLost, missing + bound);
        lost.atMost = bound > 0;
    } else {
        Wide bound = 0;
        for (const KeyGap& g : t.gaps) {
            // The keys strictly between lo and hi, less the rows read back among them.
            std::optional<Wide> span;
            if (g.lo && g.hi)
                span = std::max<Wide>(Wide(*g.hi) - Wide(*g.lo) - 1, 0);
            const auto from = g.lo ? std::upper_bound(inserted.begin(), inserted.end(), *g.lo) : inserted.begin();
            const auto to = g.hi ? std::lower_bound(inserted.begin(), inserted.end(), *g.hi) : inserted.end();
            const Wide read = from < to ? Wide(to - from) : 0;
            std::optional<Wide> most;
            if (span)
                most = std::max<Wide>(*span - read, 0);
            if (g.capacity)
                most = most ? std::min(*most, Wide(*g.capacity)) : Wide(*g.capacity);
            if (!most) {
                lost.rows = -1;
                return lost;
            }
            bound += *most;
        }
        total = leafLost + bound;
        lost.atMost = bound > 0;
    }
    if (total >= kWideMax) {
        lost.rows = -1;
        lost.atMost = false;
        return lost;
    }
    lost.rows = qint64(total);
    return lost;
}

int textEncoding(int encoding) { return encoding == 2 ? SQLITE_UTF16LE : encoding == 3 ? SQLITE_UTF16BE : SQLITE_UTF8; }

// Binds a value as the file stored it: the same storage class, its text bytes unchanged.
void bindField(sqlite3_stmt* s, int i, const Field& f, int encoding)
{
    static const char kEmpty[1] = {0};
    switch (f.kind) {
    case Field::Null:
        sqlite3_bind_null(s, i);
        break;
    case Field::Int:
        sqlite3_bind_int64(s, i, f.i);
        break;
    case Field::Real:
        sqlite3_bind_double(s, i, f.d);
        break;
    case Field::Text:
        sqlite3_bind_text64(s, i, f.bytes.isEmpty() ? kEmpty : f.bytes.constData(), sqlite3_uint64(f.bytes.size()),
                            SQLITE_TRANSIENT, quint8(textEncoding(encoding)));
        break;
    case Field::Blob:
        sqlite3_bind_blob64(s, i, f.bytes.isEmpty() ? kEmpty : f.bytes.constData(), sqlite3_uint64(f.bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    }
}

QString columnList(const TableDef& t, size_t n)
{
    QStringList quoted;
    for (size_t i = 0; i < n; ++i)
        quoted << quoteIdent(t.cols[i].name);
    return quoted.join(QLatin1String(", "));
}

QString marks(size_t n)
{
    QStringList m;
    for (size_t i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1String(", "));
}

// Reads a table through the engine into dst; false (and nothing kept) when the engine cannot
// read it whole, or reads other rows than its pages hold.
bool copyByEngine(sqlite3* src, sqlite3* dst, const TableSalvage& t, std::vector<qint64>& inserted, qint64& ignored)
{
    if (!src)
        return false;
    runScript(dst, QStringLiteral("SAVEPOINT engine"));
    std::vector<qint64> ids;
    qint64 skipped = 0;
    bool ok = true;
    try {
        const size_t n = t.def.cols.size();
        const QString cols = columnList(t.def, n);
        Stmt sel(src, QStringLiteral("SELECT %1%2rowid FROM %3").arg(cols, n ? QStringLiteral(", ") : QString(), quoteIdent(t.def.name)),
                 kDatabase);
        Stmt ins(dst,
                 QStringLiteral("INSERT OR IGNORE INTO %1 (%2%3rowid) VALUES (%4)")
                     .arg(quoteIdent(t.def.name), cols, n ? QStringLiteral(", ") : QString(), marks(n + 1)),
                 kDatabase);
        while (sel.step()) {
            ins.reset();
            for (int i = 0; i <= int(n); ++i)
                sqlite3_bind_value(ins.get(), i + 1, sqlite3_column_value(sel.get(), i));
            ins.step();
            if (sqlite3_changes(dst) == 1)
                ids.push_back(sqlite3_column_int64(sel.get(), int(n)));
            else
                ++skipped;
        }
        std::vector<qint64> pageIds;
        for (const Row& r : t.rows)
            pageIds.push_back(r.rowid);
        std::sort(pageIds.begin(), pageIds.end());
        std::sort(ids.begin(), ids.end());
        ok = qint64(ids.size()) + skipped == qint64(pageIds.size()) && std::includes(pageIds.begin(), pageIds.end(), ids.begin(), ids.end());
    } catch (const DbError& e) {
        if (!e.isDamaged())
            throw;
        ok = false;
    }
    runScript(dst, ok ? QStringLiteral("RELEASE engine") : QStringLiteral("ROLLBACK TO engine; RELEASE engine"));
    if (ok) {
        inserted = std::move(ids);
        ignored = skipped;
    }
    return ok;
}

void copyByPages(sqlite3* dst, const TableSalvage& t, int encoding, std::vector<qint64>& inserted, qint64& ignored)
{
    std::map<size_t, Stmt> byWidth;
    for (const Row& r : t.rows) {
        const size_t n = r.fields.size();
        auto it = byWidth.find(n);
        if (it == byWidth.end())
            // The rowid last: it wins over an INTEGER PRIMARY KEY column, which a record holds as Null.
            it = byWidth
                     .emplace(n, Stmt(dst,
                                      QStringLiteral("INSERT OR IGNORE INTO %1 (%2, rowid) VALUES (%3)")
                                          .arg(quoteIdent(t.def.name), columnList(t.def, n), marks(n + 1)),
                                      kDatabase))
                     .first;
        Stmt& ins = it->second;
        ins.reset();
        for (size_t i = 0; i < n; ++i)
            bindField(ins.get(), int(i) + 1, r.fields[i], encoding);
        sqlite3_bind_int64(ins.get(), int(n) + 1, r.rowid);
        ins.step();
        if (sqlite3_changes(dst) == 1)
            inserted.push_back(r.rowid);
        else
            ++ignored;
    }
    std::sort(inserted.begin(), inserted.end());
}

// A table without rowids is read through the engine only, as far as it can be.
void copyWithoutRowid(sqlite3* src, sqlite3* dst, const TableDef& t, qint64& copied, LostRows& lost)
{
    if (!src) {
        lost.rows = -1;
        return;
    }
    const QString cols = columnList(t, t.cols.size());
    try {
        Stmt ins(dst, QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)").arg(quoteIdent(t.name), cols, marks(t.cols.size())),
                 kDatabase);
        Stmt sel(src, QStringLiteral("SELECT %1 FROM %2").arg(cols, quoteIdent(t.name)), kDatabase);
        while (sel.step()) {
            ins.reset();
            for (int i = 0; i < int(t.cols.size()); ++i)
                sqlite3_bind_value(ins.get(), i + 1, sqlite3_column_value(sel.get(), i));
            ins.step();
            copied += sqlite3_changes(dst);
        }
    } catch (const DbError& e) {
        if (!e.isDamaged())
            throw;
        lost.rows = -1;
    }
}

// The salvage of a file's rows into dst, whose schema is made already. Each table's rows are
// those its own tree proves (read through the engine where the tree reads whole), then those of
// leaves no tree leads to that only this table can hold and, where the free list is not known,
// that its indexes list.
void salvageRows(PageFile& pf, sqlite3* src, sqlite3* dst, const Schema& schema, bool headerTrusted,
                 const std::set<quint32>& freedByShape, RepairReport& report)
{
    Census census(pf.pageCount());
    const Copies copies = copiedPages(pf);
    census.spoil(copies.pages);
    std::vector<TableSalvage> tables;
    int treeId = 0;
    for (const quint32 n : pf.tableTree(1).pages)
        census.claim(n, Census::tree(treeId));
    std::map<quint32, detail::IndexTree> indexTrees;
    for (const TableDef& d : schema.tables) {
        TableSalvage t;
        t.def = d;
        ++treeId;
        if (d.root && d.rowid) {
            t.tree = pf.tableTree(d.root);
            for (const quint32 n : t.tree.pages)
                census.claim(n, Census::tree(treeId));
        } else if (d.root) {
            detail::IndexTree tree = pf.indexTree(d.root);   // a table without rowids is a tree of records
            for (const quint32 n : tree.pages)
                census.claim(n, Census::tree(treeId));
        }
        for (const IndexDef& ix : d.indexes) {
            if (ix.root == 0)
                continue;
            auto it = indexTrees.find(ix.root);
            if (it == indexTrees.end())
                it = indexTrees.emplace(ix.root, pf.indexTree(ix.root)).first;
            // Two indexes told at one root claim its pages twice: neither is read.
            ++treeId;
            for (const quint32 n : it->second.pages)
                census.claim(n, Census::tree(treeId));
        }
        tables.push_back(std::move(t));
    }
    std::vector<quint32> otherPages;
    for (const auto& [root, table] : schema.otherTrees) {
        const std::vector<quint32> pages = table ? pf.tableTree(root).pages : pf.indexTree(root).pages;
        ++treeId;
        for (const quint32 n : pages)
            census.claim(n, Census::tree(treeId));
        otherPages.insert(otherPages.end(), pages.begin(), pages.end());
    }
    // A free list that reads only in part still tells pages that are free, and so does a page of a
    // trunk's shape that the list no longer reaches.
    const detail::FreeList freeList = pf.freeList();
    std::set<quint32> freed = freedByShape;
    freed.insert(freeList.pages.begin(), freeList.pages.end());
    for (const quint32 n : freed)
        census.claim(n, kFreeList);
    // Table leaves that no tree and no free list claims: leaves of trees damaged above them, or
    // free pages a damaged free list no longer tells.
    std::vector<quint32> orphans;
    for (quint32 n = 2; n <= pf.pageCount(); ++n)
        if (!census.claimed(n) && pf.btree(n).type == detail::LeafTable)
            orphans.push_back(n);
    const qint64 orphanOwner = Census::tree(++treeId);
    for (const quint32 n : orphans)
        census.claim(n, orphanOwner);
    // Every overflow chain of a cell of the trees' pages, each page claimed once; then those of
    // the leaves off every tree, which take only pages no one else claims.
    std::set<quint32> withCells;
    for (const quint32 n : pf.tableTree(1).pages)
        withCells.insert(n);
    for (const TableSalvage& t : tables)
        withCells.insert(t.tree.pages.begin(), t.tree.pages.end());
    for (const auto& [root, tree] : indexTrees)
        withCells.insert(tree.pages.begin(), tree.pages.end());
    withCells.insert(otherPages.begin(), otherPages.end());
    auto chains = [&](quint32 n, bool weak) {
        const detail::BtreePage p = pf.btree(n);
        if (p.type == detail::InteriorTable)
            return;
        for (size_t i = 0; i < p.cell.size(); ++i)
            if (p.cell[i].ok)
                census.chain(pf, p.cell[i], Census::cell(n, int(i)), weak);
    };
    for (const quint32 n : withCells)
        chains(n, false);
    // Every page on a tree or a chain of one, each claimed once, none free and none off every tree:
    // a pointer turned to a free page would leave the page it named on none, and a free list its
    // trunk. This proves it without the header.
    bool everyPageOnATree = orphans.empty() && freed.empty();
    for (quint32 n = 2; everyPageOnATree && n <= pf.pageCount(); ++n)
        everyPageOnATree = n == pf.lockBytePage() || (census.claimed(n) && !census.contested(n));
    for (const quint32 n : orphans)
        chains(n, true);
    // A free-list entry turned to a root no tree claims cannot be caught: the list is trusted only
    // where every table and index has its root.
    const bool everyRoot = std::all_of(schema.tables.begin(), schema.tables.end(), [](const TableDef& t) {
        return t.root && std::all_of(t.indexes.begin(), t.indexes.end(), [](const IndexDef& ix) { return ix.root != 0; });
    });
    const bool freeListWhole = everyPageOnATree
        || (headerTrusted && freeList.whole
            && std::none_of(freed.begin(), freed.end(), [&](quint32 n) { return census.contested(n); }));
    const bool freeListTrusted = freeListWhole && everyRoot;

    // The records on leaves off every tree, whatever their chains: where a tree's leaf holds the
    // keys of such records, it may be a free page a pointer was turned to.
    std::map<quint32, std::vector<Row>> offTree;
    // Cells whose records cannot be read whole (a stale chain), by key: a copy of a row's cell
    // byte for byte reads as that row, any other may be another version of it.
    std::multimap<qint64, PageCell> offTreeUnread;
    for (const quint32 n : orphans) {
        std::vector<Row>& rows = offTree[n];
        const detail::BtreePage p = pf.btree(n);
        for (const PageCell& c : p.cell) {
            Row r;
            QByteArray payload;
            if (c.ok && pf.payload(c, &payload) && detail::decodeRecord(payload, r.fields)) {
                r.rowid = c.rowid;
                rows.push_back(std::move(r));
            } else if (c.ok && p.type == detail::LeafTable) {
                offTreeUnread.emplace(c.rowid, c);
            }
        }
    }
    for (TableSalvage& t : tables) {
        if (!t.def.rowid)
            continue;
        for (const auto& [n, rows] : offTree)
            for (const Row& r : rows)
                if (fits(r, t.def, true)) {
                    t.offTreeKeys.push_back(r.rowid);
                    t.offTreeCopies.emplace(r.rowid, r);
                }
        std::sort(t.offTreeKeys.begin(), t.offTreeKeys.end());
        readIndexes(pf, census, copies, indexTrees, t.def);
        readTree(pf, census, copies.pages, freeListWhole, offTreeUnread, t);
    }

    // The leaves no tree leads to go to the one table that can hold every row of them.
    for (const quint32 n : orphans) {
        if (census.contested(n) || copies.pages.count(n))
            continue;
        const detail::BtreePage page = pf.btree(n);
        std::vector<Row> rows = leafRows(pf, census, n, page);
        if (rows.empty() || std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return isSchemaRecord(r, pf.encoding()); }))
            continue;
        TableSalvage* owner = nullptr;
        int owners = 0;
        for (TableSalvage& t : tables) {
            if (!t.def.rowid || t.lostLeaves.empty())
                continue;
            const bool all = std::all_of(rows.begin(), rows.end(), [&](const Row& r) {
                return fits(r, t.def, true) && !t.treeKeys.count(r.rowid) && inGaps(t.lostLeaves, r.rowid);
            });
            if (all) {
                owner = &t;
                ++owners;
            }
        }
        if (owners == 1) {
            for (Row& r : rows) {
                RowEvidence e;
                e.fits = e.pageAlone = e.onlyHolder = true;
                e.listed = listed(r, owner->def);
                e.covered = hasCoveringIndex(owner->def);
                e.freeListTrusted = freeListTrusted;
                if (kept(e))
                    owner->found.push_back(std::move(r));
                else
                    ++owner->offTreeLost;
            }
        } else {
            // A trusted free list makes this a leaf of some tree, and a tree that did not read
            // whole may have lost it (a page of it overwritten): its rows are lost from every such
            // table whose records they could be.
            for (TableSalvage& t : tables)
                if (t.def.rowid && (freeListTrusted || !t.clean)
                    && std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return fits(r, t.def, false); }))
                    t.offTreeLost += page.cells;
        }
    }

    for (TableSalvage& t : tables) {
        ++report.tables;
        LostRows lost{t.def.name, 0};
        if (!t.def.rowid) {
            copyWithoutRowid(src, dst, t.def, report.rowsCopied, lost);
            if (lost.rows != 0)
                report.lost.push_back(lost);
            continue;
        }
        // Two rows found for one key: neither is proven.
        std::stable_sort(t.found.begin(), t.found.end(), [](const Row& a, const Row& b) { return a.rowid < b.rowid; });
        for (size_t i = 0; i < t.found.size();) {
            size_t j = i + 1;
            bool same = true;
            for (; j < t.found.size() && t.found[j].rowid == t.found[i].rowid; ++j)
                same = same && sameRow(t.found[i], t.found[j]);
            if (same)
                t.rows.push_back(std::move(t.found[i]));
            i = j;
        }
        std::vector<qint64> inserted;
        qint64 ignored = 0;
        if (!(t.clean && t.found.empty() && copyByEngine(src, dst, t, inserted, ignored)))
            copyByPages(dst, t, pf.encoding(), inserted, ignored);
        report.rowsCopied += qint64(inserted.size());
        lost = lossOf(t, inserted, ignored);
        if (lost.rows != 0)
            report.lost.push_back(lost);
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

// What the engine keeps beside `from` goes beside `to` (what cannot be moved stays, and nothing
// that holds a name beside `to` is replaced).
void moveSideFiles(const QString& from, const QString& to)
{
    for (const QString& end : kSideFiles)
        if (entryKind(from + end) != EntryKind::Missing)
            renameNoReplace(from + end, to + end);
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
    const QByteArray header = detail::mendedHeader(first, layout, pages);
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
    return !QFileInfo::exists(abs + kWal) || copyToNewFile(abs + kWal, mended + kWal);
}

QString freeName(const QString& base)
{
    QString name = base;
    // A link counts as taken, even one that leads nowhere.
    for (int n = 2; entryKind(name) != EntryKind::Missing || entryKind(name + QStringLiteral("-journal")) != EntryKind::Missing;
         ++n)
        name = base + QString::number(n);
    return name;
}

}

void createDatabase(const QString& path, const QString& schemaSql)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    // Made here, under a name nothing holds: the engine then opens this program's own empty file.
    makeEmptyFile(abs);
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

RepairReport repairDatabase(const QString& path, const QString& programSchema, const QString& companion)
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

    detail::FileLayout layout = detail::readFileLayout(abs);
    // The encoding the file it is attached with needs, where its own pages do not prove another.
    const int attached = companion.isEmpty() ? 0 : detail::attachedEncoding(QFileInfo(companion).absoluteFilePath());
    if (attached && !layout.encodingProven && attached != layout.encoding) {
        layout.encoding = attached;
        layout.headerSound = layout.fieldsSound = false;
    }
    // No page of it reads as a database's: no file of ours, and nothing is made up in its place.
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
        PageFile pages(source, layout);
        // The file's own schema, through the engine where it reads it, else from its pages.
        const std::optional<std::vector<Entry>> byEngine = schemaByEngine(src.get());
        bool whole = true;
        const std::vector<Entry> entries = byEngine ? *byEngine : schemaByPages(pages, whole);
        if (!byEngine)
            src.reset();   // the engine reads none of its tables either
        // With none of its own tables told, only the program's schema can tell what the file held.
        if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.type == QLatin1String("table"); })) {
            if (programSchema.isEmpty())
                notRepairable(abs);
            whole = false;
        }
        Schema schema = buildSchema(entries, whole, programSchema);
        if (schema.tables.empty())
            notRepairable(abs);
        // Pages a trunk's shape names are freed, also where the header no longer leads to them.
        const std::set<quint32> freedByShape = pages.freedByShape();
        findLostRoots(pages, schema, layout.fieldsSound, freedByShape);

        makeEmptyFile(fresh);
        RawDb dst(fresh, true);
        // Text is copied as the file stores it: the new file keeps its encoding, unless the file
        // it is attached with needs another.
        const int encoding = attached ? attached : pages.encoding();
        if (encoding != 1)
            runScript(dst.db, encoding == 2 ? QStringLiteral("PRAGMA encoding = 'UTF-16le'")
                                            : QStringLiteral("PRAGMA encoding = 'UTF-16be'"));
        runScript(dst.db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        runScript(dst.db, QStringLiteral("BEGIN"));
        try {
            // Tables and indexes first, so a row that breaks a key is left out; triggers
            // last, so copying does not fire them.
            for (const QString& sql : schema.create)
                runScript(dst.db, sql);
            salvageRows(pages, src.get(), dst.db, schema, layout.fieldsSound, freedByShape, report);
            for (const QString& table : schema.lostTables) {
                ++report.tables;
                report.lost.push_back({table, -1});
            }
            for (const QString& sql : schema.triggers)
                runScript(dst.db, sql);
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
    if (!renameNoReplace(abs, report.damagedCopy)) {
        QFile::remove(fresh);
        throw DbError(err::DiskError, QStringLiteral("cannot move the damaged file aside: %1").arg(abs), kDatabase);
    }
    // A journal or WAL left beside the damaged file belongs to it: beside the fresh one the
    // engine would apply it to pages it never wrote.
    moveSideFiles(abs, report.damagedCopy);
    removeSideFiles(abs);
    if (!putInPlaceLike(fresh, abs, report.damagedCopy, WholeFile::Place::New)) {
        renameNoReplace(report.damagedCopy, abs);
        throw DbError(err::DiskError, QStringLiteral("cannot put the repaired file in place: %1").arg(abs), kDatabase);
    }
    return report;
}

void finishInterruptedRepair(const QString& path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    const QString fresh = repairingName(abs);
    // Only the program's own files take part: a link at any of the names is no copy of the file.
    if (entryKind(abs) != EntryKind::Missing || entryKind(fresh) != EntryKind::File)
        return;
    const QFileInfo file(abs);
    // The original is the copy renamed last.
    QString original;
    QDateTime renamed;
    for (const QFileInfo& f : file.dir().entryInfoList({file.fileName() + QStringLiteral(".damaged*")}, QDir::Files | QDir::NoSymLinks)) {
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
        putInPlaceLike(fresh, abs, original, WholeFile::Place::New);
    } else if (!original.isEmpty() && renameNoReplace(original, abs)) {
        moveSideFiles(original, abs);
        QFile::remove(fresh);
        QFile::remove(fresh + QStringLiteral("-journal"));
    }
}

}
