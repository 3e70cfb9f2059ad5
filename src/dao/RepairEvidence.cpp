// The one rule that keeps a row, and what it is told of the row. The repair reads a damaged file
// as the fewest damages that explain its bytes: see kept().
#include "dao/RepairParts.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace dao::repair {

// The repair reads a damaged file as the fewest damages that explain its bytes. A row on a tree
// that reads whole (its cells whole, its keys in order and inside the bounds its parents give, each
// page claimed once) is kept unless the file holds evidence against its own page, evidence that can
// only be about that page's table: a record off every tree that only its table can be (its shape,
// whole, and no other table's as well: offTreeTable()), its key inside the page's bounds, another
// version of one of the page's rows (the page may be a freed one a pointer was turned to, the leaf
// off the tree the live one); and where the file keeps deleted records on the pages it frees, keys
// outside its bounds (a freed leaf a pointer was turned to), or such a record inside its bounds on a
// leaf the free list cannot have lost (it reads whole with its count, and fewer of its entries name
// pages claimed otherwise than there are such leaves), or an equal page off every tree (an old
// version freed with its bytes kept, or the page a copy of one). A freed leaf of one table costs
// another table no row. A page that equals another is one damage, the copy: where one of them is a
// leaf in its tree's place, the others are the copies (where two are, the original is the one whose
// every record is a whole one of its place's table, a short record fitting a wider shape too, and
// of those the one whose table's indexes read whole list each of its rows and no other key inside
// its bounds); the rows of the original are kept once, and where its equals lie off every tree, its place may be the
// copy over a page whose leaves then lie off every tree, which are found there (Copies). A page no
// sound tree has (an empty leaf below the root, an empty root whose table's indexes read whole list
// keys or whose table's records that no other table's can be lie off every tree where no freed
// leaf can, a leaf with nothing of its table inside its bounds, another tree's leaf a pointer was turned
// to) is a place lost: its loss is told, and a leaf off every tree inside its bounds may be the one
// it led to. A page lost elsewhere, a free page that holds no record, a free list or count that does
// not add up, a damaged header field, a file cut short or a damaged index is no evidence against a
// tree, and costs none of its rows: the free list alone explains leaves off every tree that it no
// longer tells, and an entry of it that names a leaf of a tree is its own damage where no leaf off
// every tree holds records of the table's shape inside that leaf's bounds, or where the indexes read
// whole list every row of the leaf and not a record off every tree there (takeCensus(),
// readTree()). Where the evidence stands, only the rows of that page are in question: a row there is
// kept only where an index read whole lists it and no leaf off every tree holds another version of
// it that the indexes list too, or where the indexes hold every column between them. A row of a
// leaf no tree leads to any more has no tree to speak for it: it is kept where its table is the one
// table whose shape can hold every row of the page and that lacks those keys, its tree naming places
// there that are lost or its indexes read whole listing the rows with their values (an interior
// page damaged no longer leads to the leaf), and the leaf cannot be a freed one: the file keeps no
// deleted record (its free blocks and freed pages hold none, as an engine that zeroes what it frees
// leaves them), or the free list is trusted (no entry can then name a root unseen and leave a free
// leaf untold), or the indexes hold every column, or it stands where its tree names a leaf the free
// list names too that holds a record no live leaf there can (another shape, a key outside the
// bounds, a key no index read whole lists): a pointer turned from it to a freed leaf. In every case
// the row is read from its own cell and overflow chain, whole and claimed by it alone, through no
// page that holds the same bytes as a b-tree page or a trunk, its record has the table's shape and
// the indexes of its table read whole list it (listed(): an entry another index contradicts is a
// damaged entry, and costs no row; on a tree's page nothing speaks against, so is an entry under its
// key that alone tells another value of a column: listedUnderItsKey(), unless the index's order
// tells that the row changed: the entry stands in order between its neighbours and the row's value
// in its place would not, IndexOrder).
bool kept(const RowEvidence& e)
{
    const bool pageUnopposed = e.onTree && !(e.otherVersionOffTree || e.copyOfFreed || e.outsideBounds);
    const bool unopposed = e.onTree ? pageUnopposed || e.covered || (e.indexed && !e.otherCopy)
                                    : e.freeListTrusted || e.covered || !e.keepsDeleted || e.inPlaceOfFreed;
    // A row nothing speaks against is kept where an index lists it under its key with other
    // values: the entry is the damaged one, and a damaged index is no evidence against a row.
    const bool listedEnough = e.listed || (pageUnopposed && e.listedUnderItsKey);
    return e.fits && e.pageAlone && (e.onTree || e.onlyHolder) && listedEnough && unopposed;
}

