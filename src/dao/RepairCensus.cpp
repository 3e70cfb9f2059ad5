// The census says which page is claimed by what: each table's and index's tree, the schema's,
// the free list and the pages a trunk names, the overflow chains of their cells, and the table
// leaves no tree leads to any more. A page claimed twice proves nothing to either claimant, and
// a page that holds the same bytes as a b-tree page or a trunk elsewhere proves nothing at all.
// It tells, too, whether the file keeps deleted records where it frees them, and whether its
// free list can be trusted.
#include "dao/RepairParts.h"

#include <algorithm>
#include <string_view>

namespace dao::repair {

void Census::claim(quint32 page, qint64 who)
{
    if (page < 1 || page >= owner_.size())
        return;
    qint64& o = owner_[page];
    if (o == kNoOwner) {
        o = who;
        return;
    }
    // A tree that names a page twice reads it once (PageFile::tableTree): one of its pointers is wrong.
    if (o == who && who < kFreeList)
        return;
    contested_[page] = true;
    if (o >= 0)
        bad_.insert(o);
    if (who >= 0)
        bad_.insert(who);
}

// A chain that meets a claimed page stops there, so no page is followed twice. A weak claim (a
// cell of a leaf off every tree, which may be a free page whose old chain lies in pages in use
// again) takes only pages no one claims: a chain that meets another claim fails alone.
void Census::chain(PageFile& pf, const PageCell& c, qint64 id, bool weak)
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

// Pages holding the same bytes as another where one of them is a b-tree page or a free-list
// trunk: a page copied over another proves neither, whatever tree, list or chain reaches it
// (overflow pages of equal texts can be equal, and prove nothing alone). Index pages of two
// indexes of one shape over the same keys are equal too: among themselves they stay indexes,
// and the loss is then counted so that a page copied from another index never hides a row.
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
            out.groups.push_back(same);
            if (p.type == detail::LeafIndex || p.type == detail::InteriorIndex)
                out.ofIndexes.insert(same.begin(), same.end());
        }
    }
    return out;
}

