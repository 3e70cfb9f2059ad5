// The search for lost roots: where the file no longer tells a table's root, its tree is found
// again from the pages, and taken only where nothing else the file holds could be that tree.
#include "dao/RepairParts.h"

#include <algorithm>

namespace dao::repair {

namespace {

// An index's entries by rowid, with their values.
using Entries = std::map<qint64, std::vector<Field>>;

// The entries list the row with its own values.
bool listedByValues(const Row& r, const TableDef& t, const IndexDef& ix, const Entries& entries)
{
    const auto e = entries.find(r.rowid);
    if (e == entries.end() || e->second.size() != ix.columns.size())
        return false;
    for (size_t j = 0; j < ix.columns.size(); ++j) {
        const std::optional<Field> v = indexedValue(r, t, ix.columns[j]);
        if (v && !v->sameAs(e->second[j]))
            return false;
    }
    return true;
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
                       [&](const Row& r) { return keys.insert(r.rowid).second && listedByValues(r, t, ix, entries); });
}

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
                               [&](qint64 rowid, std::vector<Field>&& values) { return entries.emplace(rowid, std::move(values)).second; }))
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

}
