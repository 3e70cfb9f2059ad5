// The search for lost roots: where the file no longer tells a table's root, its tree is found
// again from the pages, and taken only where nothing else the file holds could be that tree.
#include "dao/RepairParts.h"

#include "dao/SqliteDetail.h"

#include <algorithm>
#include <deque>

namespace dao::repair {

namespace {

// What an index lists, or would list of a tree's rows: how many entries, and an order-free sum
// of each entry's rowid and values (two of them, each of its own mix). Two listings of the same
// entries are equal; the search holds these, never the rows or entries themselves, so that it
// takes no more memory on a file of millions of rows than on a small one.
struct Listing {
    qint64 count = 0;
    quint64 a = 0, b = 0;

    void add(qint64 rowid, const std::vector<quint64>& values)
    {
        quint64 x = mix(quint64(rowid), 0x243f6a8885a308d3ull), y = mix(quint64(rowid), 0x13198a2e03707344ull);
        for (const quint64 v : values) {
            x = mix(x ^ v, 0xa4093822299f31d0ull);
            y = mix(y + v, 0x082efa98ec4e6c89ull);
        }
        ++count;
        a += x;
        b += mix(y, 0x452821e638d01377ull);
    }
    bool operator==(const Listing& o) const { return count == o.count && a == o.a && b == o.b; }

private:
    static quint64 mix(quint64 v, quint64 seed)
    {
        v = (v ^ seed) * 0xbf58476d1ce4e5b9ull;
        v = (v ^ (v >> 27)) * 0x94d049bb133111ebull;
        return v ^ (v >> 31);
    }
};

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

// Page n is a page of a table's tree (or of an index's).
bool treePage(PageFile& pf, quint32 n, bool table)
{
    const quint8 type = pf.btree(n).type;
    return table ? type == detail::LeafTable || type == detail::InteriorTable
                 : type == detail::LeafIndex || type == detail::InteriorIndex;
}

// An index of the program's tables, as the search weighs the pages against it.
struct IndexOf {
    const TableDef* table;
    const IndexDef* index;
};

// A top of an index tree that reads whole: what it lists, and the indexes whose shape every
// entry of it has.
struct IndexTop {
    quint32 page = 0;
    Listing listing;
    std::vector<bool> shaped;   // by the search's list of indexes
    // An index the file's schema still tells, of a table whose own root it no longer tells: its
    // name makes it that index, and no other's.
    const IndexDef* named = nullptr;
};

}

namespace {

// The items whose values rise in the longest run, in their order (by item).
std::set<size_t> risingRun(const std::vector<std::pair<size_t, qint64>>& values)
{
    std::vector<size_t> longest(values.size(), 1), before(values.size(), SIZE_MAX);
    size_t best = SIZE_MAX;
    for (size_t a = 0; a < values.size(); ++a) {
        for (size_t b = 0; b < a; ++b)
            if (values[b].second < values[a].second && longest[b] + 1 > longest[a]) {
                longest[a] = longest[b] + 1;
                before[a] = b;
            }
        if (best == SIZE_MAX || longest[a] > longest[best])
            best = a;
    }
    std::set<size_t> out;
    for (size_t a = best; a != SIZE_MAX; a = before[a])
        out.insert(values[a].first);
    return out;
}

// The order a file's tables and indexes were made in: a fresh file gives each its root on the
// page after the one made before it (its schema's own pages and an auto-vacuum file's map pages
// aside), in the order the program's script makes them, or a VACUUM makes them again (the tables,
// each with the index of its key, then the other indexes); and a root never moves. So where the
// entries of a run of objects made one after another are lost, the roots of the objects made just
// before and after bound theirs, and the pages between (or, after the last object the file still
// tells, the pages up to the first a tree claims) are the run's roots in order, where they are
// exactly as many and each is one the object can have (takes). An object the file tells whose
// root lies out of that order (made again later) holds no place. Where the indexes differ from
// the script's (a version made or retired some), the tables keep their order: the table pages
// between are the run's tables. Only tables are taken so: an index's root is proven by the rows
// it lists. A run whose pages do not so fit is left to the search, as is a file whose history
// put its roots elsewhere.
// The order proves a place only where nothing else can have been made there. The schema's entries
// take their keys in the order made too, so the keys of the run's lost entries follow those the
// file tells around them; each must lie on the schema's lost leaf. One that lies on a leaf that
// still reads, without it, was dropped there: by another tool, which may have made the table again
// (its new entry lost with the newest) and its own tables of that shape on the old pages. Such a
// run proves nothing, and such a table (dropped in both orders) is given back to droppedTables:
// no tree is proven its own by the search either.
// Nor do the keys tell of what was made after the newest entry the file tells in its place: an
// object dropped there leaves its key to the next one made, and both entries may be lost with the
// schema's last leaf. There the schema's cookie, which each statement that changes the schema
// counts once, and a compaction once, must be the changes the file shows: the script's statements,
// the objects of others it tells, and each object it shows dropped, made again. A change beyond
// them may have put another tool's table, of the same shape, on the pages of the tables made last,
// so a run newer than every entry told proves nothing then, and its tables are proven by their
// indexes alone (newerTables). A header that cannot be trusted tells no count: the order stands as it did.
void takeInOrderMade(PageFile& pf, Schema& schema, std::optional<quint32> cookie, const std::function<bool(quint32)>& schemaPage,
                     const std::function<bool(quint32)>& claimed, const std::function<bool(quint32)>& knownRoot,
                     const std::function<bool(quint32)>& freedPage,
                     const std::function<bool(quint32, const QString&, bool, const TableDef*, const IndexDef*)>& takes,
                     std::set<quint32>& taken, std::set<const TableDef*>& droppedTables, std::set<const TableDef*>& newerTables)
{
    if (schema.programOrder.empty())
        return;
    // An object in the order; one the repair does not rebuild (a partial index) holds its place
    // with the root the file's schema tells, and is given none.
    struct Made {
        QString name;
        bool table = true;
        TableDef* def = nullptr;
        IndexDef* index = nullptr;
        quint32* root = nullptr;
        qint64 key = 0;   // its entry's in sqlite_master, where the file tells it
    };
    std::map<QString, Made> byName;
    for (TableDef& t : schema.tables) {
        if (!t.rowid)
            continue;
        byName[detail::nameKey(t.name)] = {t.name, true, &t, nullptr, &t.root};
        for (IndexDef& ix : t.indexes)
            byName[detail::nameKey(ix.name)] = {ix.name, false, &t, &ix, &ix.root};
    }
    std::deque<quint32> placeHolders;
    std::vector<Made> script, vacuumed, later;
    for (const auto& [name, table] : schema.programOrder) {
        const QString key = detail::nameKey(name);
        auto it = byName.find(key);
        if (it == byName.end()) {
            const auto told = schema.fileRoots.find(key);
            placeHolders.push_back(told == schema.fileRoots.end() ? 0 : told->second);
            it = byName.emplace(key, Made{name, table, nullptr, nullptr, &placeHolders.back()}).first;
        }
        if (it->second.table != table)
            return;
        if (*it->second.root) {
            const auto k = schema.fileKeys.find(key);
            it->second.key = k == schema.fileKeys.end() ? 0 : k->second;
        }
        script.push_back(it->second);
        const bool ofKey = name.startsWith(QLatin1String("sqlite_autoindex_"), Qt::CaseInsensitive);
        (table || ofKey ? vacuumed : later).push_back(it->second);
    }
    vacuumed.insert(vacuumed.end(), later.begin(), later.end());
    auto place = [&](quint32 n) { return !schemaPage(n) && !pf.mapPage(n); };
    // A key the schema's tree leads to a leaf that is lost: one that does not read whole (each cell
    // an entry), holds none (emptied, or the root left empty over a file of tables), or holds keys
    // outside its place's bounds (a copy of another leaf).
    const detail::TableTree schemaTree = pf.tableTree(1);
    std::map<quint32, bool> leafLost;   // by page
    auto keyLost = [&](qint64 key) {
        const auto leaf = std::find_if(schemaTree.leaves.begin(), schemaTree.leaves.end(), [&](const detail::TreeLeaf& l) { return l.holds(key); });
        if (leaf == schemaTree.leaves.end() || !leaf->page)
            return true;
        const auto known = leafLost.find(leaf->page);
        if (known != leafLost.end())
            return known->second;
        const detail::BtreePage p = pf.btree(leaf->page);
        return leafLost[leaf->page] = p.type != detail::LeafTable || !p.accounted || p.cells <= 0
            || std::any_of(p.cell.begin(), p.cell.end(), [&](const PageCell& c) {
                   Row r;
                   QByteArray payload;
                   return !c.ok || !leaf->holds(c.rowid) || !pf.payload(c, &payload) || !detail::decodeRecord(payload, r.fields)
                       || !isSchemaRecord(r, pf.encoding());
               });
    };
    // The key each object's entry had in sqlite_master, by its place in the order: the engine
    // gives each entry the key after the last, and a compaction gives them again in its order, so
    // the keys follow those of the objects around it that the file tells, whose keys rise in this
    // order. None where those before and after it disagree: something else was made between.
    auto keysHad = [&](const std::vector<Made>& made) {
        std::vector<std::pair<size_t, qint64>> told;
        for (size_t k = 0; k < made.size(); ++k)
            if (*made[k].root && made[k].key)
                told.push_back({k, made[k].key});
        const std::set<size_t> keyed = risingRun(told);
        std::vector<std::optional<qint64>> after(made.size() + 1), out(made.size());
        for (size_t k = made.size(); k-- > 0;)
            after[k] = keyed.count(k) ? std::optional<qint64>(made[k].key - qint64(k)) : after[k + 1];
        std::optional<qint64> before;
        for (size_t k = 0; k < made.size(); ++k) {
            if (keyed.count(k))
                before = made[k].key - qint64(k);
            if (!before || !after[k] || *before == *after[k])
                out[k] = (before ? *before : after[k] ? *after[k] : 1) + qint64(k);
        }
        return out;
    };
    // An object's entry was dropped: the key it had lies on a leaf of the schema that reads, without
    // it, or another entry holds it. Its pages may then be anything another tool made since.
    auto dropped = [&](const std::optional<qint64>& key) { return key && (!keyLost(*key) || schema.toldKeys.count(*key)); };
    // A table whose entry was dropped in both orders the file can have been made in: it was
    // dropped, or made again, its new entry lost with whatever else was made then. A tree of its
    // shape can be another tool's, so none is proven its own.
    std::map<const TableDef*, int> droppedIn, newerIn;
    std::set<QString> programNames;
    qint64 statements = 0;
    for (const auto& [name, table] : schema.programOrder) {
        programNames.insert(detail::nameKey(name));
        statements += !name.startsWith(QLatin1String("sqlite_autoindex_"), Qt::CaseInsensitive);
    }
    for (const auto& [name, key] : schema.fileKeys)
        statements += !programNames.count(name) && !name.startsWith(QLatin1String("sqlite_autoindex_")) && name != QLatin1String("sqlite_sequence");
    for (const std::vector<Made>* made : {&script, &vacuumed}) {
        // The objects the file still tells whose roots rise in this order hold their places; one
        // made again later (an index a newer version makes at open) lies elsewhere and holds none.
        std::vector<std::pair<size_t, qint64>> roots;
        for (size_t i = 0; i < made->size(); ++i)
            if (*(*made)[i].root)
                roots.push_back({i, *(*made)[i].root});
        const std::set<size_t> inPlace = risingRun(roots);
        const std::vector<std::optional<qint64>> had = keysHad(*made);
        std::set<const TableDef*> droppedHere, newerHere;
        std::optional<qint64> newestTold;
        qint64 changes = statements + (made == &vacuumed);
        for (size_t k = 0; k < made->size(); ++k) {
            const Made& m = (*made)[k];
            if (m.def && !m.index && !*m.root && dropped(had[k]))
                droppedHere.insert(m.def);
            if (had[k] && m.key == *had[k])
                newestTold = std::max(newestTold.value_or(*had[k]), *had[k]);
            else if (dropped(had[k]))
                changes += 2;
        }
        // Made after the newest entry told in its place, where the changes the file shows are not all.
        const bool changesShown = !cookie || *cookie <= changes;
        auto newer = [&](const std::optional<qint64>& key) { return !changesShown && (!key || !newestTold || *key > *newestTold); };
        for (size_t k = 0; k < made->size(); ++k)
            if ((*made)[k].def && !(*made)[k].index && !*(*made)[k].root && newer(had[k]))
                newerHere.insert((*made)[k].def);
        std::vector<const Made*> order;
        for (size_t i = 0; i < made->size(); ++i)
            if (!*(*made)[i].root || inPlace.count(i))
                order.push_back(&(*made)[i]);
        for (size_t i = 0; i < order.size();) {
            if (*order[i]->root) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < order.size() && !*order[end]->root)
                ++end;
            const size_t run = end - i;
            // The run was made there, as far as the schema's keys tell: each key its entries had lies
            // where the schema lost a leaf, and no entry the file tells holds it.
            if (std::any_of(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(end), [&](const Made* m) {
                    const std::optional<qint64>& key = had[size_t(m - made->data())];
                    return !key || dropped(key) || newer(key);
                })) {
                i = end;
                continue;
            }
            // After the last object the file tells, the run's roots end where the first page a tree
            // claims lies: the pages made after the roots are their trees' own.
            const quint32 from = i == 0 ? 1 : *order[i - 1]->root;
            const quint32 to = end < order.size() ? *order[end]->root : 0;   // 0: none
            // Between two roots a freed page is no root of the run (an object dropped there): were
            // it one (a free-list entry turned to it), the run would be one page short.
            std::vector<quint32> pages;
            for (quint32 n = from + 1; n <= pf.pageCount() && pages.size() <= run && (to ? n < to : !(place(n) && claimed(n))); ++n)
                if (place(n) && !(to && freedPage(n)))
                    pages.push_back(n);
            std::vector<std::pair<const Made*, quint32>> roots;
            for (size_t k = 0; pages.size() == run && k < run; ++k) {
                if (!takes(pages[k], order[i + k]->name, order[i + k]->table, order[i + k]->def, order[i + k]->index))
                    break;
                roots.push_back({order[i + k], pages[k]});
            }
            if (roots.size() != run && to > from && to - from <= 4 * run + 16) {
                // The indexes may differ from the script's where a version made or retired some; the
                // tables do not: the pages of tables between are the run's tables in order.
                roots.clear();
                std::vector<const Made*> tables;
                for (size_t k = i; k < end; ++k)
                    if (order[k]->table)
                        tables.push_back(order[k]);
                std::vector<quint32> at;
                for (quint32 n = from + 1; n < to; ++n)
                    if (place(n) && !knownRoot(n) && !freedPage(n) && treePage(pf, n, true))
                        at.push_back(n);
                for (size_t k = 0; at.size() == tables.size() && k < at.size(); ++k) {
                    if (!takes(at[k], tables[k]->name, true, tables[k]->def, nullptr))
                        break;
                    roots.push_back({tables[k], at[k]});
                }
                if (roots.size() != tables.size())
                    roots.clear();
            }
            // An index's place proves less than its table's: the rows it lists must say it (below).
            for (const auto& [m, n] : roots)
                if (m->def && !m->index) {
                    *m->root = n;
                    taken.insert(n);
                }
            i = end;
        }
        for (const TableDef* t : droppedHere)
            ++droppedIn[t];
        for (const TableDef* t : newerHere)
            ++newerIn[t];
    }
    for (const auto& [t, passes] : droppedIn)
        if (passes == 2)
            droppedTables.insert(t);
    for (const auto& [t, passes] : newerIn)
        if (passes == 2)
            newerTables.insert(t);
}

}

