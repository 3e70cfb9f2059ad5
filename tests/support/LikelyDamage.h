#pragma once
// The damages a disk or an interrupted copy most often leaves on a database file, one at a
// time, and files filled as an office fills them to suffer them: the free-list bookkeeping, a
// header field, the file cut short, an index leaf lost together with a header field, one bit of
// an interior page's or a leaf's header, a child pointer turned to a freed leaf or another
// table's leaf, one byte of an index entry or of a row, a page overwritten by a copy of another
// (a misdirected write) or by an empty leaf (a lost write), the schema's own pages among them.
//
//   fillAsAnOffice(folder.masterPath(), folder.slipPath());
//   for (const LikelyDamage& d : likelyDamages()) {
//       QByteArray bytes = sound;
//       std::set<quint32> hit;
//       d.apply(bytes, targetOf(path, "Dud"), hit);   // hit: the pages damaged or cut off
//   }
#include <QByteArray>
#include <QString>

#include <functional>
#include <set>
#include <vector>

// What a damage needs to know of the file: its page size and pages, one leaf of each index of
// its largest table (the leaf an index loses, or whose entry a byte changes), that table's root
// and its interior page that names the most children; and where the file has them, the largest
// table without an index, another such table whose shape can hold that one's records (a record
// shorter than its table reads as one written before columns were added), and a table whose
// shape other tables share (the code masters).
struct DamageTarget {
    int pageSize = 0;
    quint32 pages = 0;
    std::vector<quint32> indexLeaves;
    // For each of those leaves, each column of its index: whether another index holds it too.
    std::vector<std::vector<bool>> heldElsewhere;
    quint32 root = 0;
    quint32 interior = 0;
    quint32 leaf = 0;   // and a leaf of it, its middle one
    quint32 leafBefore = 0;   // the leaf before that one
    quint32 bareRoot = 0, bareLeaf = 0;   // the largest table without an index: its root, its middle leaf
    quint32 bareFirstLeaf = 0;            // and its first leaf
    quint32 holderInterior = 0;           // the root of another such table that can hold its records
    quint32 sharedInterior = 0;           // the root of the smallest table whose shape others share
    // Two tables of one shape, each with an index, whose roots are interior pages: the larger, the other.
    quint32 twinRoot = 0, twinOtherRoot = 0;
    // Tables whose root is a leaf holding rows: the one without an index that holds the most, the
    // widest of more than one row (whose shape holds shorter records too), and the one with an
    // index that holds the most.
    quint32 narrowRootLeaf = 0, wideRootLeaf = 0, indexedRootLeaf = 0;
    // Two tables of one shape with an index whose roots are leaves: the one with more rows, and less.
    quint32 moreRootLeaf = 0, fewerRootLeaf = 0;
    std::vector<int> heldOnce;   // the table's columns (by position) that exactly one index holds
    // Where the file keeps deleted rows: a free-list entry (its offset in the file) naming a freed
    // leaf whose keys lie past the last key of a table with an index, and that table's last leaf.
    qint64 freedEntryAt = 0;
    quint32 lastLeaf = 0;
    // Where the schema's tree has leaves below its root: its first leaf.
    quint32 schemaLeaf = 0;
    quint32 schemaLeafNext = 0;   // the leaf after it
};
DamageTarget targetOf(const QString& path, const QString& largestTable);

struct LikelyDamage {
    const char* name;
    bool header;   // only header or free-list bytes: no page that held a row is touched
    std::function<void(QByteArray& bytes, const DamageTarget& t, std::set<quint32>& hit)> apply;
    // The rows lost lie where the table's indexes, which the damage spares, list every key: the
    // loss of a table with an index is told exact.
    bool lossExactWhereIndexed = false;
    // It hides whole trees whose pages it spares (the schema's entries that told them): their roots
    // still lie in the order the file made them, so every row comes back and no loss is told.
    bool hidesTrees = false;
};
const std::vector<LikelyDamage>& likelyDamages();

// Customers, suppliers, products, the code masters (the suppliers' categories with rows deleted),
// memos, postal codes and work rows in the main file; a year of sales slips
// in the slip file; then rows deleted from both, so that both hold free pages. Written through
// the program's own data layer (which zeroes what it frees), or, keepingDeleted, as another tool
// with the engine's default writes them: its freed pages and free blocks keep the deleted rows.
void fillAsAnOffice(const QString& masterPath, const QString& slipPath, bool keepingDeleted = false);
