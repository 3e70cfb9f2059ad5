#pragma once
// Internal to the data layer: the parts of the repair of a damaged file (dao/Repair.h), one file
// each. RepairSchema.cpp tells the tables the file held; RepairCensus.cpp which page is claimed
// by what; RepairEvidence.cpp holds the one rule that keeps a row; RepairTrees.cpp reads the
// tables' trees and indexes against it; RepairRoots.cpp finds the roots of trees the file no
// longer tells; RepairLoss.cpp counts what was lost; RepairWriter.cpp writes the rows kept into
// the new file, table by table. Rows are read from the pages as they lie (detail::PageFile).
#include "dao/FilePages.h"
#include "dao/Repair.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

struct sqlite3;

namespace dao::repair {

using detail::BtreePage;
using detail::Field;
using detail::PageCell;
using detail::PageFile;

using Wide = __int128;
constexpr Wide kWideMax = Wide(std::numeric_limits<qint64>::max());

extern const QString kDatabase;

// ---- the schema (RepairSchema.cpp) ----

// An object of a schema: as the file's sqlite_master tells it.
struct Entry {
    QString type, name, sql;
    quint32 root = 0;
    qint64 key = 0;   // its rowid in sqlite_master (0: not read)
};

struct Column {
    QString name;
    char affinity = 'B';   // T text, I integer, N numeric, R real, B none
    bool notNull = false;
};

// What an index read whole lists: its rows' ids, rising, and for each the hash of each value of
// its columns (sameAs values hash alike), width to a row. Hashes, not values: a table's indexes
// then take a few bytes a row, however wide their values.
struct IndexEntries {
    size_t width = 0;
    std::vector<qint64> ids;
    std::vector<quint64> hashes;
    // The hashes of the row's values, or none when the index does not list it.
    const quint64* find(qint64 rowid) const;
};

quint64 hashOf(const Field& f);

struct IndexDef {
    QString name;
    quint32 root = 0;
    std::vector<int> columns;   // the table's columns it holds, in order; -1 the rowid
    // complete: the whole index was read, so it lists every row the table has.
    bool complete = false;
    // Every column rising, its texts compared byte for byte or folding ASCII case (NOCASE): its
    // order can be checked from its pages.
    bool ordered = false;
    std::vector<bool> nocase;   // by column
    IndexEntries entries;
};

struct TableDef {
    QString name;
    quint32 root = 0;
    // Where its root was: a page that now holds a copy of another table's root (settleCopiedRoots()).
    quint32 copiedOver = 0;
    // Its entry is lost where another tool may have dropped it and made a table of its shape on its
    // pages (takeInOrderMade()): no leaf off every tree is proven its own but by its indexes.
    bool placeUnproven = false;
    bool rowid = true;
    int alias = -1;   // the INTEGER PRIMARY KEY column, which the record holds as Null
    std::vector<Column> cols;
    std::vector<IndexDef> indexes;
};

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
    // Where the file's schema is not whole: the program's tables and indexes (those the engine
    // makes for a key among them) in the order its script makes them.
    std::vector<std::pair<QString, bool>> programOrder;   // name, a table
    // The root each name has in the file's own schema (0 where two entries tell it apart).
    std::map<QString, quint32> fileRoots;   // by detail::nameKey
    // The key of each name's entry in sqlite_master (0 where two entries tell it apart), and
    // every key an entry the file tells holds.
    std::map<QString, qint64> fileKeys;   // by detail::nameKey
    std::set<qint64> toldKeys;
};

QString fieldText(const Field& f, int encoding);
// The file's schema as the engine reads it; none when it cannot.
std::optional<std::vector<Entry>> schemaByEngine(sqlite3* src);
// The entries of sqlite_master whose records read from its pages; whole when every one did.
std::vector<Entry> schemaByPages(PageFile& pf, bool& whole);
// A leaf below the root that holds no cell: no sound tree has one (the engine frees a leaf it
// empties), so the write that filled it was lost, and its place with it.
inline bool emptyBelowRoot(const detail::TreeLeaf& leaf, const BtreePage& p)
{
    return leaf.depth > 0 && p.type == detail::LeafTable && p.cells == 0;
}
// The schema's own tree has such a leaf: the entries it held are lost, though the engine reads the
// rest.
bool schemaLeafLost(PageFile& pf);
Schema buildSchema(const std::vector<Entry>& file, bool fileWhole, const QString& programSql);

// ---- rows and the one rule (RepairEvidence.cpp) ----

struct Row {
    qint64 rowid = 0;
    std::vector<Field> fields;
};