// A table's root written over another table's (a misdirected write) leaves both tables at one
// tree. It is the tree of the table one of whose indexes, read whole, lists exactly its rows, where
// no index of the other does: the other's root is the copy, its tree lost from the root, and its
// leaves lie off every tree, where its own indexes prove its rows. Anything else is left as it was.
void settleCopiedRoots(PageFile& pf, Schema& schema)
{
    std::map<QByteArray, std::vector<TableDef*>> byBytes;
    // Interior roots only: a root leaf copied over another is one of the equal leaves the census
    // weighs.
    for (TableDef& t : schema.tables)
        if (t.rowid && t.root && !t.indexes.empty() && pf.btree(t.root).type == detail::InteriorTable)
            byBytes[pf.page(t.root)].push_back(&t);
    for (auto& [bytes, tables] : byBytes) {
        if (tables.size() < 2 || bytes.isEmpty())
            continue;
        // What each index of each table would list of the tree's rows, where each fits the table.
        std::vector<std::vector<std::optional<Listing>>> wouldList;
        for (const TableDef* t : tables)
            wouldList.emplace_back(t->indexes.size(), Listing{});
        const detail::TableTree tree = pf.tableTree(tables.front()->root);
        std::vector<quint64> values;
        qint64 rows = 0;
        for (const detail::TreeLeaf& leaf : tree.leaves) {
            const detail::BtreePage p = leaf.page ? pf.btree(leaf.page) : detail::BtreePage{};
            if (!leaf.page || p.type != detail::LeafTable || !p.accounted) {
                for (auto& lists : wouldList)
                    std::fill(lists.begin(), lists.end(), std::nullopt);
                break;
            }
            for (const PageCell& c : p.cell) {
                Row r;
                QByteArray payload;
                const bool read = c.ok && pf.payload(c, &payload) && detail::decodeRecord(payload, r.fields);
                r.rowid = c.rowid;
                ++rows;
                for (size_t k = 0; k < tables.size(); ++k)
                    for (size_t i = 0; i < tables[k]->indexes.size(); ++i) {
                        std::optional<Listing>& l = wouldList[k][i];
                        if (!l)
                            continue;
                        if (!read || !fits(r, *tables[k], true)) {
                            l.reset();
                            continue;
                        }
                        values.clear();
                        for (const int cid : tables[k]->indexes[i].columns)
                            values.push_back(hashOf(*indexedValue(r, *tables[k], cid)));
                        l->add(r.rowid, values);
                    }
            }
        }
        // Each table's indexes read whole: one lists the tree's rows exactly (it owns the tree), or
        // each lists other rows (it does not).
        std::vector<TableDef*> owners;
        size_t disowned = 0;
        for (size_t k = 0; k < tables.size(); ++k) {
            bool owns = false, other = false;
            for (size_t i = 0; i < tables[k]->indexes.size(); ++i) {
                const IndexDef& ix = tables[k]->indexes[i];
                const detail::IndexTree itree = ix.root ? pf.indexTree(ix.root) : detail::IndexTree{};
                Listing lists;
                if (!ix.root || !itree.whole
                    || !readEntries(pf, std::set<quint32>(itree.pages.begin(), itree.pages.end()), [](quint32, int) { return true; }, 0,
                                    [&](qint64 rowid, std::vector<Field>&& entry) {
                                        values.clear();
                                        for (const Field& v : entry)
                                            values.push_back(hashOf(v));
                                        lists.add(rowid, values);
                                        return true;
                                    }))
                    continue;
                if (wouldList[k][i] && lists == *wouldList[k][i])
                    owns = true;
                else
                    other = true;
            }
            if (owns)
                owners.push_back(tables[k]);
            else if (other)
                ++disowned;
        }
        if (rows > 0 && owners.size() == 1 && disowned + 1 == tables.size())
            for (TableDef* t : tables)
                if (t != owners.front()) {
                    t->copiedOver = t->root;
                    t->root = 0;
                }
    }
}