quint64 hashOf(const Field& f)
{
    auto mix = [](quint64 kind, quint64 v) {
        quint64 h = (v ^ (kind * 0x9e3779b97f4a7c15ull)) * 0xbf58476d1ce4e5b9ull;
        return h ^ (h >> 31);
    };
    switch (f.kind) {
    case Field::Null:
        return mix(0, 0);
    case Field::Int:
        return mix(1, quint64(f.i));
    case Field::Real: {
        // A real of a whole value is the same value as that integer (Field::sameAs).
        if (f.d >= -9.2e18 && f.d <= 9.2e18 && double(qint64(f.d)) == f.d)
            return mix(1, quint64(qint64(f.d)));
        quint64 bits = 0;
        std::memcpy(&bits, &f.d, sizeof bits);
        return mix(2, bits);
    }
    case Field::Text:
    case Field::Blob:
        return mix(f.kind, quint64(std::hash<std::string_view>()(std::string_view(f.bytes.constData(), size_t(f.bytes.size())))));
    }
    return 0;
}

const quint64* IndexEntries::find(qint64 rowid) const
{
    const auto it = std::lower_bound(ids.begin(), ids.end(), rowid);
    return it != ids.end() && *it == rowid ? hashes.data() + size_t(it - ids.begin()) * width : nullptr;
}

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

std::optional<Field> indexedValue(const Row& r, const TableDef& t, int cid)
{
    if (cid < 0 || cid == t.alias) {
        Field key;
        key.kind = Field::Int;
        key.i = r.rowid;
        return key;
    }
    if (size_t(cid) < r.fields.size())
        return r.fields[size_t(cid)];
    return std::nullopt;
}

namespace {

// The index's entries list the row with its own values.
bool listedBy(const Row& r, const TableDef& t, const IndexDef& ix)
{
    const quint64* values = ix.entries.find(r.rowid);
    if (!values)
        return false;
    for (size_t j = 0; j < ix.columns.size(); ++j) {
        const std::optional<Field> v = indexedValue(r, t, ix.columns[j]);
        if (v && hashOf(*v) != values[j])
            return false;
    }
    return true;
}

}

// Every index read whole lists the row with its own values, or the entry of one that does not is
// the damaged one: another index read whole lists the row with its own values, and each column on
// which the entry disagrees with the row another such index holds with the row's value. A row whose
// own bytes changed disagrees with every index that holds the column, and one whose key changed is
// listed by none.
bool listed(const Row& r, const TableDef& t)
{
    std::vector<const IndexDef*> agree, disagree;
    for (const IndexDef& ix : t.indexes)
        if (ix.complete)
            (listedBy(r, t, ix) ? agree : disagree).push_back(&ix);
    if (disagree.empty())
        return true;
    if (agree.empty())
        return false;
    for (const IndexDef* ix : disagree) {
        const quint64* values = ix->entries.find(r.rowid);
        for (size_t j = 0; values && j < ix->columns.size(); ++j) {
            const int cid = ix->columns[j];
            const std::optional<Field> v = indexedValue(r, t, cid);
            if (!v || hashOf(*v) == values[j] || cid < 0 || cid == t.alias)
                continue;
            if (std::none_of(agree.begin(), agree.end(), [&](const IndexDef* o) {
                    return std::find(o->columns.begin(), o->columns.end(), cid) != o->columns.end();
                }))
                return false;
        }
    }
    return true;
}