bool sameRow(const Row& a, const Row& b);
// A record of the table by its shape. A leaf of the table's own tree may hold records shorter
// than the table (columns added since); one found without the tree is taken only whole.
bool fits(const Row& r, const TableDef& t, bool whole);
// The row's value an index holds for column cid (-1: the rowid); none for a column added after
// the row was written, which the index holds at its default.
std::optional<Field> indexedValue(const Row& r, const TableDef& t, int cid);
// Every index of the table read whole lists the row with its own values.
bool listed(const Row& r, const TableDef& t);
// Every index of the table read whole lists the row's key (or another lists the row with its own
// values), and a column on which an entry tells another value is held by no other such index, or
// by one that tells the row's.
bool listedUnderItsKey(const Row& r, const TableDef& t);
bool hasCompleteIndex(const TableDef& t);
// An index of the table read whole lists the key.
bool anIndexListsKey(const TableDef& t, qint64 key);
// The indexes read whole hold every column of the table between them.
bool hasCoveringIndex(const TableDef& t);
// A record of sqlite_master: a leaf of the schema that its tree no longer reaches is no table's.
bool isSchemaRecord(const Row& r, int encoding);
// The one table (as tables) a record off every tree can be: it has that table's shape, whole, and
// no other table's (nor the schema's own) fits it as well. None where none or several can: a
// freed leaf of one table then speaks against no other table's rows. Where it stands against a
// page, its key lies inside that page's bounds (the caller asks it there).
std::optional<size_t> offTreeTable(const Row& r, const std::vector<TableDef>& tables, int encoding);

// What is known of a row read from a table leaf, for the one rule that keeps it.
struct RowEvidence {
    bool fits = false;        // its record has the table's shape (off every tree: every column)
    bool pageAlone = false;   // nothing else claims its page, and no other leaf holds the same bytes
                              // or its equals are the copies (Copies)
    bool onTree = false;      // the table's tree reaches the page, the key inside the bounds it gives
    bool onlyHolder = false;  // off every tree: the one table that can hold every row of the page
    bool listed = false;      // every index of the table read whole lists it with its values
    bool listedUnderItsKey = false;   // every such index lists its key; a value one tells otherwise, it alone
    bool indexed = false;     // the table has an index read whole (which then lists it)
    bool covered = false;     // the table's indexes read whole hold every column between them (and list it)
    bool otherCopy = false;   // a leaf off every tree holds another record under its key that the
                              // indexes list too, or one that cannot be read
    bool freeListTrusted = false;  // the header's list reads whole, holds its count, claims nothing
                                   // else, and every table and index has its root
    bool keepsDeleted = true;      // the file keeps deleted records where it frees them
    // The evidence against a page of a tree, each local to the page and about its table alone:
    bool otherVersionOffTree = false;   // a record off every tree only its table can be is another
                                        // version of one of its rows
    bool copyOfFreed = false;           // the file keeps deleted records and a page on no tree holds the
                                        // same bytes (a freed old version, or the page a copy of one)
    bool outsideBounds = false;         // the file keeps deleted records and the page holds keys outside
                                        // its bounds: it may be a freed leaf a pointer was turned to
    // Off every tree: the leaf stands where its table's tree names a leaf the free list names too,
    // which holds a row that is none of the table's (no index read whole lists its key), while
    // those indexes list every row of this one: a pointer turned from it to a freed leaf.
    bool inPlaceOfFreed = false;
};
bool kept(const RowEvidence& e);

// ---- which page is claimed by what (RepairCensus.cpp) ----

constexpr qint64 kNoOwner = std::numeric_limits<qint64>::min();
constexpr qint64 kFreeList = -1;

// The claims on each page: by a tree, the free list, an overflow chain. A page claimed twice
// proves nothing to either claimant.
class Census {
public:
    explicit Census(quint32 pages) : owner_(size_t(pages) + 1, kNoOwner), contested_(size_t(pages) + 1, false) {}

    static qint64 tree(int n) { return -2 - n; }
    static qint64 cell(quint32 page, int i) { return (qint64(page) << 16) | i; }

    void claim(quint32 page, qint64 who);
    // Pages a chain cannot pass through and stay its row's: those holding the same bytes as a
    // b-tree page or a trunk elsewhere.
    void spoil(const std::set<quint32>& pages) { spoiled_ = pages; }
    bool claimed(quint32 page) const { return page < owner_.size() && owner_[page] != kNoOwner; }
    qint64 owner(quint32 page) const { return page < owner_.size() ? owner_[page] : kNoOwner; }
    bool contested(quint32 page) const { return page >= contested_.size() || contested_[page]; }
    bool bad(qint64 cellId) const { return bad_.count(cellId) != 0; }
    // A cell's overflow chain, each page claimed for it; weak: only pages no one claims.
    void chain(PageFile& pf, const PageCell& c, qint64 id, bool weak = false);

private:
    std::vector<qint64> owner_;
    std::vector<bool> contested_;
    std::set<qint64> bad_;
    std::set<quint32> spoiled_;
};