// Where the file no longer tells a table's root (its schema's pages lost), the tree is found
// again from the pages: a top of a tree (a b-tree page no other claims as a child, outside every
// tree the file tells and its free list) whose tree reads whole, each record of that table's
// shape, and reaches no page the free list or a page of a trunk's shape names (freed). A top may
// still be a freed page (a freed interior page leads to leaves that once were the table's; an
// old tree and its old index may list the same rows), and tables of one shape cannot be told
// apart by it, so a top is taken only where:
//  - an entry of the schema tells it: a leaf of the schema's own tree that the tree no longer
//    reaches (page 1 damaged above it) still names each root, where the file keeps no deleted
//    records or its free list is trusted, so that the leaf is no freed one, or where no two of
//    those entries disagree (a freed leaf of the schema shows as another version of them). The
//    top must be a top its entry alone names, its records of the table's shape, or the table's
//    empty leaf;
//    an index's root is taken the same way, and a tree of the file's own the program does not
//    know keeps its pages;
//  - an index of the table, found the same way, lists exactly the rows of that top's tree as an
//    index of this table and of no other the top could be, and of no other top; the index is
//    taken with it. An index whose own entry the schema still tells (the table's entry lost
//    beside it) lists them as that index alone, and rules out as its table's every top whose
//    rows it does not list;
//  - or the free list is trusted, so that no top is a freed page, and the top reads as this
//    table alone and is its one top that is an interior page, or its only top at all. A page of
//    the free list that could be the table's root counts as a top here: one entry turned to the
//    root hides a freed page, which then reads as the only top. An interior page could be a root
//    where no other page of its tree is freed; a leaf always could.
// A table whose entry the schema shows dropped (takeInOrderMade()) is found by none of these: a
// tree of its shape, even one its index lists, can be another tool's table whose entry is lost.
// One made after the newest entry told where the schema's cookie counts more changes than the file
// shows is found only by an index that lists its rows: no lone top of its shape is its own.
// Anything else stays unfound, and its rows counted lost. The rows of a tree found are then kept
// or lost by the one rule, as any tree's. Each top's rows and each index top's entries are weighed
// as they are read: what they list is held as a count and sums, never the rows themselves.
void findLostRoots(PageFile& pf, Schema& schema, bool headerTrusted, const std::set<quint32>& freedByShape)
{
    if (std::none_of(schema.tables.begin(), schema.tables.end(), [](const TableDef& t) {
            return (t.rowid && t.root == 0)
                || (t.root && std::any_of(t.indexes.begin(), t.indexes.end(), [](const IndexDef& ix) { return ix.root == 0; }));
        }))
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
    const std::set<quint32> onTrees = told;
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
    // Whether the file keeps deleted records where it frees them (as the census tells it): then a
    // page off every tree may be a freed one.
    bool keepsDeleted = false;
    for (quint32 n = 2; n <= pf.pageCount(); ++n) {
        const detail::BtreePage p = pf.btree(n);
        keepsDeleted = keepsDeleted || p.staleFreeBlock || (freed.count(n) && !onTrees.count(n) && p.cells > 0);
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
    // The indexes a top could be one of, each with the tables it could list.
    std::vector<IndexOf> allIndexes;
    for (const TableDef& t : schema.tables)
        if (t.rowid)
            for (const IndexDef& ix : t.indexes)
                allIndexes.push_back({&t, &ix});
    // A table that a top's every record fits, and what each of its indexes would list of them.
    struct Fit {
        const TableDef* table;
        std::vector<Listing> listings;   // by table->indexes
    };
    struct TableTop {
        quint32 page = 0;
        bool interior = false;
        bool whole = true;                 // every cell read, the keys rising
        bool broken = false;               // a part of it does not read, or reaches a freed page
        std::vector<Fit> fit;              // the tables whose shape every record has
    };
    // The entries of the schema's own leaves that its tree no longer reaches (page 1 damaged
    // above them): each name with the root its entry tells, 0 where two entries tell it apart.
    std::map<QString, std::pair<quint32, bool>> offered;   // name's key -> root, a table's
    std::map<quint32, int> offeredNames;                   // root -> how many names tell it
    auto offer = [&](const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            if (!e.root)
                continue;
            const QString key = detail::nameKey(e.name);
            const auto it = offered.find(key);
            if (it == offered.end()) {
                offered[key] = {e.root, e.type == QLatin1String("table")};
                ++offeredNames[e.root];
            } else if (it->second.first != e.root) {
                it->second.first = 0;
            }
        }
    };
    // The tree below a table page as a top, read leaf by leaf and weighed as it goes: none when
    // it holds no record of a table. A tree with a part that does not read, leaves at two depths
    // or a freed page in it is no tree we can take; it may still be a table's own damaged one, so
    // no other top is its table's only one.
    auto readTop = [&](quint32 n, quint8 type, std::vector<Entry>* schemaEntries = nullptr) -> std::optional<TableTop> {
        TableTop top;
        top.page = n;
        top.interior = type == detail::InteriorTable;
        const detail::TableTree tree = pf.tableTree(n);
        top.broken = reachesFreed(tree.pages, n);
        for (const TableDef& t : schema.tables)
            if (t.rowid)
                top.fit.push_back({&t, std::vector<Listing>(t.indexes.size())});
        std::optional<int> depth;
        std::optional<qint64> lastKey;
        bool anyRow = false;
        std::vector<quint64> values;
        // A tree of schema records, each leaf accounted for: a part of the schema's own tree.
        bool schemaTree = schemaEntries != nullptr;
        for (const detail::TreeLeaf& leaf : tree.leaves) {
            if (!leaf.page || (depth && *depth != leaf.depth)) {
                top.broken = true;
                continue;
            }
            depth = leaf.depth;
            const detail::BtreePage p = pf.btree(leaf.page);
            schemaTree = schemaTree && p.accounted;
            for (const PageCell& c : p.cell) {
                Row r;
                QByteArray payload;
                if (!c.ok || !pf.payload(c, &payload) || !detail::decodeRecord(payload, r.fields)) {
                    top.whole = false;
                    continue;
                }
                r.rowid = c.rowid;
                anyRow = true;
                schemaTree = schemaTree && isSchemaRecord(r, pf.encoding());
                if (schemaTree)
                    schemaEntries->push_back({fieldText(r.fields[0], pf.encoding()), fieldText(r.fields[1], pf.encoding()), {},
                                              r.fields[3].i > 0 && r.fields[3].i <= qint64(pf.pageCount()) ? quint32(r.fields[3].i) : 0});
                // Keys that do not rise: a row listed twice, or out of its place.
                top.whole = top.whole && (!lastKey || r.rowid > *lastKey);
                lastKey = r.rowid;
                std::erase_if(top.fit, [&](const Fit& f) { return !fits(r, *f.table, true); });
                for (Fit& f : top.fit)
                    for (size_t i = 0; i < f.table->indexes.size(); ++i) {
                        values.clear();
                        for (const int cid : f.table->indexes[i].columns)
                            values.push_back(hashOf(*indexedValue(r, *f.table, cid)));
                        f.listings[i].add(r.rowid, values);
                    }
            }
        }
        top.whole = top.whole && !top.broken;
        if (schemaEntries && !(schemaTree && top.whole))
            schemaEntries->clear();
        if ((!anyRow && !top.broken) || top.fit.empty())
            return std::nullopt;
        return top;
    };
    // The entries of an index tree below n, weighed as they are read; none when a part of it
    // does not read or reaches a freed page.
    auto readIndexTop = [&](quint32 n) -> std::optional<IndexTop> {
        const detail::IndexTree tree = pf.indexTree(n);
        if (!tree.whole || reachesFreed(tree.pages, n))
            return std::nullopt;
        IndexTop top;
        top.page = n;
        top.shaped.assign(allIndexes.size(), true);
        std::vector<quint64> values;
        const bool read = readEntries(pf, std::set<quint32>(tree.pages.begin(), tree.pages.end()), [](quint32, int) { return true; }, 0,
                                      [&](qint64 rowid, std::vector<Field>&& entry) {
                                          values.clear();
                                          for (const Field& v : entry)
                                              values.push_back(hashOf(v));
                                          top.listing.add(rowid, values);
                                          for (size_t i = 0; i < allIndexes.size(); ++i)
                                              top.shaped[i] = top.shaped[i]
                                                  && fitsIndex(entry, *allIndexes[i].table, *allIndexes[i].index);
                                          return true;
                                      });
        return read ? std::optional<IndexTop>(std::move(top)) : std::nullopt;
    };
    std::vector<TableTop> tableTops;
    std::set<quint32> schemaLeaves;     // tops whose records are the schema's own
    std::vector<TableTop> listedTops;   // pages of the free list that could be a table's root
    std::vector<IndexTop> indexTops;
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
            if (std::optional<IndexTop> top = readIndexTop(n))
                indexTops.push_back(std::move(*top));
            continue;
        }
        std::vector<Entry> entries;
        if (std::optional<TableTop> top = readTop(n, type, &entries))
            tableTops.push_back(std::move(*top));
        if (!entries.empty())
            schemaLeaves.insert(n);
        offer(entries);
    }
    // A table whose own entry is lost while its indexes' are not (the schema's page damaged between
    // them): each of those indexes, read whole, weighs the tops as an index the search found would,
    // as that index alone.
    for (const TableDef& t : schema.tables)
        if (t.rowid && !t.root)
            for (const IndexDef& ix : t.indexes)
                if (ix.root)
                    if (std::optional<IndexTop> top = readIndexTop(ix.root)) {
                        top->named = &ix;
                        indexTops.push_back(std::move(*top));
                    }
    // A top whose rows such an index does not list exactly is none of its table's: a complete
    // index lists every row of its table, and a top is the root of a whole tree.
    std::map<const IndexDef*, const IndexTop*> toldTops;
    for (const IndexTop& x : indexTops)
        if (x.named)
            toldTops[x.named] = &x;
    auto dropUnlisted = [&](TableTop& top) {
        if (!top.whole)
            return;
        std::erase_if(top.fit, [&](const Fit& f) {
            for (size_t i = 0; i < f.table->indexes.size(); ++i) {
                const auto it = toldTops.find(&f.table->indexes[i]);
                if (it != toldTops.end() && !(it->second->listing == f.listings[i]))
                    return true;
            }
            return false;
        });
    };
    for (TableTop& top : tableTops)
        dropUnlisted(top);
    for (TableTop& top : listedTops)
        dropUnlisted(top);
    // The index tops by what they list: a top's rows are looked up, never compared with each.
    std::multimap<std::pair<qint64, quint64>, const IndexTop*> byListing;
    for (const IndexTop& top : indexTops)
        byListing.emplace(std::pair(top.listing.count, top.listing.a), &top);
    auto slot = [&](const IndexDef& ix) {
        for (size_t i = 0; i < allIndexes.size(); ++i)
            if (allIndexes[i].index == &ix)
                return i;
        return allIndexes.size();
    };
    auto fitOf = [](const TableTop& top, const TableDef& t) -> const Fit* {
        const auto it = std::find_if(top.fit.begin(), top.fit.end(), [&](const Fit& f) { return f.table == &t; });
        return it == top.fit.end() ? nullptr : &*it;
    };
    auto fitsTop = [&](const TableTop& top, const TableDef& t) { return fitOf(top, t) != nullptr; };
    // The index top lists exactly the top's rows, each with its own values, as index i of t.
    auto listsExactly = [&](const IndexTop& ixTop, const TableTop& top, const TableDef& t, size_t i) {
        const Fit* f = fitOf(top, t);
        const size_t at = slot(t.indexes[i]);
        return top.whole && f && at < allIndexes.size() && (!ixTop.named || ixTop.named == &t.indexes[i]) && ixTop.shaped[at]
            && ixTop.listing == f->listings[i];
    };
    // The index tops that list exactly the rows of the top as one of the table's indexes.
    auto listing = [&](const TableTop& top, const TableDef& t, size_t i) {
        std::vector<const IndexTop*> out;
        const Fit* f = fitOf(top, t);
        if (!top.whole || !f)
            return out;
        const auto [from, to] = byListing.equal_range(std::pair(f->listings[i].count, f->listings[i].a));
        for (auto it = from; it != to; ++it)
            if (listsExactly(*it->second, top, t, i))
                out.push_back(it->second);
        return out;
    };
    // An index top that lists the top's rows exactly as an index of this table, and as no index
    // of another table the top could be: one of a shape both tables have tells neither.
    // A table whose root is told, whose tree there reads whole as its own and is listed exactly by
    // each of its indexes read whole (one at least), in a file where no freed tree can lie off every
    // tree unknown: a top off every tree is none of its.
    std::map<const TableDef*, bool> settledAt;
    auto settled = [&](const TableDef& u) {
        if (!u.root || (keepsDeleted && !freeListTrusted))
            return false;
        const auto known = settledAt.find(&u);
        if (known != settledAt.end())
            return known->second;
        bool ok = false;
        const quint8 type = pf.btree(u.root).type;
        if (type == detail::LeafTable || type == detail::InteriorTable)
            if (const std::optional<TableTop> top = readTop(u.root, type); top && top->whole && !top->broken)
                if (const Fit* f = fitOf(*top, u))
                    for (size_t i = 0; i < u.indexes.size(); ++i) {
                        const std::optional<IndexTop> ix = u.indexes[i].root ? readIndexTop(u.indexes[i].root) : std::nullopt;
                        if (!ix)
                            continue;
                        ok = ix->listing == f->listings[i];
                        if (!ok)
                            break;
                    }
        return settledAt[&u] = ok;
    };
    auto provenFor = [&](const TableTop& top, const TableDef& t) {
        if (!top.whole || !fitsTop(top, t))
            return false;
        for (size_t i = 0; i < t.indexes.size(); ++i)
            for (const IndexTop* ixTop : listing(top, t, i)) {
                const bool another = std::any_of(top.fit.begin(), top.fit.end(), [&](const Fit& u) {
                    if (u.table == &t || settled(*u.table))
                        return false;
                    for (size_t k = 0; k < u.table->indexes.size(); ++k)
                        if (listsExactly(*ixTop, top, *u.table, k))
                            return true;
                    return false;
                });
                if (!another)
                    return true;
            }
        return false;
    };
    // Where the file keeps no deleted records, or its free list holds every freed page, a leaf
    // of the schema off its tree is no freed one: its entries are the file's own word for the
    // roots. Elsewhere a freed leaf of the schema would show as another version of its entries:
    // a name told with two roots, or a root with two names; where none is, the entries are the
    // file's word too. One is taken where it alone tells that root, the page is the top of a tree
    // no other reaches, and the tree's every record has the table's shape, or it is the table's
    // empty leaf.
    const bool entriesAgree = std::none_of(offered.begin(), offered.end(), [](const auto& o) { return o.second.first == 0; })
        && std::none_of(offeredNames.begin(), offeredNames.end(), [](const auto& o) { return o.second > 1; });
    const bool entriesTrusted = !keepsDeleted || freeListTrusted || entriesAgree;
    auto offeredRoot = [&](const QString& name, bool table) -> quint32 {
        const auto it = offered.find(detail::nameKey(name));
        if (!entriesTrusted || it == offered.end() || it->second.second != table)
            return 0;
        const quint32 r = it->second.first;
        return r >= 2 && offeredNames[r] == 1 && !told.count(r) && !freed.count(r) && !children.count(r) ? r : 0;
    };
    auto emptyLeaf = [&](quint32 n, quint8 type) {
        const detail::BtreePage p = pf.btree(n);
        return p.type == type && p.cells == 0 && p.accounted;
    };
    std::set<quint32> taken;
    for (TableDef& t : schema.tables) {
        const quint32 r = t.rowid && !t.root ? offeredRoot(t.name, true) : 0;
        if (!r)
            continue;
        const auto top = std::find_if(tableTops.begin(), tableTops.end(), [&](const TableTop& x) { return x.page == r; });
        if (top != tableTops.end() ? fitsTop(*top, t) : emptyLeaf(r, detail::LeafTable)) {
            t.root = r;
            taken.insert(r);
        }
    }
    const std::vector<quint32> schemaTree = pf.tableTree(1).pages;
    auto schemaPage = [&](quint32 n) {
        return schemaLeaves.count(n) || std::find(schemaTree.begin(), schemaTree.end(), n) != schemaTree.end();
    };
    auto claimed = [&](quint32 n) { return children.count(n) || onTrees.count(n); };
    // A leaf of the schema off its tree that names the object, or names the page, must name both.
    auto offeredAgrees = [&](quint32 n, const QString& name) {
        const auto it = offered.find(detail::nameKey(name));
        if (it != offered.end() && it->second.first != n)
            return false;
        const auto named = offeredNames.find(n);
        return named == offeredNames.end() || (it != offered.end() && named->second == 1);
    };
    std::set<quint32> knownRoots;
    for (const TableDef& t : schema.tables) {
        knownRoots.insert(t.root);
        for (const IndexDef& ix : t.indexes)
            knownRoots.insert(ix.root);
    }
    for (const auto& [root, table] : schema.otherTrees)
        knownRoots.insert(root);
    for (const auto& [name, root] : schema.fileRoots)
        knownRoots.insert(root);
    auto knownRoot = [&](quint32 n) { return knownRoots.count(n) > 0; };
    const std::set<quint32> takenBefore = taken;
    auto freedPage = [&](quint32 n) { return freed.count(n) > 0; };
    std::set<const TableDef*> dropped, newer;
    std::optional<quint32> cookie;
    if (headerTrusted)
        if (const QByteArray first = pf.page(1); first.size() >= 44)
            cookie = quint32(quint8(first[40])) << 24 | quint32(quint8(first[41])) << 16 | quint32(quint8(first[42])) << 8 | quint8(first[43]);
    takeInOrderMade(pf, schema, cookie, schemaPage, claimed, knownRoot, freedPage, [&](quint32 n, const QString& name, bool table, const TableDef* t, const IndexDef* ix) {
        if (onTrees.count(n) || freed.count(n) || children.count(n) || taken.count(n) || !offeredAgrees(n, name))
            return false;
        if (!t)
            return treePage(pf, n, table);
        if (ix) {
            const auto top = std::find_if(indexTops.begin(), indexTops.end(), [&](const IndexTop& x) { return x.page == n; });
            const size_t at = slot(*ix);
            return top != indexTops.end() ? !top->named && at < allIndexes.size() && top->shaped[at] : emptyLeaf(n, detail::LeafIndex);
        }
        const auto top = std::find_if(tableTops.begin(), tableTops.end(), [&](const TableTop& x) { return x.page == n; });
        return top != tableTops.end() ? fitsTop(*top, *t) : emptyLeaf(n, detail::LeafTable);
    }, taken, dropped, newer);
    for (TableDef& t : schema.tables)
        t.placeUnproven = dropped.count(&t) || newer.count(&t);
    // A table found by its place takes the index tops that list exactly its rows as its own.
    for (TableDef& t : schema.tables) {
        if (!t.rowid || !t.root || takenBefore.count(t.root) || !taken.count(t.root))
            continue;
        const auto top = std::find_if(tableTops.begin(), tableTops.end(), [&](const TableTop& x) { return x.page == t.root; });
        if (top == tableTops.end())
            continue;
        for (size_t i = 0; i < t.indexes.size(); ++i) {
            const std::vector<const IndexTop*> at = t.indexes[i].root ? std::vector<const IndexTop*>() : listing(*top, t, i);
            if (at.size() == 1 && !taken.count(at.front()->page)) {
                t.indexes[i].root = at.front()->page;
                taken.insert(at.front()->page);
            }
        }
    }
    for (TableDef& t : schema.tables) {
        if (!t.rowid || t.root || dropped.count(&t))
            continue;
        std::vector<const TableTop*> proven, mine, interior;
        size_t listedInterior = 0, listed = 0;
        for (const TableTop& top : listedTops)
            if (fitsTop(top, t)) {
                ++listed;
                listedInterior += top.interior;
            }
        for (const TableTop& top : tableTops) {
            if (!fitsTop(top, t) || taken.count(top.page))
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
                                             [&](const TableDef& u) { return &u != &t && !settled(u) && provenFor(*proven.front(), u); });
            if (!another)
                root = proven.front();
        } else if (proven.empty() && freeListTrusted && !newer.count(&t)) {
            const TableTop* only = interior.size() + listedInterior > 0 ? (interior.size() == 1 && listedInterior == 0 ? interior.front() : nullptr)
                                                                        : (mine.size() == 1 && listed == 0 ? mine.front() : nullptr);
            if (only && only->fit.size() == 1 && !only->broken)
                root = only;
        }
        if (!root)
            continue;
        t.root = root->page;
        taken.insert(root->page);
        for (size_t i = 0; i < t.indexes.size(); ++i) {
            const std::vector<const IndexTop*> at = t.indexes[i].root ? std::vector<const IndexTop*>() : listing(*root, t, i);
            if (at.size() == 1) {
                t.indexes[i].root = at.front()->page;
                taken.insert(at.front()->page);
            }
        }
    }
    // The indexes whose entries tell their roots: an index top that reads whole, each entry of
    // the index's shape, or the index's empty leaf.
    for (TableDef& t : schema.tables)
        for (IndexDef& ix : t.indexes) {
            const quint32 r = t.rowid && t.root && !ix.root ? offeredRoot(ix.name, false) : 0;
            if (!r || taken.count(r))
                continue;
            const auto top = std::find_if(indexTops.begin(), indexTops.end(), [&](const IndexTop& x) { return x.page == r; });
            const size_t at = slot(ix);
            if (top != indexTops.end() ? at < allIndexes.size() && top->shaped[at] : emptyLeaf(r, detail::LeafIndex)) {
                ix.root = r;
                taken.insert(r);
            }
        }
    // Trees of the file's own that the program's schema does not hold: their pages are theirs.
    if (entriesTrusted)
        for (const auto& [key, root] : offered)
            if (root.first && !taken.count(root.first) && offeredRoot(key, root.second) && treePage(pf, root.first, root.second)
                && std::none_of(schema.tables.begin(), schema.tables.end(), [&](const TableDef& t) {
                       return detail::nameKey(t.name) == key
                           || std::any_of(t.indexes.begin(), t.indexes.end(), [&](const IndexDef& ix) { return detail::nameKey(ix.name) == key; });
                   }))
                schema.otherTrees.push_back({root.first, root.second});
}

}
