// The writer of the new file: the rows kept go in table by table, each table's read from its
// pages as it is written (or through the engine, where its tree reads whole), so that no more
// than one table's findings are held at a time and never its rows. Values are bound as the file
// stores them: the same storage class, the text's bytes unchanged.
#include "dao/RepairParts.h"

#include "dao/DbError.h"
#include "dao/SqliteDetail.h"

#include <sqlite3.h>

#include <algorithm>

namespace dao::repair {

using detail::quoteIdent;
using detail::Stmt;

namespace {

void runScript(sqlite3* db, const QString& sql) { detail::runScript(db, sql, kDatabase); }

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

// The engine reads a table by its name: it reads the tree read here only where its schema names
// that tree (a table whose entry was lost is found from the pages alone).
bool engineReadsTree(sqlite3* src, const TableDef& t)
{
    try {
        Stmt root(src, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                  kDatabase);
        root.bind(1, t.name);
        return root.step() && sqlite3_column_int64(root.get(), 0) == qint64(t.root);
    } catch (const DbError& e) {
        if (!e.isDamaged())
            throw;
        return false;
    }
}

// Reads a table through the engine into dst; false (and nothing kept) when the engine cannot
// read it whole, or reads other rows than its pages hold.
bool copyByEngine(sqlite3* src, sqlite3* dst, const TableSalvage& t, std::vector<qint64>& inserted, qint64& ignored)
{
    if (!src || !engineReadsTree(src, t.def))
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
        std::sort(ids.begin(), ids.end());
        ok = qint64(ids.size()) + skipped == qint64(t.treeKeys.size())
            && std::includes(t.treeKeys.begin(), t.treeKeys.end(), ids.begin(), ids.end());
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

// Writes rows read from the pages, each under its own key; a row whose key or another key of
// the table is taken already is left out and counted.
class RowWriter {
public:
    RowWriter(sqlite3* dst, const TableDef& t, int encoding) : dst_(dst), t_(t), encoding_(encoding) {}

    void insert(const Row& r)
    {
        const size_t n = r.fields.size();
        auto it = byWidth_.find(n);
        if (it == byWidth_.end())
            // The rowid last: it wins over an INTEGER PRIMARY KEY column, which a record holds as Null.
            it = byWidth_
                     .emplace(n, Stmt(dst_,
                                      QStringLiteral("INSERT OR IGNORE INTO %1 (%2, rowid) VALUES (%3)")
                                          .arg(quoteIdent(t_.name), columnList(t_, n), marks(n + 1)),
                                      kDatabase))
                     .first;
        Stmt& ins = it->second;
        ins.reset();
        for (size_t i = 0; i < n; ++i)
            bindField(ins.get(), int(i) + 1, r.fields[i], encoding_);
        sqlite3_bind_int64(ins.get(), int(n) + 1, r.rowid);
        ins.step();
        if (sqlite3_changes(dst_) == 1)
            inserted.push_back(r.rowid);
        else
            ++ignored;
    }

    std::vector<qint64> inserted;
    qint64 ignored = 0;

private:
    sqlite3* dst_;
    const TableDef& t_;
    int encoding_;
    std::map<size_t, Stmt> byWidth_;
};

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

// The evidence on a row of a leaf off every tree that only this table can hold.
bool keptOffTree(const Row& r, const TableSalvage& owner, const FileCensus& fc, bool inPlaceOfFreed)
{
    if (owner.def.placeUnproven && !hasCompleteIndex(owner.def))
        return false;
    RowEvidence e;
    e.fits = e.pageAlone = e.onlyHolder = true;
    e.listed = listed(r, owner.def);
    e.covered = hasCoveringIndex(owner.def);
    e.freeListTrusted = fc.freeListTrusted;
    e.keepsDeleted = fc.keepsDeleted;
    e.inPlaceOfFreed = inPlaceOfFreed;
    return kept(e);
}

// The leaf n off every tree stands where the table's tree names a leaf the free list names too: its
// keys inside that leaf's bounds, and no other leaf off every tree holding the table's keys there;
// the indexes read whole list each of its rows with their values; and the named leaf holds a
// record that no live leaf there can: one of another shape, a key outside the bounds, or a key
// the indexes read whole list under none (a deleted row). A pointer of the tree was turned from
// it to a freed leaf: the list's entry, turned instead, would have left a live leaf there.
bool inPlaceOfFreed(PageFile& pf, const FileCensus& fc, const TableSalvage& t, size_t table, quint32 n, const std::vector<Row>& rows)
{
    if (rows.empty())
        return false;
    const bool indexed = hasCompleteIndex(t.def);
    for (const FileCensus::ListedLeaf& f : fc.treeLeavesListed) {
        const detail::TreeLeaf& at = f.leaf;
        if (f.table != table || !std::all_of(rows.begin(), rows.end(), [&](const Row& r) { return at.holds(r.rowid) && listed(r, t.def); })
            || !std::all_of(t.offTreeShaped.begin(), t.offTreeShaped.end(), [&](const auto& k) { return !at.holds(k.first) || k.second == n; }))
            continue;
        const std::vector<Row> named = recordsOf(pf, pf.btree(at.page));
        if (std::any_of(named.begin(), named.end(), [&](const Row& r) {
                return !fits(r, t.def, false) || !at.holds(r.rowid) || (indexed && !anIndexListsKey(t.def, r.rowid));
            }))
            return true;
    }
    return false;
}

// Equal leaves at places of trees of one shape: the original is the one alone whose place's table
// has indexes read whole that list each of its rows with their values, and no other key inside the
// place's bounds.
void decideByIndexes(PageFile& pf, FileCensus& fc, const std::vector<TableSalvage>& tables)
{
    for (const auto& same : fc.copies.undecided) {
        std::vector<quint32> listedAll;
        for (const auto& [n, at] : same) {
            const std::vector<Row> rows = recordsOf(pf, pf.btree(n));
            std::set<qint64> keys;
            for (const Row& r : rows)
                keys.insert(r.rowid);
            if (std::any_of(at.begin(), at.end(), [&](const auto& place) {
                    const TableDef& def = tables[place.first].def;
                    return hasCompleteIndex(def) && std::all_of(rows.begin(), rows.end(), [&](const Row& r) { return listed(r, def); })
                        && std::all_of(def.indexes.begin(), def.indexes.end(), [&](const IndexDef& ix) {
                               return !ix.complete || std::all_of(ix.entries.ids.begin(), ix.entries.ids.end(), [&](qint64 k) {
                                   return !place.second.holds(k) || keys.count(k);
                               });
                           });
                }))
                listedAll.push_back(n);
        }
        if (listedAll.size() == 1)
            fc.copies.originals.insert(listedAll.front());
    }
}

// The leaves no tree leads to go to the one table that can hold every row of them.
void takeOffTreeLeaves(PageFile& pf, const FileCensus& fc, std::vector<TableSalvage>& tables)
{
    std::set<quint32> keptWhole;   // tree leaves whose every row was kept
    for (const TableSalvage& t : tables)
        keptWhole.insert(t.wholeLeaves.begin(), t.wholeLeaves.end());
    for (const quint32 n : fc.orphans) {
        // A copy off every tree stands only for its equal on a tree whose rows that tree did not keep.
        const auto standIn = fc.copies.standIns.find(n);
        if (fc.census.contested(n) || (fc.copies.pages.count(n) && (standIn == fc.copies.standIns.end() || keptWhole.count(standIn->second))))
            continue;
        const BtreePage page = pf.btree(n);
        const std::vector<Row> rows = leafRows(pf, fc.census, n, page);
        if (rows.empty() || std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return isSchemaRecord(r, pf.encoding()); }))
            continue;
        TableSalvage* owner = nullptr;
        int owners = 0;
        for (TableSalvage& t : tables) {
            const bool indexed = hasCompleteIndex(t.def);
            if (!t.def.rowid || (t.lostLeaves.empty() && !indexed))
                continue;
            // Its rows fill keys the tree lacks: where it names leaves that no longer read as its
            // own, or where its indexes read whole list them with their values (a damaged
            // interior page no longer leads to the leaf).
            const bool all = std::all_of(rows.begin(), rows.end(), [&](const Row& r) {
                return fits(r, t.def, true) && !t.treeKeys.count(r.rowid)
                    && (inGaps(t.lostLeaves, r.rowid) || (indexed && listed(r, t.def)));
            });
            if (all) {
                owner = &t;
                ++owners;
            }
        }
        if (owners == 1) {
            const bool inPlace = inPlaceOfFreed(pf, fc, *owner, size_t(owner - tables.data()), n, rows);
            std::vector<qint64> keys;
            for (const Row& r : rows) {
                if (keptOffTree(r, *owner, fc, inPlace))
                    keys.push_back(r.rowid);
                else
                    ++owner->offTreeLost;
            }
            if (page.accounted && qint64(keys.size()) == page.cells)
                owner->foundWhole.insert(n);
            if (!keys.empty())
                owner->found.push_back({n, std::move(keys)});
        } else if (standIn == fc.copies.standIns.end()) {
            // A trusted free list makes this a leaf of some tree, and a tree that did not read
            // whole may have lost it (a page of it overwritten): its rows are lost from every such
            // table whose records they could be.
            for (TableSalvage& t : tables)
                if (t.def.rowid && (fc.freeListTrusted || !t.clean)
                    && std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return fits(r, t.def, false); }))
                    t.offTreeLost += page.cells;
        }
    }
    // Two leaves that hold one key with other values: neither is proven.
    for (TableSalvage& t : tables) {
        std::map<qint64, std::vector<quint32>> holders;
        for (const auto& [n, keys] : t.found)
            for (const qint64 k : keys)
                holders[k].push_back(n);
        for (const auto& [k, pages] : holders) {
            if (pages.size() < 2)
                continue;
            std::optional<Row> first;
            for (const quint32 n : pages)
                for (Row& r : leafRows(pf, fc.census, n, pf.btree(n)))
                    if (r.rowid == k) {
                        if (!first)
                            first = std::move(r);
                        else if (!sameRow(*first, r))
                            t.doubtful.insert(k);
                    }
        }
    }
}

}