// Every index read whole lists the row under its key, or another one lists it with its own
// values; and each column on which an entry tells another value than the row is held by no
// other index read whole, or by one that tells the row's value. Where two entries tell the same
// other value, it is the row that changed; where one entry alone does, nothing tells which copy
// changed, and a damaged index costs no row.
bool listedUnderItsKey(const Row& r, const TableDef& t)
{
    bool unlisted = false, agrees = false;
    for (const IndexDef& ix : t.indexes) {
        if (!ix.complete)
            continue;
        const quint64* values = ix.entries.find(r.rowid);
        if (!values) {
            unlisted = true;
            continue;
        }
        agrees = agrees || listedBy(r, t, ix);
        for (size_t j = 0; j < ix.columns.size(); ++j) {
            const int cid = ix.columns[j];
            const std::optional<Field> v = indexedValue(r, t, cid);
            if (!v || cid < 0 || cid == t.alias || hashOf(*v) == values[j])
                continue;
            bool heldElsewhere = false, toldElsewhere = false;
            for (const IndexDef& o : t.indexes) {
                const quint64* other = &o == &ix || !o.complete ? nullptr : o.entries.find(r.rowid);
                for (size_t k = 0; other && k < o.columns.size(); ++k)
                    if (o.columns[k] == cid) {
                        heldElsewhere = true;
                        toldElsewhere = toldElsewhere || other[k] == hashOf(*v);
                    }
            }
            if (heldElsewhere && !toldElsewhere)
                return false;
        }
    }
    return !unlisted || agrees;
}

bool anIndexListsKey(const TableDef& t, qint64 key)
{
    return std::any_of(t.indexes.begin(), t.indexes.end(), [&](const IndexDef& ix) { return ix.complete && ix.entries.find(key); });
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

// A record of sqlite_master: a leaf of the schema that its tree no longer reaches is no table's.
bool isSchemaRecord(const Row& r, int encoding)
{
    static const QStringList kTypes{QStringLiteral("table"), QStringLiteral("index"), QStringLiteral("view"),
                                    QStringLiteral("trigger")};
    return r.fields.size() == 5 && r.fields[0].kind == Field::Text && kTypes.contains(fieldText(r.fields[0], encoding))
        && r.fields[3].kind == Field::Int;
}

namespace {

// How many of the record's values have the storage class the table's column gives them: a text in
// a column of numbers, which the engine keeps only where it reads as none, fits worse than in a
// column of texts.
int valuesInTheirClass(const Row& r, const TableDef& t)
{
    int n = 0;
    for (size_t i = 0; i < r.fields.size() && i < t.cols.size(); ++i) {
        const char a = t.cols[i].affinity;
        n += r.fields[i].kind != Field::Text || a == 'T' || a == 'B';
    }
    return n;
}

}

// A record off every tree is evidence about one table only: the tables of one shape (the code
// masters, the postal codes) free leaves that any of them could have held.
std::optional<size_t> offTreeTable(const Row& r, const std::vector<TableDef>& tables, int encoding)
{
    if (isSchemaRecord(r, encoding))
        return std::nullopt;
    std::optional<size_t> best;
    int bestFit = -1;
    bool tie = false;
    for (size_t i = 0; i < tables.size(); ++i) {
        if (!tables[i].rowid || !fits(r, tables[i], true))
            continue;
        const int fit = valuesInTheirClass(r, tables[i]);
        tie = fit == bestFit || (tie && fit < bestFit);
        if (fit > bestFit) {
            best = i;
            bestFit = fit;
        }
    }
    return tie ? std::nullopt : best;
}

}
