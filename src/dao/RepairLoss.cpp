// The loss count: what each table lost, never fewer rows than it lost, and never more than the
// pages that were lost or do not read can hold; told exact only where the table's indexes count
// every row lost.
#include "dao/RepairParts.h"

#include <algorithm>
#include <map>

namespace dao::repair {

qint64 leafCapacity(const PageFile& pf, const TableSalvage& t)
{
    const qint64 cell = 2 + std::max<qint64>(4, 3 + qint64(std::max<size_t>(t.narrowest, 1)));
    return std::max<qint64>((pf.usable() - 8) / cell, 1);
}

// The rows lost from a table, never fewer than were: by its indexes read whole, else by the
// leaves' counts and what the stretches the tree does not lead to can hold.
LostRows lossOf(const TableSalvage& t, const std::vector<qint64>& inserted, qint64 ignored)
{
    LostRows lost{t.def.name, 0};
    const Wide leafLost = Wide(t.offTreeLost) + ignored;
    // The rows the indexes read whole list: every one of them (everyIndex), or only some, where an
    // entry of the others may be a damaged one that lists no row.
    std::set<qint64> indexed;
    std::map<qint64, int> listings;
    int indexes = 0;
    for (const IndexDef& ix : t.def.indexes) {
        if (!ix.complete)
            continue;
        ++indexes;
        indexed.insert(ix.entries.ids.begin(), ix.entries.ids.end());
        for (const qint64 id : ix.entries.ids)
            ++listings[id];
    }
    const bool anyIndex = indexes > 0;
    Wide total = 0;
    if (anyIndex) {
        // The rows the indexes list and the copy lacks; and, as an index page copied from another
        // index lists other rows, those the tree reached that no index lists, and every stretch
        // of keys the tree does not lead to in which no index lists a key.
        Wide missing = 0, unsure = 0;
        for (const qint64 id : indexed)
            if (!std::binary_search(inserted.begin(), inserted.end(), id))
                ++(listings[id] == indexes ? missing : unsure);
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
        total = std::max(leafLost, missing + unsure + bound);
        // Exact only where the indexes count every row lost: no stretch they cannot speak for, no
        // row that only some of them list, and no leaf off every tree that holds more of its
        // records than they miss.
        lost.atMost = total != missing;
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
        // Rows of leaves off every tree not kept may be deleted ones: they bound the loss only.
        lost.atMost = bound > 0 || t.offTreeLost > 0;
    }
    // A row kept that may not be as it was is told with the loss, as at most.
    if (t.keptUnsure > 0) {
        total += Wide(t.keptUnsure);
        lost.atMost = true;
    }
    if (total >= kWideMax) {
        lost.rows = -1;
        lost.atMost = false;
        return lost;
    }
    lost.rows = qint64(total);
    return lost;
}

// The pages the repair could not account for: every page of the file as its header or its trees
// count it, less the pages that hold no row lost (the leaves kept whole, the interior pages and
// index pages that read whole, the overflow pages of the rows those hold, the free list's pages as
// far as it reads), for each table those that can have held its rows, each page as many rows of
// the table as it can hold. A page no tree names holds what it reads as where it reads whole (its
// cell count filling it, every cell read): an interior or index page no row, a table leaf the
// records of the table's shape it holds. None where the file's own length cannot be told.
std::optional<std::vector<qint64>> rowsUnaccounted(PageFile& pf, const FileCensus& fc, const std::vector<TableSalvage>& tables,
                                                   const Schema& schema)
{
    const Census& census = fc.census;
    std::vector<bool> accounted(size_t(pf.pageCount()) + 1, false);
    // Equal pages of indexes hold no row either way.
    auto alone = [&](quint32 n) {
        return n >= 2 && n <= pf.pageCount() && !census.contested(n)
            && (fc.copies.readable(n) || fc.copies.standIns.count(n) || fc.copies.ofIndexes.count(n));
    };
    auto take = [&](quint32 n) {
        if (alone(n))
            accounted[n] = true;
    };
    for (const TableSalvage& t : tables) {
        for (const quint32 n : t.wholeLeaves)
            take(n);
        for (const auto& [n, keys] : t.found)
            if (std::none_of(keys.begin(), keys.end(), [&](qint64 k) { return t.doubtful.count(k); }))
                take(n);
        for (const quint32 n : t.tree.pages) {
            const detail::BtreePage p = alone(n) ? pf.btree(n) : detail::BtreePage{};
            if (p.type == detail::InteriorTable && p.accounted
                && std::all_of(p.cell.begin(), p.cell.end(), [](const PageCell& c) { return c.ok; }))
                take(n);
        }
    }
    std::vector<quint32> others;
    for (const auto& [root, tree] : fc.indexTrees)
        others.insert(others.end(), tree.pages.begin(), tree.pages.end());
    for (const quint32 n : pf.tableTree(1).pages)
        others.push_back(n);
    for (const auto& [root, table] : schema.otherTrees) {
        const std::vector<quint32> pages = table ? pf.tableTree(root).pages : pf.indexTree(root).pages;
        others.insert(others.end(), pages.begin(), pages.end());
    }
    for (const quint32 n : others)
        if (alone(n) && pf.btree(n).accounted)
            take(n);
    const detail::FreeList freeList = pf.freeList();
    // A page the list names that still reads as a leaf of records may be a leaf an entry was
    // turned to: it counts as what it holds.
    for (const quint32 n : freeList.pages)
        if (census.owner(n) == kFreeList && !(pf.btree(n).type == detail::LeafTable && pf.btree(n).cells > 0))
            take(n);
    if (pf.lockBytePage() <= pf.pageCount())
        accounted[pf.lockBytePage()] = true;
    // An overflow page is the row's it is claimed by: accounted where that row's page is.
    for (quint32 n = 2; n <= pf.pageCount(); ++n) {
        const qint64 o = census.owner(n);
        const quint64 of = o >= 0 ? quint64(o) >> 16 : 0;
        if (!accounted[n] && of && of <= pf.pageCount() && alone(n) && accounted[size_t(of)])
            accounted[n] = true;
    }
    const quint32 pages = pf.pagesTold();
    if (pages == 0)
        return std::nullopt;
    // Each page no one accounted for counts for every table, unless one tree names it: then for
    // that tree's table alone, or for none (an index's tree, the schema's).
    std::vector<qint64> capacity;
    for (const TableSalvage& t : tables)
        capacity.push_back(leafCapacity(pf, t));
    std::vector<qint64> out(tables.size(), 0);
    auto count = [&](int rows, qint64 n) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += rows == kAnyTable || (rows >= 0 && size_t(rows) == i) ? n * capacity[i] : 0;
    };
    for (quint32 n = 2; n <= pf.pageCount(); ++n) {
        if (accounted[n])
            continue;
        const auto tree = census.contested(n) ? fc.treeRows.end() : fc.treeRows.find(census.owner(n));
        if (tree != fc.treeRows.end()) {
            count(tree->second, 1);
            continue;
        }
        const detail::BtreePage p = pf.btree(n);
        const bool whole = p.type && p.accounted && p.cells == int(p.cell.size())
            && std::all_of(p.cell.begin(), p.cell.end(), [](const PageCell& c) { return c.ok; });
        if (whole && p.type != detail::LeafTable) {
            if (p.type == detail::InteriorTable || recordsOf(pf, p).size() == p.cell.size())
                continue;
        } else if (whole) {
            const std::vector<Row> rows = recordsOf(pf, p);
            if (rows.size() == p.cell.size()) {
                for (size_t i = 0; i < tables.size(); ++i)
                    out[i] += std::count_if(rows.begin(), rows.end(), [&](const Row& r) { return fits(r, tables[i].def, false); });
                continue;
            }
        }
        count(kAnyTable, 1);
    }
    // The pages cut off: those a tree names count as it gives, those the free list names for no
    // table, the others for every table.
    std::map<quint32, int> past = fc.pastEnd;
    for (const quint32 n : freeList.past)
        if (const auto [it, fresh] = past.emplace(n, -1); !fresh)
            it->second = kAnyTable;
    qint64 unnamed = qint64(pages) - qint64(pf.pageCount());
    for (const auto& [n, rows] : past)
        if (n > pf.pageCount() && n <= pages) {
            --unnamed;
            count(rows, 1);
        }
    count(kAnyTable, std::max<qint64>(unnamed, 0));
    return out;
}

}