void salvageRows(PageFile& pf, sqlite3* src, sqlite3* dst, const Schema& schema, bool headerTrusted,
                 const std::set<quint32>& freedByShape, RepairReport& report)
{
    FileCensus fc = takeCensus(pf, schema, headerTrusted, freedByShape);
    std::vector<TableSalvage> tables;
    for (size_t i = 0; i < schema.tables.size(); ++i) {
        TableSalvage& t = tables.emplace_back();
        t.def = schema.tables[i];
        t.tree = std::move(fc.tableTrees[i]);
        t.othersLeaves = std::move(fc.othersLeaves[i]);
    }
    // The keys of the records on leaves off every tree, by the tables whose shape they have:
    // where a tree's leaf holds such keys, it may be a free page a pointer was turned to. Cells
    // whose records cannot be read whole (a stale chain), by key: a copy of a row's cell byte for
    // byte reads as that row, any other may be another version of it.
    std::multimap<qint64, PageCell> offTreeUnread;
    for (const quint32 n : fc.orphans) {
        const BtreePage p = pf.btree(n);
        for (const PageCell& c : p.cell) {
            Row r;
            QByteArray payload;
            if (c.ok && pf.payload(c, &payload) && detail::decodeRecord(payload, r.fields)) {
                r.rowid = c.rowid;
                if (const std::optional<size_t> i = offTreeTable(r, schema.tables, pf.encoding()))
                    tables[*i].offTreeAt.push_back({r.rowid, n});
                for (TableSalvage& t : tables)
                    if (t.def.rowid && fits(r, t.def, true))
                        t.offTreeShaped.push_back({r.rowid, n});
            } else if (c.ok && p.type == detail::LeafTable) {
                offTreeUnread.emplace(c.rowid, c);
            }
        }
    }
    for (TableSalvage& t : tables) {
        if (!t.def.rowid)
            continue;
        std::sort(t.offTreeAt.begin(), t.offTreeAt.end());
        for (const auto& [k, n] : t.offTreeAt)
            t.offTreeKeys.push_back(k);
        readIndexes(pf, fc, t.def);
    }
    decideByIndexes(pf, fc, tables);
    for (TableSalvage& t : tables)
        if (t.def.rowid)
            readTree(pf, fc, offTreeUnread, t);
    takeOffTreeLeaves(pf, fc, tables);
    const std::optional<std::vector<qint64>> rowsLost = rowsUnaccounted(pf, fc, tables, schema);

    for (size_t i = 0; i < tables.size(); ++i) {
        TableSalvage& t = tables[i];
        ++report.tables;
        LostRows lost{t.def.name, 0};
        if (!t.def.rowid) {
            copyWithoutRowid(src, dst, t.def, report.rowsCopied, lost);
            if (lost.rows != 0)
                report.lost.push_back(lost);
            continue;
        }
        std::vector<qint64> inserted;
        qint64 ignored = 0;
        if (!(t.clean && t.found.empty() && copyByEngine(src, dst, t, inserted, ignored))) {
            // Read again as it is written: the same rule keeps the same rows.
            RowWriter w(dst, t.def, pf.encoding());
            readTree(pf, fc, offTreeUnread, t, [&](Row&& r) { w.insert(r); });
            std::set<qint64> written;   // a key two leaves hold with the same values goes in once
            for (const auto& [n, keys] : t.found) {
                const std::set<qint64> mine(keys.begin(), keys.end());
                for (const Row& r : leafRows(pf, fc.census, n, pf.btree(n)))
                    if (mine.count(r.rowid) && !t.doubtful.count(r.rowid) && written.insert(r.rowid).second)
                        w.insert(r);
            }
            inserted = std::move(w.inserted);
            ignored = w.ignored;
            std::sort(inserted.begin(), inserted.end());
        }
        report.rowsCopied += qint64(inserted.size());
        lost = lossOf(t, inserted, ignored);
        // No table lost more rows than the pages that were lost or do not read can hold of its
        // rows, the rows read but left out for a key they broke, and the rows kept that may not be
        // as they were: that bounds also a loss nothing else can count.
        const Wide mostWide = rowsLost ? Wide((*rowsLost)[i]) + ignored + t.keptUnsure : 0;
        const std::optional<qint64> mostLost = rowsLost && mostWide < kWideMax ? std::optional<qint64>(qint64(mostWide)) : std::nullopt;
        const qint64 most = mostLost.value_or(0);
        if (mostLost && (lost.rows < 0 || lost.rows > most)) {
            lost.rows = most;
            lost.atMost = true;
        }
        if (lost.rows != 0)
            report.lost.push_back(lost);
        // Done with it: its findings and its indexes' entries go before the next table's rows.
        t = TableSalvage{};
    }
}

}
