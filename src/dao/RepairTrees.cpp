// The tree and index readers. A table's tree is read leaf by leaf in key order: each row is
// weighed by the one rule (kept()), and what the tree does not lead to whole is told as stretches
// of keys with what they can hold. An index is read whole or not at all.
#include "dao/RepairParts.h"

#include <algorithm>
#include <cstring>

namespace dao::repair {

// Whether one of the stretches, which rise in key order, holds the key.
bool inGaps(const std::vector<KeyGap>& gaps, qint64 k)
{
    // The last stretch that starts below the key is the only one that can hold it.
    auto after = std::partition_point(gaps.begin(), gaps.end(), [&](const KeyGap& g) { return !g.lo || *g.lo < k; });
    return after != gaps.begin() && std::prev(after)->holds(k);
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

std::vector<Row> recordsOf(PageFile& pf, const BtreePage& p)
{
    std::vector<Row> out;
    for (const PageCell& c : p.cell) {
        Row r;
        QByteArray payload;
        if (c.ok && pf.payload(c, &payload) && detail::decodeRecord(payload, r.fields)) {
            r.rowid = c.rowid;
            out.push_back(std::move(r));
        }
    }
    return out;
}

// The entries of an index's pages: each record of width values, its rowid last (width 0: as wide
// as the first). False when a page is refused, a cell is refused or does not read, or add refuses
// one.
bool readEntries(PageFile& pf, const std::set<quint32>& pages, const std::function<bool(quint32, int)>& usable, size_t width,
                 const std::function<bool(qint64 rowid, std::vector<Field>&& values)>& add)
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
            if (!add(rowid, std::move(f)))
                return false;
        }
    }
    return true;
}

// An index reads whole where each page is its own alone, none a copy of a page of another kind,
// and each cell reads, and no rowid is listed twice.
void readIndexes(PageFile& pf, const FileCensus& fc, TableDef& t)
{
    for (IndexDef& ix : t.indexes) {
        const auto tree = fc.indexTrees.find(ix.root);
        if (ix.root == 0 || tree == fc.indexTrees.end() || !tree->second.whole)
            continue;
        const std::set<quint32> pages(tree->second.pages.begin(), tree->second.pages.end());
        std::vector<std::pair<qint64, size_t>> order;   // rowid, where its hashes start
        std::vector<quint64> hashes;
        const size_t width = ix.columns.size();
        ix.complete = readEntries(
            pf, pages,
            [&](quint32 n, int cell) {
                return cell < 0 ? !fc.census.contested(n) && (!fc.copies.pages.count(n) || fc.copies.ofIndexes.count(n))
                                : !fc.census.bad(Census::cell(n, cell));
            },
            width + 1, [&](qint64 rowid, std::vector<Field>&& values) {
                order.push_back({rowid, hashes.size()});
                for (const Field& v : values)
                    hashes.push_back(hashOf(v));
                return true;
            });
        std::sort(order.begin(), order.end());
        for (size_t i = 1; ix.complete && i < order.size(); ++i)
            ix.complete = order[i].first != order[i - 1].first;
        ix.entries = {};
        if (!ix.complete)
            continue;
        ix.entries.width = width;
        ix.entries.ids.reserve(order.size());
        ix.entries.hashes.reserve(hashes.size());
        for (const auto& [rowid, at] : order) {
            ix.entries.ids.push_back(rowid);
            ix.entries.hashes.insert(ix.entries.hashes.end(), hashes.begin() + qsizetype(at), hashes.begin() + qsizetype(at + width));
        }
    }
}