// Pages holding the same bytes as another where one of them is a b-tree page or a trunk. A page
// that equals another is one damage, the copy: which one it is, takeCensus tells where it can.
struct Copies {
    std::set<quint32> pages;
    std::set<quint32> ofIndexes;   // those whose equals are all index pages
    std::vector<std::vector<quint32>> groups;   // the pages, by their bytes
    // A table leaf its tree reaches in its place (a record of its table inside the bounds its
    // parents give) where it is the only one of its equals so, or the only one whose every record
    // is a whole one of its place's table: the original. Its equals at other
    // places of trees are the copies. Where its equals lie off every tree it may be the copy itself,
    // over a page whose leaves then lie off every tree (placeLost), and where the file keeps deleted
    // records, an old version of it freed with its bytes kept may be its equal, or it a copy of one:
    // it is read with evidence against it (ofFreed).
    std::set<quint32> originals;
    std::set<quint32> ofFreed;
    std::set<quint32> placeLost;
    // Leaves off every tree and off the free list equal to such a leaf: where its rows are not
    // kept, they may stand for it.
    std::map<quint32, quint32> standIns;
    // Equal leaves at places of trees of one shape, each of whose records a whole one of the
    // table there: by page, the tables and places that hold it so (decideByIndexes()).
    std::vector<std::vector<std::pair<quint32, std::vector<std::pair<size_t, detail::TreeLeaf>>>>> undecided;

    // The page is read as a page of its own: no copy, or the one its equals are copies of.
    bool readable(quint32 n) const { return !pages.count(n) || originals.count(n) || ofFreed.count(n); }
};
Copies copiedPages(PageFile& pf);

constexpr int kAnyTable = -2;   // a page no one tree names: any table's rows

// The file's pages as the trees, the free list and the chains claim them.
struct FileCensus {
    explicit FileCensus(quint32 pages) : census(pages) {}
    Census census;
    Copies copies;
    std::vector<detail::TableTree> tableTrees;              // by table, as schema.tables
    std::vector<std::set<quint32>> othersLeaves;            // by table: leaves its tree names that are another tree's
    std::map<quint32, detail::IndexTree> indexTrees;        // by root
    std::vector<quint32> otherPages;                        // of the trees no table or index owns
    std::set<quint32> freed;                                // the free list's pages and those a trunk names
    std::vector<quint32> orphans;                           // table leaves no tree and no free list claims
    // Whose rows a page can have held, by the tree that names it: a table's (as schema.tables), or
    // none of them (-1: a tree of an index, of the schema, of a table not made again). By the
    // census's tree, and for pages past the file's end, by the one tree that names them.
    std::map<qint64, int> treeRows;
    std::map<quint32, int> pastEnd;   // kAnyTable: named by trees of other rows
    bool keepsDeleted = true;    // freed pages may still hold records (kept(): RowEvidence)
    bool freeListWhole = false;
    bool freeListTrusted = false;
    bool offTreeMayBeFreed = false;   // a leaf off every tree may be a freed one the free list lost
    // Leaves of a tree the free list names too, with records of the table off every tree inside
    // their bounds: the tree's pointer or the list's entry was turned, and the indexes tell which.
    struct ListedLeaf {
        size_t table = 0;   // as schema.tables
        detail::TreeLeaf leaf;
    };
    std::vector<ListedLeaf> treeLeavesListed;
};
FileCensus takeCensus(PageFile& pf, const Schema& schema, bool headerTrusted, const std::set<quint32>& freedByShape);

// ---- the trees and indexes (RepairTrees.cpp) ----

// A stretch of a table's keys the tree does not lead to whole: the keys strictly between lo and
// hi (no bound when empty), holding at most capacity rows (none: unknown).
struct KeyGap {
    std::optional<qint64> lo;
    std::optional<qint64> hi;
    std::optional<qint64> capacity;

    bool holds(qint64 k) const { return (!lo || k > *lo) && (!hi || k < *hi); }
};
// Whether one of the stretches, which rise in key order, holds the key.
bool inGaps(const std::vector<KeyGap>& gaps, qint64 k);

// Which keys of a page stand in every longest run of rising keys.
std::vector<bool> keysInOrder(const std::vector<qint64>& keys);
// The rows of a table leaf whose cells and chains are their own, with the keys they were read under.
std::vector<Row> leafRows(PageFile& pf, const Census& census, quint32 page, const BtreePage& p);
// Every record of a page that reads, whatever claims its chains.
std::vector<Row> recordsOf(PageFile& pf, const BtreePage& p);

// The entries of an index's pages: each record of width values, its rowid last (width 0: as wide
// as the first), handed to add. False when a page is refused, a cell is refused or does not read,
// or add refuses one (a rowid listed twice).
bool readEntries(PageFile& pf, const std::set<quint32>& pages, const std::function<bool(quint32, int)>& usable, size_t width,
                 const std::function<bool(qint64 rowid, std::vector<Field>&& values)>& add);