FileCensus takeCensus(PageFile& pf, const Schema& schema, bool headerTrusted, const std::set<quint32>& freedByShape)
{
    FileCensus fc(pf.pageCount());
    Census& census = fc.census;
    fc.copies = copiedPages(pf);
    census.spoil(fc.copies.pages);
    int treeId = 0;
    // The pages a tree names past the file's end are its own, as those it reaches are.
    auto pastEnd = [&](const std::vector<quint32>& pages, int rows) {
        for (const quint32 n : pages) {
            const auto [it, fresh] = fc.pastEnd.emplace(n, rows);
            if (!fresh && it->second != rows)
                it->second = kAnyTable;
        }
    };
    {
        const detail::TableTree tree = pf.tableTree(1);
        for (const quint32 n : tree.pages)
            census.claim(n, Census::tree(treeId));
        fc.treeRows[Census::tree(treeId)] = -1;
        pastEnd(tree.beyond, -1);
    }
    std::map<quint32, detail::IndexTree>& indexTrees = fc.indexTrees;
    // A leaf a table's tree names where another tree names it too, none of whose keys the bounds
    // hold or none of whose records has the table's shape, or each of whose records is a whole one
    // of the other's table inside its bounds and not of this one's: the other tree's page, a
    // pointer turned to it. This tree's claim proves nothing against the other's, and it reads
    // there no row.
    // The table trees are walked first, so that each page knows how many of them name it.
    for (const TableDef& d : schema.tables)
        fc.tableTrees.push_back(d.root && d.rowid ? pf.tableTree(d.root) : detail::TableTree{});
    fc.othersLeaves.resize(schema.tables.size());
    std::vector<int> named(size_t(pf.pageCount()) + 1, 0);
    for (const detail::TableTree& tree : fc.tableTrees) {
        std::set<quint32> once;
        for (const quint32 n : tree.pages)
            if (n < named.size() && once.insert(n).second)
                ++named[n];
    }
    // The places each such leaf is named at, by table.
    std::map<quint32, std::vector<std::pair<size_t, const detail::TreeLeaf*>>> namedAt;
    for (size_t i = 0; i < fc.tableTrees.size(); ++i)
        for (const detail::TreeLeaf& leaf : fc.tableTrees[i].leaves)
            if (leaf.page && leaf.page < named.size() && named[leaf.page] >= 2)
                namedAt[leaf.page].push_back({i, &leaf});
    // Each of its records a whole one of the table inside the bounds that place gives.
    auto wholeThere = [&](const std::vector<Row>& rows, size_t i, const detail::TreeLeaf& leaf) {
        return !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const Row& r) {
            return fits(r, schema.tables[i], true) && leaf.holds(r.rowid);
        });
    };
    // It is the other tree's where none of its records is the table's there, or where every one is
    // a whole record of another tree's table inside the bounds that tree gives, and not of this one.
    auto notItsOwn = [&](size_t i, const detail::TreeLeaf& leaf) {
        const auto at = leaf.page ? namedAt.find(leaf.page) : namedAt.end();
        if (at == namedAt.end())
            return false;
        const detail::BtreePage p = pf.btree(leaf.page);
        if (p.type != detail::LeafTable)
            return false;
        const std::vector<Row> rows = recordsOf(pf, p);
        if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return fits(r, schema.tables[i], false) && leaf.holds(r.rowid); }))
            return true;
        return !wholeThere(rows, i, leaf) && std::any_of(at->second.begin(), at->second.end(), [&](const auto& other) {
                   return other.first != i && wholeThere(rows, other.first, *other.second);
               });
    };
    for (size_t i = 0; i < schema.tables.size(); ++i) {
        const TableDef& d = schema.tables[i];
        const detail::TableTree& tree = fc.tableTrees[i];
        ++treeId;
        fc.treeRows[Census::tree(treeId)] = d.rowid ? int(i) : -1;
        pastEnd(tree.beyond, int(i));
        if (d.root && d.rowid) {
            std::set<quint32> notOwn;
            for (const detail::TreeLeaf& leaf : tree.leaves)
                if (notItsOwn(i, leaf))
                    notOwn.insert(leaf.page);
            for (const quint32 n : tree.pages)
                if (!notOwn.count(n))
                    census.claim(n, Census::tree(treeId));
            fc.othersLeaves[i] = std::move(notOwn);
        } else if (d.root) {
            detail::IndexTree tree = pf.indexTree(d.root);   // a table without rowids is a tree of records
            for (const quint32 n : tree.pages)
                census.claim(n, Census::tree(treeId));
            pastEnd(tree.beyond, -1);
        }
        for (const IndexDef& ix : d.indexes) {
            if (ix.root == 0)
                continue;
            auto it = indexTrees.find(ix.root);
            if (it == indexTrees.end())
                it = indexTrees.emplace(ix.root, pf.indexTree(ix.root)).first;
            // Two indexes told at one root claim its pages twice: neither is read.
            ++treeId;
            fc.treeRows[Census::tree(treeId)] = -1;
            pastEnd(it->second.beyond, -1);
            for (const quint32 n : it->second.pages)
                census.claim(n, Census::tree(treeId));
        }
    }
    std::vector<quint32>& otherPages = fc.otherPages;
    for (const auto& [root, table] : schema.otherTrees) {
        std::vector<quint32> pages, beyond;
        if (table) {
            detail::TableTree tree = pf.tableTree(root);
            pages = std::move(tree.pages);
            beyond = std::move(tree.beyond);
        } else {
            detail::IndexTree tree = pf.indexTree(root);
            pages = std::move(tree.pages);
            beyond = std::move(tree.beyond);
        }
        ++treeId;
        fc.treeRows[Census::tree(treeId)] = -1;
        pastEnd(beyond, -1);
        for (const quint32 n : pages)
            census.claim(n, Census::tree(treeId));
        otherPages.insert(otherPages.end(), pages.begin(), pages.end());
    }
    // A free list that reads only in part still tells pages that are free, and so does a page of a
    // trunk's shape that the list no longer reaches.
    const detail::FreeList freeList = pf.freeList();
    std::set<quint32>& freed = fc.freed;
    freed = freedByShape;
    freed.insert(freeList.pages.begin(), freeList.pages.end());
    // Whether the file keeps deleted records: a free block of a page holds its old bytes, or a
    // page the free list or a trunk names, and no tree, still holds cells. Where it does not (the
    // engine that wrote it zeroes what it frees), no freed page can stand for a leaf: a leaf off
    // every tree is no freed one, and a free list that names a page a tree or a chain holds lies.
    // A copy of a page of a tree over a freed page tells only of the copy.
    std::set<quint32> equalsOnATree;
    for (const std::vector<quint32>& same : fc.copies.groups)
        if (std::any_of(same.begin(), same.end(), [&](quint32 n) { return census.claimed(n); }))
            equalsOnATree.insert(same.begin(), same.end());
    bool& keepsDeleted = fc.keepsDeleted;
    keepsDeleted = false;
    for (quint32 n = 2; n <= pf.pageCount() && !keepsDeleted; ++n) {
        const detail::BtreePage p = pf.btree(n);
        keepsDeleted = p.staleFreeBlock || (freed.count(n) && !census.claimed(n) && p.cells > 0 && !equalsOnATree.count(n));
    }
    // A leaf of a tree that the free list names too: one bit of a free-list entry turned to the
    // leaf, or a pointer of the tree turned to a freed leaf. Only the second leaves the live leaf
    // off every tree and off the list, with records of the table inside the leaf's bounds; where
    // no such leaf is, the list's entry is the damaged one, and the leaf stays the tree's. It
    // still counts as a page the list names wrongly (its trust, and the leaves it can have lost).
    std::set<quint32> listNamesTreeLeaf;
    if (keepsDeleted) {
        std::vector<std::pair<size_t, const detail::TreeLeaf*>> named;
        for (size_t i = 0; i < fc.tableTrees.size(); ++i)
            for (const detail::TreeLeaf& leaf : fc.tableTrees[i].leaves)
                if (leaf.page && freed.count(leaf.page) && census.claimed(leaf.page) && !census.contested(leaf.page))
                    named.push_back({i, &leaf});
        if (!named.empty()) {
            // The keys of each table's records on table leaves no tree claims and the list does not name.
            std::map<size_t, std::vector<qint64>> keysOff;
            for (const auto& [i, leaf] : named)
                keysOff[i];
            for (quint32 n = 2; n <= pf.pageCount(); ++n) {
                if (census.claimed(n) || freed.count(n))
                    continue;
                const detail::BtreePage p = pf.btree(n);
                if (p.type != detail::LeafTable)
                    continue;
                for (const Row& r : recordsOf(pf, p))
                    for (auto& [i, keys] : keysOff)
                        if (fits(r, schema.tables[i], true))
                            keys.push_back(r.rowid);
            }
            for (auto& [i, keys] : keysOff)
                std::sort(keys.begin(), keys.end());
            for (const auto& [i, leaf] : named) {
                if (leaf->holdsAny(keysOff[i]))
                    fc.treeLeavesListed.push_back({i, *leaf});
                else
                    listNamesTreeLeaf.insert(leaf->page);
            }
        }
        for (const quint32 n : freed)
            if (!listNamesTreeLeaf.count(n))
                census.claim(n, kFreeList);
    }
    // Which of equal pages is the copy (Copies). A leaf is in its place where a record of its tree's
    // table lies inside the bounds its parents give.
    std::map<quint32, std::vector<std::pair<size_t, const detail::TreeLeaf*>>> leafAt;
    for (size_t i = 0; i < fc.tableTrees.size(); ++i)
        for (const detail::TreeLeaf& leaf : fc.tableTrees[i].leaves)
            if (leaf.page && fc.copies.pages.count(leaf.page))
                leafAt[leaf.page].push_back({i, &leaf});
    // Where the bytes stand in two places of trees (a root copied over another table's root, whose
    // wider shape holds short records too), the original is the one whose every record is a whole one
    // of its place's table inside the bounds there.
    // The tables at whose places the page stands so.
    auto placesOf = [&](quint32 n, bool whole) {
        std::vector<std::pair<size_t, detail::TreeLeaf>> out;
        const auto at = leafAt.find(n);
        if (at == leafAt.end())
            return out;
        const detail::BtreePage p = pf.btree(n);
        const std::vector<Row> rows = p.type == detail::LeafTable ? recordsOf(pf, p) : std::vector<Row>{};
        for (const auto& l : at->second) {
            const auto own = [&](const Row& r) { return fits(r, schema.tables[l.first], whole) && l.second->holds(r.rowid); };
            if (whole ? !rows.empty() && std::all_of(rows.begin(), rows.end(), own) : std::any_of(rows.begin(), rows.end(), own))
                out.push_back({l.first, *l.second});
        }
        return out;
    };
    auto inPlace = [&](quint32 n, bool whole) { return !placesOf(n, whole).empty(); };
    for (const std::vector<quint32>& same : fc.copies.groups) {
        const auto onATree = [&](quint32 n) { return census.contested(n) || (census.claimed(n) && census.owner(n) != kFreeList); };
        std::vector<quint32> placed;
        for (const quint32 n : same)
            if (onATree(n) && !census.contested(n) && inPlace(n, false))
                placed.push_back(n);
        if (placed.size() > 1)
            placed.erase(std::remove_if(placed.begin(), placed.end(), [&](quint32 n) { return !inPlace(n, true); }), placed.end());
        if (placed.size() > 1) {
            auto& u = fc.copies.undecided.emplace_back();
            for (const quint32 n : placed)
                u.push_back({n, placesOf(n, true)});
        }
        if (placed.size() != 1)
            continue;
        const quint32 original = placed.front();
        if (std::count_if(same.begin(), same.end(), onATree) > 1) {
            fc.copies.originals.insert(original);
            continue;
        }
        fc.copies.placeLost.insert(original);
        (keepsDeleted ? fc.copies.ofFreed : fc.copies.originals).insert(original);
        for (const quint32 n : same)
            if (n != original && !census.claimed(n) && !freed.count(n))
                fc.copies.standIns[n] = original;
    }
    // Table leaves that no tree and no free list claims: leaves of trees damaged above them, or
    // free pages a damaged free list no longer tells.
    std::vector<quint32>& orphans = fc.orphans;
    for (quint32 n = 2; n <= pf.pageCount(); ++n)
        if (!census.claimed(n) && !(freed.count(n) && !keepsDeleted) && pf.btree(n).type == detail::LeafTable)
            orphans.push_back(n);
    const qint64 orphanOwner = Census::tree(++treeId);
    for (const quint32 n : orphans)
        census.claim(n, orphanOwner);
    // Every overflow chain of a cell of the trees' pages, each page claimed once; then those of
    // the leaves off every tree, which take only pages no one else claims.
    std::set<quint32> withCells;
    for (const quint32 n : pf.tableTree(1).pages)
        withCells.insert(n);
    for (const detail::TableTree& tree : fc.tableTrees)
        withCells.insert(tree.pages.begin(), tree.pages.end());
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
    if (!keepsDeleted)
        for (const quint32 n : freed)
            if (!census.claimed(n))
                census.claim(n, kFreeList);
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
    // A root known as overwritten by a copy of another table's is known, unless the list names it.
    const bool everyRoot = std::all_of(schema.tables.begin(), schema.tables.end(), [&](const TableDef& t) {
        return (t.root || (t.copiedOver && !freed.count(t.copiedOver)))
            && std::all_of(t.indexes.begin(), t.indexes.end(), [](const IndexDef& ix) { return ix.root != 0; });
    });
    fc.freeListWhole = everyPageOnATree
        || (headerTrusted && freeList.whole && listNamesTreeLeaf.empty()
            && std::none_of(freed.begin(), freed.end(), [&](quint32 n) { return census.contested(n); }));
    fc.freeListTrusted = fc.freeListWhole && everyRoot;
    // A leaf off every tree may be a freed one where the file keeps deleted records and its free
    // list can have lost it: the list does not read whole with its count, or as many of its entries
    // name pages claimed otherwise as there are such leaves (each such entry may have named one).
    const size_t lying = size_t(std::count_if(freeList.pages.begin(), freeList.pages.end(),
                                              [&](quint32 n) { return census.contested(n) || listNamesTreeLeaf.count(n); }));
    fc.offTreeMayBeFreed = keepsDeleted && (!(headerTrusted && freeList.whole) || orphans.size() <= lying);
    return fc;
}

}