namespace {

Wide saturated(Wide v) { return std::min(v, kWideMax); }

int typeClass(const Field& f) { return f.kind == Field::Null ? 0 : f.isNumber() ? 1 : f.kind == Field::Text ? 2 : 3; }

// The engine's order of two values, texts and blobs compared byte for byte, texts under NOCASE
// with ASCII letters folded.
int compareField(const Field& a, const Field& b, bool nocase)
{
    const int ca = typeClass(a), cb = typeClass(b);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    if (ca == 0)
        return 0;
    if (ca == 1) {
        if (a.kind == Field::Int && b.kind == Field::Int)
            return a.i < b.i ? -1 : a.i > b.i;
        const long double x = a.kind == Field::Int ? static_cast<long double>(a.i) : a.d;
        const long double y = b.kind == Field::Int ? static_cast<long double>(b.i) : b.d;
        return x < y ? -1 : x > y;
    }
    const qsizetype n = std::min(a.bytes.size(), b.bytes.size());
    if (nocase && ca == 2) {
        for (qsizetype i = 0; i < n; ++i) {
            const uchar x = uchar(a.bytes[i]), y = uchar(b.bytes[i]);
            const uchar fx = x >= 'A' && x <= 'Z' ? uchar(x + 32) : x, fy = y >= 'A' && y <= 'Z' ? uchar(y + 32) : y;
            if (fx != fy)
                return fx < fy ? -1 : 1;
        }
    } else if (const int c = std::memcmp(a.bytes.constData(), b.bytes.constData(), size_t(n))) {
        return c < 0 ? -1 : 1;
    }
    return a.bytes.size() < b.bytes.size() ? -1 : a.bytes.size() > b.bytes.size();
}

bool before(const std::vector<Field>& a, const std::vector<Field>& b, const std::vector<bool>& nocase)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (const int c = compareField(a[i], b[i], i < nocase.size() && nocase[i]))
            return c < 0;
    return a.size() < b.size();
}

}

bool IndexOrder::rowChanged(const Row& r, const TableDef& t)
{
    for (const IndexDef& ix : t.indexes) {
        // NOCASE folds UTF-8 text: a file in UTF-16 orders its texts by another rule.
        const bool ordered = ix.ordered && (pf_.encoding() == 1 || std::none_of(ix.nocase.begin(), ix.nocase.end(), [](bool b) { return b; }));
        const quint64* values = ix.complete && ordered ? ix.entries.find(r.rowid) : nullptr;
        if (!values)
            continue;
        std::vector<Field> own;   // the row's values as the index would hold them, its rowid last
        bool differs = false, known = true;
        for (size_t j = 0; known && j < ix.columns.size(); ++j) {
            const std::optional<Field> v = indexedValue(r, t, ix.columns[j]);
            known = v.has_value();
            if (known) {
                differs = differs || hashOf(*v) != values[j];
                own.push_back(*v);
            }
        }
        if (!known || !differs)
            continue;
        own.push_back(*indexedValue(r, t, -1));
        std::vector<std::pair<qint64, quint64>>& where = where_[ix.root];
        if (where.empty()) {
            const auto tree = fc_.indexTrees.find(ix.root);
            if (tree == fc_.indexTrees.end())
                continue;
            for (const quint32 n : std::set<quint32>(tree->second.pages.begin(), tree->second.pages.end())) {
                const detail::BtreePage p = pf_.btree(n);
                for (size_t i = 0; p.type == detail::LeafIndex && i < p.cell.size(); ++i) {
                    QByteArray payload;
                    std::vector<Field> f;
                    if (p.cell[i].ok && pf_.payload(p.cell[i], &payload) && detail::decodeRecord(payload, f) && !f.empty()
                        && f.back().kind == Field::Int)
                        where.push_back({f.back().i, (quint64(n) << 16) | i});
                }
            }
            std::sort(where.begin(), where.end());
        }
        const auto it = std::lower_bound(where.begin(), where.end(), std::pair<qint64, quint64>(r.rowid, 0));
        if (it == where.end() || it->first != r.rowid)
            continue;
        const detail::BtreePage p = pf_.btree(quint32(it->second >> 16));
        const size_t at = size_t(it->second & 0xffff);
        // Neighbours on the same leaf only: across pages the order is an interior page's.
        if (at == 0 || at + 1 >= p.cell.size())
            continue;
        std::vector<Field> entry[3];
        bool read = true;
        for (size_t k = 0; k < 3 && read; ++k) {
            QByteArray payload;
            read = pf_.payload(p.cell[at - 1 + k], &payload) && detail::decodeRecord(payload, entry[k]);
        }
        const std::vector<bool>& nc = ix.nocase;
        if (read && before(entry[0], entry[1], nc) && before(entry[1], entry[2], nc)
            && !(before(entry[0], own, nc) && before(own, entry[2], nc)))
            return true;
    }
    return false;
}