// Reads the indexes of a table from their pages: those read whole list every row.
void readIndexes(PageFile& pf, const FileCensus& fc, TableDef& t);

// Where an entry under a row's key alone tells another value of a column, the index's order tells
// which copy changed: the entry stands in order between its neighbours on its leaf and the row's
// own values, put in its place, would not. Each index is looked up once, where first asked.
class IndexOrder {
public:
    IndexOrder(PageFile& pf, const FileCensus& fc) : pf_(pf), fc_(fc) {}
    bool rowChanged(const Row& r, const TableDef& t);

private:
    PageFile& pf_;
    const FileCensus& fc_;
    std::map<quint32, std::vector<std::pair<qint64, quint64>>> where_;   // by root: rowid, page << 16 | cell
};

// What the salvage of one table knows of its tree, and of the leaves off every tree.
struct TableSalvage {
    TableDef def;
    detail::TableTree tree;
    std::set<quint32> othersLeaves;   // leaves its tree names that are another tree's (takeCensus)
    // The records on leaves off every tree that only this table can be (offTreeTable()): evidence
    // about its pages. Their keys, rising, and each with the leaf that holds it, by key.
    std::vector<qint64> offTreeKeys;
    std::vector<std::pair<qint64, quint32>> offTreeAt;
    // Those of its shape, which another table of that shape may have freed as well: where the free
    // list names a leaf of its tree, one of them tells which of the two was turned.
    std::vector<std::pair<qint64, quint32>> offTreeShaped;
    // Found by reading its tree:
    std::set<qint64> treeKeys;        // keys the tree proved
    std::vector<KeyGap> gaps;
    bool ordered = true;              // the tree's leaves hold rising keys
    std::set<qint64> droppedKeys;     // keys of rows its tree reaches, of its shape, not kept
    size_t narrowest = 0;             // the fewest columns of a record of its shape the tree reaches
                                      // (columns added since), or its own where none is read
    std::vector<KeyGap> lostLeaves;   // the bounds of leaves its tree names but no page of which reads
                                      // as its own: only there can a leaf off every tree be one of them
    bool clean = false;               // the tree read whole: every cell of every leaf kept
    qint64 keptUnsure = 0;            // rows kept that an index entry under their key alone gives
                                      // another value: the entry or the row changed, and the bytes
                                      // cannot tell which, so each may be a row not as it was
    std::vector<quint32> wholeLeaves; // its leaves whose every cell was kept
    // Found among the leaves off every tree:
    qint64 offTreeLost = 0;           // cells of leaves off every tree, this table's by their records, not kept
    std::vector<std::pair<quint32, std::vector<qint64>>> found;   // leaves it takes, each with the keys kept
    std::set<quint32> foundWhole;     // those of them whose every cell was kept
    std::set<qint64> doubtful;        // keys two of them hold with other values: neither kept
};

// The rows of a table its tree proves, and the stretches of keys it does not lead to whole. Each
// row kept goes to sink where one is given; the findings go to t either way.
void readTree(PageFile& pf, const FileCensus& fc, const std::multimap<qint64, PageCell>& offTreeUnread, TableSalvage& t,
              const std::function<void(Row&&)>& sink = {});

// ---- lost roots (RepairRoots.cpp) ----

// Where the file no longer tells a table's root, the tree is found again from the pages.
void findLostRoots(PageFile& pf, Schema& schema, bool headerTrusted, const std::set<quint32>& freedByShape);
// Tables whose roots are equal pages (one written over the other's): the one whose own index lists
// the tree's rows keeps it, the other's root is told lost.
void settleCopiedRoots(PageFile& pf, Schema& schema);

// ---- the loss (RepairLoss.cpp) ----

// The most rows a leaf of the table can hold: every cell at least a pointer, the payload's size,
// the key and a header of a byte for each column of its narrowest record.
qint64 leafCapacity(const PageFile& pf, const TableSalvage& t);
// The rows lost from a table, never fewer than were.
LostRows lossOf(const TableSalvage& t, const std::vector<qint64>& inserted, qint64 ignored);
// For each table (as tables), the most rows of it that the pages the repair could not account for
// can have held: those no tree names, as they read, or its own tree's, each a leaf of rows lost;
// none where the file's own length cannot be told.
std::optional<std::vector<qint64>> rowsUnaccounted(PageFile& pf, const FileCensus& fc, const std::vector<TableSalvage>& tables,
                                                   const Schema& schema);

// ---- the writer (RepairWriter.cpp) ----

// The salvage of a file's rows into dst, whose schema is made already, table by table.
void salvageRows(PageFile& pf, sqlite3* src, sqlite3* dst, const Schema& schema, bool headerTrusted,
                 const std::set<quint32>& freedByShape, RepairReport& report);

}