// The rows of a table its tree proves, and the stretches of keys it does not lead to whole: a
// leaf not kept whole is such a stretch, whatever it holds now.
void readTree(PageFile& pf, const FileCensus& fc, const std::multimap<qint64, PageCell>& offTreeUnread, TableSalvage& t,
              const std::function<void(Row&&)>& sink)
{
    const Census& census = fc.census;
    const std::set<quint32>& copies = fc.copies.pages;
    const bool keepsDeleted = fc.keepsDeleted;
    t.treeKeys.clear();
    t.gaps.clear();
    t.lostLeaves.clear();
    t.droppedKeys.clear();
    t.wholeLeaves.clear();
    t.keptUnsure = 0;
    t.ordered = true;
    t.narrowest = t.def.cols.size();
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
    IndexOrder order(pf, fc);
    const bool covered = hasCoveringIndex(t.def);
    const bool listsAnyKey = std::any_of(t.def.indexes.begin(), t.def.indexes.end(),
                                         [](const IndexDef& ix) { return ix.complete && !ix.entries.ids.empty(); });
    // Another version of a row off every tree: a record under its key with other values. The row on
    // the tree may then be an older copy on a freed page a pointer was turned to, the one off it
    // the row as it is. copy: where the evidence stands, another version that would be kept as
    // well: one the indexes read whole list too, or a cell under its key that cannot be read and is
    // no copy of the row's own.
    std::pair<quint32, std::vector<Row>> lastOffTree;   // the records of the leaf off every tree read last
    auto otherVersion = [&](const Row& r, const detail::BtreePage& p, bool copy) {
        const auto at = std::equal_range(t.offTreeAt.begin(), t.offTreeAt.end(), std::pair<qint64, quint32>(r.rowid, 0),
                                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = at.first; it != at.second; ++it) {
            if (lastOffTree.first != it->second)
                lastOffTree = {it->second, recordsOf(pf, pf.btree(it->second))};
            for (const Row& c : lastOffTree.second)
                if (c.rowid == r.rowid && fits(c, t.def, true) && !sameRow(c, r) && (!copy || listed(c, t.def)))
                    return true;
        }
        if (!copy)
            return false;
        const auto [ufrom, uto] = offTreeUnread.equal_range(r.rowid);
        return std::any_of(ufrom, uto, [&](const auto& u) {
            return std::none_of(p.cell.begin(), p.cell.end(), [&](const PageCell& c) {
                return c.rowid == r.rowid && c.size == u.second.size && c.overflow == u.second.overflow
                    && c.local == u.second.local;
            });
        });
    };
    // A leaf the free list names too, the table's records off every tree inside its bounds: the
    // list's entry was turned to it where the indexes read whole list each of its rows with their
    // values and a record off every tree there under no key (a deleted row on the freed leaf the
    // entry named).
    auto listedLive = [&](const detail::TreeLeaf& leaf) {
        if (!indexed || copies.count(leaf.page)
            || std::none_of(fc.treeLeavesListed.begin(), fc.treeLeavesListed.end(), [&](const FileCensus::ListedLeaf& f) {
                   return f.leaf.page == leaf.page && f.leaf.lo == leaf.lo && f.leaf.hi == leaf.hi;
               }))
            return false;
        const detail::BtreePage p = pf.btree(leaf.page);
        const std::vector<Row> rows = leafRows(pf, census, leaf.page, p);
        return !rows.empty()
            && std::all_of(rows.begin(), rows.end(), [&](const Row& r) { return fits(r, t.def, false) && leaf.holds(r.rowid) && listed(r, t.def); })
            && std::any_of(t.offTreeShaped.begin(), t.offTreeShaped.end(),
                           [&](const auto& at) { return leaf.holds(at.first) && !anIndexListsKey(t.def, at.first); });
    };
    // A place of the tree whose page holds nothing of the table's there: a leaf off every tree inside
    // its bounds may be the one it led to. Bounds (lo, hi] as keys strictly between.
    auto lose = [&](const detail::TreeLeaf& leaf) {
        const bool top = leaf.hi && *leaf.hi == std::numeric_limits<qint64>::max();
        t.lostLeaves.push_back({leaf.lo, leaf.hi && !top ? std::optional<qint64>(*leaf.hi + 1) : std::nullopt, std::nullopt});
    };
    for (const detail::TreeLeaf& leaf : t.tree.leaves) {
        // A page whose equals lie on no tree is read, its rows in question as on a page with
        // evidence against it: an old version freed with its bytes kept looks so.
        const bool copyOfFreed = fc.copies.ofFreed.count(leaf.page) != 0;
        const bool alone = leaf.page && !t.othersLeaves.count(leaf.page)
            && ((!census.contested(leaf.page) && fc.copies.readable(leaf.page)) || listedLive(leaf));
        const detail::BtreePage p = alone ? pf.btree(leaf.page) : detail::BtreePage{};
        // A leaf below the root is never empty in a sound tree, nor a root whose indexes read whole
        // list keys, or whose table's records, that no other table's can be, lie off every tree
        // where no freed leaf can (the leaves it led to): the write that filled it was lost.
        const bool rowsOffTree = !fc.offTreeMayBeFreed && leaf.holdsAny(t.offTreeKeys);
        if (p.type != detail::LeafTable || p.cells < 0 || emptyBelowRoot(leaf, p) || (p.cells == 0 && (listsAnyKey || rowsOffTree))) {
            parts.push_back({{}, true, leaf.depth, leaf.subtrees});
            clean = false;
            lose(leaf);
            continue;
        }
        // A page of its equals that may stand where another was lost (a copy over an interior page
        // leaves the leaves it led to off every tree).
        if (fc.copies.placeLost.count(leaf.page))
            lose(leaf);
        std::vector<Row> rows = leafRows(pf, census, leaf.page, p);
        // The evidence against the page is its own: another version of one of its rows off every
        // tree; and where the file keeps deleted records, so that the page may be a freed one a
        // pointer was turned to, keys outside its bounds, or a record of the table inside them on a
        // leaf off every tree that the free list cannot have lost (the live leaf the pointer named).
        const bool liveOffTree = keepsDeleted && !fc.offTreeMayBeFreed && leaf.holdsAny(t.offTreeKeys);
        const bool otherVersionOffTree
            = liveOffTree || std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return otherVersion(r, p, false); });
        const bool outsideBounds
            = keepsDeleted && std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return !leaf.holds(r.rowid); });
        std::vector<qint64> keys;
        bool anyFits = false, anyOwn = false;
        for (Row& r : rows) {
            RowEvidence e;
            e.fits = fits(r, t.def, false);
            e.pageAlone = true;
            e.onTree = leaf.holds(r.rowid);
            e.listed = listed(r, t.def);
            e.listedUnderItsKey = e.listed || (listedUnderItsKey(r, t.def) && !order.rowChanged(r, t.def));
            e.indexed = indexed;
            e.covered = covered;
            e.otherCopy = otherVersionOffTree && otherVersion(r, p, true);
            e.otherVersionOffTree = otherVersionOffTree;
            e.copyOfFreed = copyOfFreed;
            e.outsideBounds = outsideBounds;
            anyFits = anyFits || e.fits;
            if (e.fits && e.onTree) {
                anyOwn = true;
                t.narrowest = std::min(t.narrowest, r.fields.size());
            }
            if (!kept(e)) {
                if (e.fits && e.onTree)
                    t.droppedKeys.insert(r.rowid);
                continue;
            }
            keys.push_back(r.rowid);
            t.treeKeys.insert(r.rowid);
            t.keptUnsure += !e.listed;
            if (sink)
                sink(std::move(r));
        }
        // The depth of the table's leaves: a leaf of another table tells none.
        if (anyFits) {
            if (leafDepth && *leafDepth != leaf.depth)
                depthKnown = false;
            leafDepth = leaf.depth;
        }
        const bool whole = p.accounted && qint64(keys.size()) == p.cells;
        // A page with no record of the table inside its bounds (another table's leaf a pointer was
        // turned to) leads to none of its leaves.
        if (!anyOwn && p.cells > 0 && !fc.copies.placeLost.count(leaf.page))
            lose(leaf);
        clean = clean && whole;
        if (whole)
            t.wholeLeaves.push_back(leaf.page);
        parts.push_back({whole ? keys : std::vector<qint64>{}, !whole, leaf.depth, 1});
    }
    t.clean = clean;
    auto capacity = [&](int depth) -> std::optional<qint64> {
        if (!leafDepth || !depthKnown || depth > *leafDepth)
            return std::nullopt;
        Wide c = leafCapacity(pf, t);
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

}
