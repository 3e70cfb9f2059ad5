/*
 * Makes damaged copies of SQLite files for tests, and the filled files to damage. targetOf() asks
 * the engine about an intact file and notes the pages worth hitting; each entry of likelyDamages()
 * then changes the file's bytes in memory at those pages and puts the numbers of the pages it
 * spoiled in a set. The helpers work on the file format directly: pages count from 1, so page n
 * starts at (n - 1) * pageSize, and numbers are stored high byte first. A target fits only the
 * bytes it was taken from. fillAsAnOffice() writes the rows and deletions that give the files
 * several levels of pages and a free list.
 */
#include "LikelyDamage.h"

#include "DamagedPage.h"

#include "dao/Database.h"
#include "dao/Recordset.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <map>

namespace {

// Reads four bytes, the highest first. The cast to quint8 is needed where char is signed: 0xff
// would otherwise widen to -1 and set all the bits above it. The caller must make sure that at + 3
// lies inside the array.
quint32 be32(const QByteArray& b, qint64 at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// The reverse of be32(): 258 is written as the bytes 0, 0, 1, 2. The length of the array stays as
// it is.
void put32(QByteArray& b, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

// Replaces exactly one page by as many zero bytes, so the pages after it keep their places. n must
// be at least 1; page 1 would take the file's header with it.
void zero(QByteArray& b, const DamageTarget& t, quint32 n, std::set<quint32>& hit)
{
    b.replace(qint64(n - 1) * t.pageSize, t.pageSize, QByteArray(t.pageSize, '\0'));
    hit.insert(n);
}

// Page headers hold the cell count and the cell offsets in this two-byte form.
quint32 be16(const QByteArray& b, qint64 at) { return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]); }

// Reads one variable-length integer and moves at to the byte after it, so that calls in a row read
// fields in a row. The position passes through an int, which limits the file to offsets that fit
// one.
qint64 varint(const QByteArray& b, qint64& at)
{
    int i = int(at);
    const qint64 v = readVarint(b, i);
    at = i;
    return v;
}

// The bytes each value of a record's header takes.
qint64 valueSize(qint64 type)
{
    // Types 1 to 6 are integers, 7 is a floating-point number, and 0, 8 and 9 stand for Null, 0
    // and 1 without any bytes. From 12 on, even types are blobs and odd ones text: type 25 gives
    // (25 - 12) / 2 = 6 bytes, the division dropping the odd one. 10 and 11 are reserved and count
    // as empty.
    static const qint64 sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    return type < 10 ? sizes[type] : type < 12 ? 0 : (type - 12) / 2;
}

// The serial types of the record whose header starts at at; body: where its values start.
std::vector<qint64> recordTypes(const QByteArray& d, qint64 at, qint64& body)
{
    const qint64 start = at;
    // The header's size includes the bytes of the size itself, hence the start saved before the
    // read. A size of 4 at offset 100 puts the types at 101 to 103 and the first value at 104.
    body = start + varint(d, at);
    std::vector<qint64> types;
    while (at < body)
        types.push_back(varint(d, at));
    return types;
}

// Which value of an index entry a damage changes: one whose column another index holds too, one
// whose column only its own index holds, or the entry's rowid (the record's last value).
enum class EntryValue { Shared, Own, Rowid };

// One bit of an entry in the middle of each index leaf: of the last byte of its first value that
// takes bytes and whose column another index holds too (Shared) or only its own (Own), or a high
// bit of its rowid, which then names no row. A value changed can then be told from the row's
// only by the other indexes, or by none: either way the row on its tree is intact. A rowid
// changed is damaged only where the table has another index. The entries are short and lie
// whole on their page.
void flipIndexEntry(QByteArray& d, const DamageTarget& t, std::set<quint32>& hit, EntryValue which)
{
    // The caller's target decides how much is changed: one entry on each listed leaf, and nothing
    // at all on a leaf whose middle entry has no value of the wanted kind.
    const bool rowid = which == EntryValue::Rowid;
    // A table of one index: nothing tells the row its entry's rowid named.
    if (which != EntryValue::Own && t.indexLeaves.size() < 2)
        return;
    for (size_t leaf = 0; leaf < t.indexLeaves.size(); ++leaf) {
        const quint32 n = t.indexLeaves[leaf];
        const qint64 base = qint64(n - 1) * t.pageSize;
        // 10 marks an index leaf. The gtest assertions return from the function they stand in,
        // which needs it to return void, as the helpers here do.
        ASSERT_EQ(quint8(d[base]), 10);
        const quint32 cells = be16(d, base + 3);
        // A leaf's header takes 8 bytes and is followed by two-byte cell offsets, counted from the
        // start of the page. With 7 cells the middle one is number 3, whose offset stands at base
        // + 14.
        qint64 at = base + be16(d, base + 8 + 2 * (cells / 2));
        varint(d, at);   // payload size
        qint64 end = 0, last = 0;
        const std::vector<qint64> types = recordTypes(d, at, end);
        // An index entry holds its columns and then the rowid, so it has one value more than
        // heldElsewhere has flags for that leaf.
        ASSERT_EQ(types.size(), t.heldElsewhere[leaf].size() + 1);
        for (size_t i = 0; i < types.size(); ++i) {
            // end is moved past value i before the tests below, so end - 1 is the value's last
            // byte and end minus its size the first.
            end += valueSize(types[i]);
            const bool column = i < t.heldElsewhere[leaf].size();
            const bool wanted = rowid ? i + 1 == types.size()
                                      : column && t.heldElsewhere[leaf][i] == (which == EntryValue::Shared);
            // The first value that fits wins, since last is set once. Offset 0 lies in the file's
            // header and can be no value, so it serves as "none found".
            if (valueSize(types[i]) > 0 && wanted && !last)
                last = rowid ? end - valueSize(types[i]) : end - 1;
        }
        if (!last)
            continue;
        // A rowid stored in the two bytes 0x01 0x2c (300) becomes 0x41 0x2c (16684): 0x40 in its
        // first byte moves it far but leaves the sign bit alone. A column value changes by the
        // lowest bit of its last byte only, so it stays close to what it was.
        d[last] = char(d[last] ^ (rowid ? 0x40 : 0x01));
        hit.insert(n);
    }
}

// One bit of the cell count of a page: one that is set (fewer cells) or not (more). Its cells and
// content are as they were: a leaf's rows are no row a damage took, and only an interior page
// is counted hit (no row lies on it, and the one bit stands for what its cells lead to).
void flipCellCount(QByteArray& d, const DamageTarget& t, std::set<quint32>& hit, quint32 page, bool set)
{
    ASSERT_NE(page, 0u);
    // The count takes bytes 3 and 4 of the page header, and this is the lower of the two. It holds
    // for pages after the first, whose header starts at the page's first byte.
    const qint64 at = qint64(page - 1) * t.pageSize + 4;
    // To lower the count the search runs from bit 5 down, to raise it from bit 0 up. A count of 37
    // (binary 100101) loses bit 5 and becomes 5, or gains bit 1 and becomes 39. Where none of the
    // six bits is of the wanted kind, the count stays as it is.
    for (int bit = set ? 5 : 0; bit >= 0 && bit <= 5; bit += set ? -1 : 1)
        if (bool(quint8(d[at]) & (1 << bit)) == set) {
            d[at] = char(d[at] ^ (1 << bit));
            break;
        }
    if (page == t.interior)
        hit.insert(page);
}

// One bit of the first value of the middle row of a leaf that one index alone holds: the row's
// own bytes changed, its entry as the engine wrote it. The high bit of the value's first byte
// moves it far, so that the entry's neighbours tell the row, not the entry, changed.
void flipRowValue(QByteArray& d, const DamageTarget& t, std::set<quint32>& hit)
{
    ASSERT_NE(t.leaf, 0u);
    const qint64 base = qint64(t.leaf - 1) * t.pageSize;
    // 13 marks a table leaf. Its cells hold the payload size, the rowid and then the record, so
    // two integers are read before the record's header, where an index entry has one.
    ASSERT_EQ(quint8(d[base]), 13);
    const quint32 cells = be16(d, base + 3);
    qint64 at = base + be16(d, base + 8 + 2 * (cells / 2));
    varint(d, at);   // payload size
    varint(d, at);   // rowid
    qint64 value = 0;
    const std::vector<qint64> types = recordTypes(d, at, value);
    for (int column = 0; column < int(types.size()); ++column) {
        // heldOnce holds column positions, which are also the positions of the values in the
        // record. Null, 0 and 1 may take no bytes and then offer nothing to change, and neither
        // does an INTEGER PRIMARY KEY, which the record stores as Null.
        if (valueSize(types[column]) > 0 && std::count(t.heldOnce.begin(), t.heldOnce.end(), column)) {
            // A one-byte integer 5 becomes 69, and a text that starts with "A" (0x41) then starts
            // with 0x01. The sign bit and the length of the value stay the same.
            d[value] = char(d[value] ^ 0x40);
            hit.insert(t.leaf);
            return;
        }
        // Passed-over values still take room, so their sizes must be added for value to point at
        // the first byte of the next column.
        value += valueSize(types[column]);
    }
    FAIL() << "no value of the row that one index alone holds";
}

void cutTo(QByteArray& b, const DamageTarget& t, std::set<quint32>& hit, qint64 size)
{
    b.truncate(size);
    // A page cut in the middle counts as lost too. With pages of 4096 bytes and a size of 5 * 4096
    // + 1000, the division gives 5 and the hits start at page 6.
    for (quint32 n = quint32(size / t.pageSize) + 1; n <= t.pages; ++n)
        hit.insert(n);
}

// Page over written with page from's bytes, as a write the disk put in the wrong place leaves it.
void copyOver(QByteArray& d, const DamageTarget& t, std::set<quint32>& hit, quint32 from, quint32 over)
{
    // targetOf() leaves 0 where the file has no page of the wanted kind. The damage then changes
    // nothing and marks nothing.
    if (!from || !over)
        return;
    // mid() takes its own copy of the source page before replace() writes. Only the page written
    // over is marked, since the source keeps its bytes and its place.
    d.replace(qint64(over - 1) * t.pageSize, t.pageSize, d.mid(qint64(from - 1) * t.pageSize, t.pageSize));
    hit.insert(over);
}

// A leaf as the engine makes it before it holds a cell, where a write of the leaf never reached
// the disk and an earlier one of the page did.
void emptyLeafOver(QByteArray& d, const DamageTarget& t, std::set<quint32>& hit, quint32 leaf)
{
    if (!leaf)
        return;
    // The zeros already say that there is no free block, no cell and no fragmented byte. Only the
    // page type and the start of the content need a value.
    QByteArray p(t.pageSize, '\0');
    p[0] = char(13);
    put32(p, 4, 0);
    p[5] = char((t.pageSize >> 8) & 0xff);   // where the content starts: the page's end (65536 as 0)
    p[6] = char(t.pageSize & 0xff);
    p[7] = 0;
    d.replace(qint64(leaf - 1) * t.pageSize, t.pageSize, p);
    hit.insert(leaf);
}

// A leaf of the schema's tree lost: the trees whose entries it held lose what tells them, their pages
// hit with it.
void schemaLeafLost(QByteArray& d, const DamageTarget& t, std::set<quint32>& hit, bool zeroed)
{
    // 0 where the whole schema fits on page 1 and so has no leaf of its own to lose.
    if (!t.schemaLeaf)
        return;
    if (zeroed)
        zero(d, t, t.schemaLeaf, hit);
    else
        emptyLeafOver(d, t, hit, t.schemaLeaf);
}

// The entry of the second table a leaf of the schema names no longer reads: a type of its record's
// header that the engine reserves. The leaf reads but for that entry.
void schemaEntryUnread(QByteArray& d, const DamageTarget& t, std::set<quint32>& hit)
{
    if (!t.schemaLeaf)
        return;
    const qint64 at = qint64(t.schemaLeaf - 1) * t.pageSize;
    ASSERT_EQ(quint8(d[at]), 13);
    // Goes through the cells in the order of their keys and counts only those of tables; entries
    // of indexes in between are passed over. With fewer than two tables on the leaf nothing is
    // changed.
    for (quint32 i = 0, tables = 0; i < be16(d, at + 3); ++i) {
        qint64 cell = at + be16(d, at + 8 + 2 * qint64(i));
        varint(d, cell);   // the payload's size
        varint(d, cell);   // the key
        const qint64 record = cell;
        // The size is read from cell, which then stands at the first type, while record keeps the
        // start that the size counts from.
        const qint64 values = record + varint(d, cell);   // the header's size; cell: its first type
        // The first column of the schema is the kind of object, so the values of a table's entry
        // begin with the five bytes "table". The counter moves only where that comparison holds.
        if (d.mid(values, 5) == "table" && ++tables == 2) {
            // The type was 23, a text of (23 - 12) / 2 = 5 bytes, and 10 is reserved. Both take
            // one byte, so the other types and all the values stay where they were.
            d[cell] = char(10);
            hit.insert(t.schemaLeaf);
            return;
        }
    }
}

// The first child of an interior page turned to page to.
void firstChildTo(QByteArray& d, const DamageTarget& t, std::set<quint32>& hit, quint32 interior, quint32 to)
{
    if (!interior || !to)
        return;
    const qint64 at = qint64(interior - 1) * t.pageSize;
    ASSERT_EQ(quint8(d[at]), 5);
    // An interior page's header takes 12 bytes, so the first cell offset stands at 12, not at 8 as
    // on a leaf. The cell begins with the four-byte number of its left child; the key after it is
    // kept.
    put32(d, at + be16(d, at + 12), to);   // its first cell's child
    hit.insert(interior);
}

// The pages the free list names, the trunks aside.
std::set<quint32> freeLeaves(const QByteArray& d, const DamageTarget& t)
{
    std::set<quint32> out;
    // Byte 32 of the file names the first trunk page. Each trunk begins with the number of the
    // next one, 0 on the last, then the count of its entries, and then the entries at four bytes
    // each.
    for (quint32 trunk = be32(d, 32); trunk && out.size() < t.pages; trunk = be32(d, qint64(trunk - 1) * t.pageSize)) {
        const qint64 at = qint64(trunk - 1) * t.pageSize;
        for (quint32 i = 0; i < be32(d, at + 4); ++i)
            out.insert(be32(d, at + 8 + 4 * i));
    }
    return out;
}

// One bit of a child pointer of an interior page turned, so that it names a page the free list
// names (zeroed where the file zeroes what it frees): the first such bit of the first child where
// one is, else the first child turned to the list's first page.
void childToFree(QByteArray& d, const DamageTarget& t, std::set<quint32>& hit, quint32 interior)
{
    if (!interior)
        return;
    const qint64 base = qint64(interior - 1) * t.pageSize;
    ASSERT_EQ(quint8(d[base]), 5);
    const std::set<quint32> free = freeLeaves(d, t);
    ASSERT_FALSE(free.empty());
    const qint64 at = base + be16(d, base + 12);
    // The set is sorted, so this is the free page with the lowest number, whatever the order of
    // the entries on the trunk. It is used only where no single bit leads to a free page.
    quint32 to = *free.begin();
    // With child 12 and page 14 free, bit 0 gives 13, which is not free, and bit 1 gives 14, which
    // is taken. The bits are tried from the lowest up, so the smallest change wins.
    for (int bit = 0; bit < 32; ++bit)
        if (free.count(be32(d, at) ^ (1u << bit))) {
            to = be32(d, at) ^ (1u << bit);
            break;
        }
    put32(d, at, to);
    hit.insert(interior);
}

}

// The file must be intact, as everything but the free-list entry comes from the engine's own view
// of it. It is opened read-only, so that the page numbers still fit the bytes a test reads
// afterwards. The queries on dbstat need an engine built with that table.
DamageTarget targetOf(const QString& path, const QString& largestTable)
{
    DamageTarget t;
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path, dao::OpenMode::ReadOnly);
    t.pageSize = int(db.scalar(QStringLiteral("PRAGMA page_size")).toLong());
    t.pages = quint32(db.scalar(QStringLiteral("PRAGMA page_count")).toLong());
    dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"),
                                         {largestTable});
    QStringList indexes;
    for (; !rs.eof(); rs.moveNext())
        indexes << rs[QStringLiteral("name")].toText();
    rs.close();
    std::map<QString, std::vector<QString>> columns;   // each index's columns
    for (const QString& ix : indexes) {
        dao::Recordset c = db.openRecordset(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {ix});
        for (; !c.eof(); c.moveNext())
            columns[ix].push_back(c[QStringLiteral("name")].toText());
        c.close();
    }
    // Sorted by path, the leaves come from left to right in the tree and so in key order: front()
    // holds the lowest keys, back() the highest, and size() / 2 picks one with neighbours on both
    // sides where there are three or more.
    const auto leafPages = [&db](const QString& name) {
        dao::Recordset l = db.openRecordset(
            QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path"), {name});
        std::vector<quint32> pages;
        for (; !l.eof(); l.moveNext())
            pages.push_back(quint32(l[QStringLiteral("pageno")].toLong()));
        l.close();
        return pages;
    };
    for (const QString& ix : indexes) {
        const std::vector<quint32> leaves = leafPages(ix);
        // An index with a single leaf has that leaf as its root, and is passed over. The skip
        // comes before both lists grow, so they stay in step.
        if (leaves.size() < 2)
            continue;
        t.indexLeaves.push_back(leaves[leaves.size() / 2]);
        // Added together with the leaf, so that heldElsewhere[i] describes indexLeaves[i].
        // flipIndexEntry() reads the two side by side.
        std::vector<bool>& held = t.heldElsewhere.emplace_back();
        // One flag per column, in the order of the index. For two indexes on (A, B) and (B, C),
        // the first gets false for A and true for B.
        for (const QString& c : columns[ix])
            held.push_back(std::any_of(indexes.begin(), indexes.end(), [&](const QString& other) {
                return other != ix && std::count(columns[other].begin(), columns[other].end(), c) > 0;
            }));
    }
    {
        // Partial indexes list some rows only, and tell nothing of the others.
        dao::Recordset c = db.openRecordset(
            QStringLiteral("SELECT c.cid, (SELECT count(*) FROM pragma_index_list(?) l, pragma_index_info(l.name) i "
                           "WHERE l.partial = 0 AND i.cid = c.cid) AS holders FROM pragma_table_info(?) c ORDER BY c.cid"),
            {largestTable, largestTable});
        // Only columns with exactly one full index over them are kept: with none nothing could
        // show the change, and with two the row would be contradicted twice.
        for (; !c.eof(); c.moveNext())
            if (c[QStringLiteral("holders")].toLong() == 1)
                t.heldOnce.push_back(int(c[QStringLiteral("cid")].toLong()));
        c.close();
    }
    {
        // The engine does not show what a freed page still contains, so the file's bytes are read
        // directly for the search below.
        QFile f(path);
        const QByteArray b = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        dao::Recordset tables = db.openRecordset(QStringLiteral(
            "SELECT name, (SELECT count(*) FROM pragma_table_info(m.name)) AS cols FROM sqlite_master m WHERE type = 'table' "
            "AND name NOT LIKE 'sqlite%' AND EXISTS (SELECT 1 FROM pragma_index_list(m.name) WHERE partial = 0)"));
        std::vector<std::pair<QString, qint64>> indexed;
        for (; !tables.eof(); tables.moveNext())
            indexed.push_back({tables[QStringLiteral("name")].toText(), tables[QStringLiteral("cols")].toLong()});
        tables.close();
        // Without a free list the header holds 0 here and this offset means nothing. The test of
        // be32(b, 32) in the loop below keeps it from being used.
        const qint64 trunk = qint64(be32(b, 32) - 1) * t.pageSize;
        for (const auto& [name, cols] : indexed) {
            const std::vector<quint32> leaves = leafPages(name);
            const qint64 last = db.scalar(QStringLiteral("SELECT max(rowid) FROM \"%1\"").arg(name)).toLong();
            // Only the entries of the first trunk are searched, and the search is over for every
            // table as soon as one entry is found. Tables without a leaf page to point to are
            // passed over.
            for (quint32 i = 0; be32(b, 32) && !t.freedEntryAt && !leaves.empty() && i < be32(b, trunk + 4); ++i) {
                const qint64 page = qint64(be32(b, trunk + 8 + 4 * i) - 1) * t.pageSize;
                // A freed page that was zeroed has type 0 and drops out here. What remains are
                // former table leaves that still list their cells.
                if (quint8(b[page]) != 13 || be16(b, page + 3) == 0)
                    continue;
                qint64 at = page + be16(b, page + 8);   // its first cell: the lowest key
                varint(b, at);
                const qint64 key = varint(b, at);
                qint64 body = 0;
                // The page carries no table name, so the table is told by its number of columns,
                // and the key must lie beyond the table's last row. If the highest rowid left is
                // 5700, a freed leaf of as many columns that starts at key 5810 fits.
                if (qint64(recordTypes(b, at, body).size()) == cols && key > last) {
                    // This is the byte offset of the list entry, not a page number, so that the
                    // damage can write over the entry itself.
                    t.freedEntryAt = trunk + 8 + 4 * i;
                    t.lastLeaf = leaves.back();
                }
            }
        }
    }
    const std::vector<quint32> tableLeaves = leafPages(largestTable);
    // With 9 leaves this takes number 4, counted from 0, and the next line number 3, so leaf
    // directly follows leafBefore in key order. A table of a single leaf leaves leafBefore at 0.
    t.leaf = tableLeaves.empty() ? 0 : tableLeaves[tableLeaves.size() / 2];
    t.leafBefore = tableLeaves.size() < 2 ? 0 : tableLeaves[tableLeaves.size() / 2 - 1];
    const auto rootOf = [&db](const QString& table) {
        return quint32(db.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table}).toLong());
    };
    t.root = rootOf(largestTable);
    {
        // Each table whose root is an interior page: its rows, whether an index holds any of its
        // columns, and its columns' declared types.
        struct Table {
            QString name;
            qint64 rows;
            bool indexed;
            QString shape;
            int columns;
        };
        std::vector<Table> tables;
        dao::Recordset rs = db.openRecordset(QStringLiteral(
            "SELECT m.name, (SELECT count(*) FROM pragma_index_list(m.name)) AS indexes, "
            "(SELECT group_concat(type || \"notnull\", ',') FROM pragma_table_info(m.name)) AS shape, "
            "(SELECT count(*) FROM pragma_table_info(m.name)) AS columns FROM sqlite_master m "
            "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' AND m.rootpage IN (SELECT pageno FROM dbstat WHERE pagetype = 'internal')"));
        for (; !rs.eof(); rs.moveNext())
            tables.push_back({rs[QStringLiteral("name")].toText(), 0, rs[QStringLiteral("indexes")].toLong() > 0,
                              rs[QStringLiteral("shape")].toText(), int(rs[QStringLiteral("columns")].toLong())});
        rs.close();
        // Counted once the query above is closed; until then rows holds the 0 it was filled with.
        // The sort below needs the real numbers.
        for (Table& x : tables)
            x.rows = db.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(x.name)).toLong();
        // Most rows first. The searches below depend on it: from the front they find the largest
        // table that fits, and from the back the smallest.
        std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.rows > b.rows; });
        const auto bare = std::find_if(tables.begin(), tables.end(), [](const Table& x) { return !x.indexed; });
        if (bare != tables.end()) {
            t.bareRoot = rootOf(bare->name);
            const std::vector<quint32> leaves = leafPages(bare->name);
            t.bareLeaf = leaves.empty() ? 0 : leaves[leaves.size() / 2];
            t.bareFirstLeaf = leaves.empty() ? 0 : leaves.front();
            // SQLite accepts a record with fewer values than its table has columns, so a table at
            // least as wide can take in a leaf of the other as if the rows were its own. Comparing
            // addresses keeps a table from being paired with itself.
            const auto holder = std::find_if(tables.begin(), tables.end(), [&](const Table& x) {
                return &x != &*bare && !x.indexed && x.columns >= bare->columns;
            });
            if (holder != tables.end())
                t.holderInterior = rootOf(holder->name);
        }
        dao::Recordset shapes = db.openRecordset(QStringLiteral(
            "SELECT m.name, (SELECT group_concat(type || \"notnull\", ',') FROM pragma_table_info(m.name)) AS shape FROM sqlite_master m "
            "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%'"));
        // Counts every table of a shape, also those small enough to have a leaf as their root,
        // which the list above leaves out. A table can thus share its shape with one that is not
        // in tables.
        std::map<QString, int> ofShape;
        for (; !shapes.eof(); shapes.moveNext())
            ++ofShape[shapes[QStringLiteral("shape")].toText()];
        shapes.close();
        // The smallest: a code master.
        const auto shared = std::find_if(tables.rbegin(), tables.rend(), [&](const Table& x) { return ofShape[x.shape] > 1; });
        if (shared != tables.rend())
            t.sharedInterior = rootOf(shared->name);
        // b always comes after a in the sorted list, so twinRoot belongs to the table with at
        // least as many rows. The damages that copy a larger or a smaller table over its twin rely
        // on this order.
        for (auto a = tables.begin(); a != tables.end() && !t.twinRoot; ++a)
            for (auto b = a + 1; b != tables.end() && !t.twinRoot; ++b)
                if (a->indexed && b->indexed && a->shape == b->shape) {
                    t.twinRoot = rootOf(a->name);
                    t.twinOtherRoot = rootOf(b->name);
                }
    }
    {
        dao::Recordset rs = db.openRecordset(QStringLiteral(
            "SELECT m.rootpage, (SELECT count(*) FROM pragma_table_info(m.name)) AS columns, "
            "(SELECT count(*) FROM pragma_index_list(m.name) WHERE partial = 0) AS indexes, d.ncell, "
            "(SELECT group_concat(type || \"notnull\", ',') FROM pragma_table_info(m.name)) AS shape FROM sqlite_master m "
            "JOIN dbstat d ON d.pageno = m.rootpage AND d.pagetype = 'leaf' "
            "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' AND d.ncell > 0"));
        // These hold the best value so far for each choice. As the comparisons are strict, the
        // first of several equal tables is kept.
        qint64 most = 0, widest = 0, mostIndexed = 0;
        std::map<QString, std::map<qint64, quint32>> ofShape;   // shape -> rows -> root
        for (; !rs.eof(); rs.moveNext()) {
            const quint32 root = quint32(rs[QStringLiteral("rootpage")].toLong());
            const qint64 cells = rs[QStringLiteral("ncell")].toLong(), columns = rs[QStringLiteral("columns")].toLong();
            if (rs[QStringLiteral("indexes")].toLong() > 0) {
                // On a root that is itself a leaf each cell is one row, so ncell serves as the
                // number of rows.
                if (cells > mostIndexed)
                    t.indexedRootLeaf = root, mostIndexed = cells;
                // Two tables of one shape with the same number of rows share an entry, the later
                // replacing the earlier. More than one entry therefore means tables that differ in
                // their number of rows.
                ofShape[rs[QStringLiteral("shape")].toText()][cells] = root;
            } else if (cells > most) {
                t.narrowRootLeaf = root, most = cells;
            }
            // Indexed tables take part here as well, unlike in the choice of narrowRootLeaf. A
            // table of one row is passed over.
            if (columns > widest && cells > 1)
                t.wideRootLeaf = root, widest = columns;
        }
        rs.close();
        for (const auto& [shape, roots] : ofShape)
            if (roots.size() > 1 && !t.moreRootLeaf) {
                // The map is sorted by rows, so its first entry has the fewest and its last the
                // most. The first shape with two different numbers settles both pages.
                t.fewerRootLeaf = roots.begin()->second;
                t.moreRootLeaf = roots.rbegin()->second;
            }
        // The same page chosen for both leaves nothing to copy from one to the other. Setting both
        // to 0 makes copyOver() skip the damage.
        if (t.narrowRootLeaf == t.wideRootLeaf)
            t.narrowRootLeaf = t.wideRootLeaf = 0;
    }
    {
        // The schema's first leaf holds its lowest rowids: the entries of the first objects made.
        dao::Recordset rs = db.openRecordset(QStringLiteral(
            "SELECT pageno FROM dbstat WHERE name = 'sqlite_schema' AND pagetype = 'leaf' AND pageno > 1 ORDER BY path LIMIT 2"));
        // Page 1 is left out by the query, since it is the schema's root. No row here means a
        // schema that fits on it, and both page numbers are then not set.
        if (!rs.eof()) {
            t.schemaLeaf = quint32(rs[QStringLiteral("pageno")].toLong());
            rs.moveNext();
            t.schemaLeafNext = rs.eof() ? 0 : quint32(rs[QStringLiteral("pageno")].toLong());
        }
        rs.close();
    }
    // Takes the interior page with the most cells, which gives the damages to its cell count and
    // its children the most to work on. In a table of two levels this is the root.
    t.interior = quint32(db.scalar(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'internal' "
                                                  "ORDER BY ncell DESC LIMIT 1"),
                                   {largestTable})
                             .toLong());
    db.close();
    return t;
}

const std::vector<LikelyDamage>& likelyDamages()
{
    // Built once, on the first call. The entries whose second value is true touch only the file's
    // header or the free list. In the header, byte 16 starts the page size, 20 is the reserved
    // space, 32 the first trunk, 36 the free-page count and 56 the text encoding, where 2 means
    // UTF-16 instead of UTF-8. Each entry expects undamaged bytes: after the change to the
    // first-trunk pointer, "trunk zeroed" would hit another page.
    static const std::vector<LikelyDamage> all = {
        {"free-page count one more", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { put32(d, 36, be32(d, 36) + 1); }},
        {"free-page count, one bit", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { d[38] = char(d[38] ^ 0x04); }},
        {"first-trunk pointer, one bit", true,
         [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { d[35] = char(d[35] ^ 0x02); }},
        {"trunk zeroed", true, [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { zero(d, t, be32(d, 32), hit); }},
        {"one free-list entry, one bit", true,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>&) {
             // The entries start 8 bytes into the trunk, and 3 more lead to the low byte of the
             // first one. Its page number thus changes by one: 40 becomes 41, and 41 becomes 40.
             const qint64 at = qint64(be32(d, 32) - 1) * t.pageSize + 8 + 3;
             d[at] = char(d[at] ^ 0x01);
         }},
        {"one free-list entry turned to a leaf of the largest table", true,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>&) {
             // Without this check a target with no leaf would write page 0 into the list, which is
             // another damage than the one named.
             ASSERT_NE(t.leaf, 0u);
             put32(d, qint64(be32(d, 32) - 1) * t.pageSize + 8, t.leaf);
         }},
        {"a free-list entry that named a freed leaf of deleted rows turned to its table's last leaf", true,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>&) {
             // No page is marked as hit, because the leaf keeps its bytes and only the list claims
             // it. A file without such an entry is left unchanged.
             if (t.freedEntryAt)
                 put32(d, t.freedEntryAt, t.lastLeaf);
         }},
        {"page-size field zeroed", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { d[16] = d[17] = 0; }},
        {"reserved-byte field", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { d[20] = 8; }},
        {"encoding field", true, [](QByteArray& d, const DamageTarget&, std::set<quint32>&) { put32(d, 56, 2); }},
        {"cut to 97% of its pages", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { cutTo(d, t, hit, qint64(t.pages * 97 / 100) * t.pageSize); }},
        {"cut to 80% of its pages", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { cutTo(d, t, hit, qint64(t.pages * 80 / 100) * t.pageSize); }},
        {"cut inside a page at half", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) {
             // The 1000 bytes left of the last page are too few for a whole one, so cutTo() marks
             // that page as lost along with those after it.
             cutTo(d, t, hit, qint64(t.pages / 2) * t.pageSize + 1000);
         }},
        {"a leaf of each index of the largest table lost, and the page-size field", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) {
             // The table's own pages stay whole here; what is lost is one leaf of each index that
             // has at least two, and the page size that the header tells.
             ASSERT_FALSE(t.indexLeaves.empty());
             for (const quint32 n : t.indexLeaves)
                 zero(d, t, n, hit);
             d[16] = d[17] = 0;
         }},
        {"an interior page's cell count, one bit fewer", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { flipCellCount(d, t, hit, t.interior, true); }},
        {"an interior page's cell count, one bit more", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { flipCellCount(d, t, hit, t.interior, false); }},
        {"a leaf's cell count, one bit fewer", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { flipCellCount(d, t, hit, t.leaf, true); }},
        {"a leaf's cell count, one bit more", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { flipCellCount(d, t, hit, t.leaf, false); }},
        {"an interior page's child turned to a freed leaf", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) {
             ASSERT_NE(t.interior, 0u);
             // The first page the trunk names that still holds a table leaf's cells, else its first.
             const qint64 trunk = qint64(be32(d, 32) - 1) * t.pageSize;
             // The entry at trunk + 8 is read next, and it means something only where the trunk
             // has at least one.
             ASSERT_GT(be32(d, trunk + 4), 0u);
             quint32 freed = be32(d, trunk + 8);
             for (quint32 i = 0; i < be32(d, trunk + 4); ++i) {
                 const quint32 n = be32(d, trunk + 8 + 4 * i);
                 // The type alone is not enough: a leaf without cells would show no foreign rows,
                 // so the count must be above 0 as well.
                 if (quint8(d[qint64(n - 1) * t.pageSize]) == 13 && be16(d, qint64(n - 1) * t.pageSize + 3) > 0) {
                     freed = n;
                     break;
                 }
             }
             const qint64 at = qint64(t.interior - 1) * t.pageSize;
             put32(d, at + be16(d, at + 12), freed);   // its first cell's child
             hit.insert(t.interior);
         }},
        {"an interior page's right child, one bit", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) {
             ASSERT_NE(t.interior, 0u);
             // An interior page keeps its rightmost child in bytes 8 to 11 of the header, outside
             // the cells. Byte 11 is the lowest, so the pointer moves to a page next to the right
             // one.
             const qint64 at = qint64(t.interior - 1) * t.pageSize + 11;
             d[at] = char(d[at] ^ 0x01);
             hit.insert(t.interior);
         }},
        {"an index entry's value another index holds too, one bit", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { flipIndexEntry(d, t, hit, EntryValue::Shared); }},
        {"an index entry's value only its index holds, one bit", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { flipIndexEntry(d, t, hit, EntryValue::Own); }},
        {"a row's value one index alone holds, one bit", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { flipRowValue(d, t, hit); }},
        {"an index entry's rowid, one bit", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { flipIndexEntry(d, t, hit, EntryValue::Rowid); }},
        {"the largest table's root overwritten by a copy of one of its leaves", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { copyOver(d, t, hit, t.leaf, t.root); }},
        {"the root of the largest table without an index overwritten by a copy of one of its leaves", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { copyOver(d, t, hit, t.bareLeaf, t.bareRoot); }},
        {"a leaf of the largest table overwritten by a copy of the leaf after it", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { copyOver(d, t, hit, t.leaf, t.leafBefore); }},
        // Only over a free page of zeros: where freed pages keep their rows, the same bytes are what a
        // freed leaf copied over a live one leaves, and nothing tells the two apart.
        {"a zeroed free page overwritten by a copy of a leaf of a table without an index, or of the largest", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) {
             const std::set<quint32> free = freeLeaves(d, t);
             // The search runs from the highest page number down. freeLeaves() leaves the trunks
             // out, so the copy cannot break the list that names the free pages.
             const auto zeroed = std::find_if(free.rbegin(), free.rend(), [&](quint32 n) {
                 return d.mid(qint64(n - 1) * t.pageSize, t.pageSize).count('\0') == t.pageSize;
             });
             if (zeroed != free.rend())
                 copyOver(d, t, hit, t.bareLeaf ? t.bareLeaf : t.leaf, *zeroed);
         }},
        {"the root of a table with an index overwritten by a copy of a larger one of its shape", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { copyOver(d, t, hit, t.twinRoot, t.twinOtherRoot); }, true},
        {"the root of a table with an index overwritten by a copy of a smaller one of its shape", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { copyOver(d, t, hit, t.twinOtherRoot, t.twinRoot); }, true},
        {"the root leaf of the widest table overwritten by a copy of another table's root leaf", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { copyOver(d, t, hit, t.narrowRootLeaf, t.wideRootLeaf); }},
        {"the root leaf of a table with an index overwritten by a copy of one of its shape with more rows", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { copyOver(d, t, hit, t.moreRootLeaf, t.fewerRootLeaf); }, true},
        {"the root leaf of a table with an index overwritten by a copy of one of its shape with fewer rows", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { copyOver(d, t, hit, t.fewerRootLeaf, t.moreRootLeaf); }, true},
        {"the root leaf of a table with an index overwritten by an empty leaf", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { emptyLeafOver(d, t, hit, t.indexedRootLeaf); }, true},
        {"a leaf of the largest table overwritten by an empty leaf", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { emptyLeafOver(d, t, hit, t.leaf); }, true},
        {"a leaf of the largest table without an index overwritten by an empty leaf", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { emptyLeafOver(d, t, hit, t.bareLeaf); }},
        {"the root of the largest table without an index overwritten by an empty leaf", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { emptyLeafOver(d, t, hit, t.bareRoot); }},
        {"a leaf of the schema overwritten by an empty leaf", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { schemaLeafLost(d, t, hit, false); }, false, true},
        {"a leaf of the schema zeroed", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { schemaLeafLost(d, t, hit, true); }, false, true},
        {"a leaf of the schema overwritten by a copy of the next", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { copyOver(d, t, hit, t.schemaLeafNext, t.schemaLeaf); },
         false, true},
        {"an entry of a table on a leaf of the schema that no longer reads", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { schemaEntryUnread(d, t, hit); }, false, true},
        // Below the file's header: the schema's root, its leaves then off every tree.
        {"the schema's root overwritten by an empty leaf", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) {
             if (!t.schemaLeaf)
                 return;
             // The first 100 bytes of page 1 are the file's header and are kept, so the new leaf
             // is that much shorter and is written at offset 100.
             QByteArray p(t.pageSize - 100, '\0');
             p[0] = char(13);
             // The start of the content is counted from the beginning of the page, not from the
             // leaf's header. It is therefore the full page size, 0x10 0x00 for 4096, even though
             // p is 100 bytes shorter.
             p[5] = char((t.pageSize >> 8) & 0xff);
             p[6] = char(t.pageSize & 0xff);
             d.replace(100, p.size(), p);
             hit.insert(1);
         }},
        {"a code master's first child turned to a free page", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { childToFree(d, t, hit, t.sharedInterior); }},
        {"a child of a table without an index turned to a leaf of another such table", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { firstChildTo(d, t, hit, t.holderInterior, t.bareLeaf); }},
        {"a child of a table without an index turned to a leaf of another such table inside its bounds", false,
         [](QByteArray& d, const DamageTarget& t, std::set<quint32>& hit) { firstChildTo(d, t, hit, t.holderInterior, t.bareFirstLeaf); }},
    };
    return all;
}

namespace {

// Runs each group of statements in one transaction: through the program's data layer, or through
// a connection of the engine's own with secure_delete off, as another tool writes.
void runEach(const QString& path, const std::vector<std::vector<const char*>>& transactions, bool keepingDeleted)
{
    // Each group is committed before the next begins, so a deletion works on rows that already lie
    // on their pages and leaves whole pages free.
    if (!keepingDeleted) {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
        for (const std::vector<const char*>& statements : transactions) {
            dao::Transaction t(db);
            for (const char* sql : statements)
                db.execute(QString::fromUtf8(sql));
            t.commit();
        }
        db.close();
        return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The setting belongs to the connection and must come before the deletions. With it off, freed
    // pages and cells keep their old bytes, which is what the search for a freed leaf in
    // targetOf() needs.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const std::vector<const char*>& statements : transactions) {
        // The whole group goes to the engine as one script. If a statement fails, sqlite3_exec()
        // stops there and the COMMIT is not reached, so closing the connection drops what the
        // group had done. The test is marked as failed but goes on.
        QByteArray script("BEGIN;");
        for (const char* sql : statements)
            script += QByteArray(sql) + ";";
        EXPECT_EQ(sqlite3_exec(db, (script + "COMMIT;").constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
}

}

// Fills both files with rows made from a counter alone, so that every run gives the same data, and
// then deletes some of them to free pages. The tables must exist already. keepingDeleted decides
// whether the freed pages may still hold the deleted rows.
void fillAsAnOffice(const QString& masterPath, const QString& slipPath, bool keepingDeleted)
{
    // Tor gets 917 rows and keeps 617, and Sbn gets 90 and keeps 25. The rows made with 1 + i %
    // 617 name customers from 1 to 617 and so none of the deleted ones; a change to one of these
    // numbers must be made in all the places that use it, the slip file's included.
    runEach(masterPath,
            {{R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 917)
INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku, Tel, Yubin, Addr1, Addr2, TanCode, Sime, Seikyu)
SELECT i, 1 + i % 12, printf('ｶﾌﾞｼｷｶﾞｲｼｬ ﾄｸｲｻｷ%04d', i), printf('株式会社得意先%04d', i), printf('得意先%d', i),
       printf('03-%04d-%04d', i % 9000, i * 7 % 10000), printf('1%02d-%04d', i % 100, i), printf('東京都千代田区丸の内%d丁目', 1 + i % 9),
       CASE WHEN i % 3 = 0 THEN printf('第%dビル %d階', i % 40, 1 + i % 20) END, 1 + i % 8, CASE WHEN i % 2 = 0 THEN 20 ELSE 31 END, i FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 215)
INSERT INTO Sir (Code, SbnCode, kana, Namae, Ryaku, Tel, Addr1, Bank, Koza, Shiharai)
SELECT i, 1 + i % 5, printf('ｼｲﾚｻｷ%03d', i), printf('仕入先商事%03d株式会社', i), printf('仕入%d', i),
       printf('06-%04d-%04d', i, i * 3), printf('大阪府大阪市北区梅田%d-%d', i % 4, i % 30), 'みずほ銀行', printf('%07d', i * 13), i FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800)
INSERT INTO Hin (Code, HbnCode, kana, Namae)
SELECT printf('%013d', 4900000000000 + i * 37), 1 + i % 20, printf('ｼｮｳﾋﾝ%d', i), printf('商品%04d 規格%dx%d', i, i % 50, i % 7) FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 288)
INSERT INTO Tek (Tekiyo) SELECT printf('摘要 %d: 月末締め翌月末払い、振込手数料先方負担 %.*c', i, i % 60, '*') FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
INSERT INTO Tbn (Code, kana, Namae, Ryaku) SELECT i, printf('ﾄｸｲｻｷﾌﾞﾝﾙｲ%d', i), printf('得意先分類%02d（卸売・小売）', i), printf('分%d', i) FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 90)
INSERT INTO Sbn (Code, kana, Namae, Ryaku) SELECT i, printf('ｼｲﾚｻｷﾌﾞﾝﾙｲ%d', i), printf('仕入先分類%02d（メーカー）', i), printf('仕%d', i) FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45)
INSERT INTO Hbn (Code, kana, Namae, Ryaku) SELECT i, printf('ｼｮｳﾋﾝﾌﾞﾝﾙｲ%d', i), printf('商品分類%02d（食品・雑貨）', i), printf('品%d', i) FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
INSERT INTO Cku (Code, kana, Namae, Ryaku) SELECT i, printf('ﾁｸ%d', i), printf('地区%02d', i), printf('地%d', i) FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
INSERT INTO Chi (Code, kana, Namae, Ryaku) SELECT i, printf('ｹｲｼｮｳ%d', i), printf('敬称%02d', i), printf('敬%d', i) FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1333)
INSERT INTO Zip (Code, Addr) SELECT 10000 + i * 67 % 89999, printf('北海道札幌市中央区北%d条西%d丁目', i % 30, i % 20) FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2326)
INSERT INTO Zip7 (Code, Addr) SELECT 1000000 + i * 3671 % 8999999, printf('東京都港区芝%d丁目%d番', i % 9, i % 40) FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO Mei (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, UTanka, UGaku, TorCode, EigCode, Getudo)
SELECT 1000 + i / 4, 1 + i % 4, 0, printf('2024-%02d-%02d', 4 + i % 9, 1 + i % 28), printf('%013d', 4900000000000 + i * 37),
       printf('商品%04d', i), 1 + i % 9, 1000000 * (i % 50 + 1), 1000000 * (i % 50 + 1) * (1 + i % 9), 1 + i % 617, 1, 4 + i % 9 FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
INSERT INTO MeiT (Code, Namae, UGaku) SELECT i, printf('担当者%d', i), 10000 * i FROM n)"},
             {"DELETE FROM Tor WHERE Code > 617", "DELETE FROM Sbn WHERE Code > 25"}},
            keepingDeleted);
    // Dud gets four lines for each slip: i = 0 to 3 give Dno 1 with Eda 1 to 4, and i = 6399 gives
    // Dno 1600. The deletion above 1520 takes the last 80 slips, 320 lines written at the end of
    // the table. In Dud, Dno % 27 = 3 means that (i / 4) % 9 is 2 and so month 6, of which it
    // takes one slip in three, leaving gaps spread over the table.
    runEach(slipPath,
            {{R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1600)
INSERT INTO Dur (EigCode, Dno, Hizuke, TorCode, Tekiyo, Kubun) SELECT 1, i, printf('2024-%02d-%02d', 4 + i % 9, 1 + i % 28), 1 + i % 617, printf('摘要%d', i % 40), i % 2 FROM n)",
              R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 6399)
INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, UTanka, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag)
SELECT 1 + i / 4, 1 + i % 4, 0, printf('2024-%02d-%02d', 4 + (i / 4) % 9, 1 + (i / 4) % 28), printf('%013d', 4900000000000 + (i % 800) * 37),
       printf('商品%04d 規格%dx%d', i % 800, i % 50, i % 7), 1 + i % 9, 1000000 * (i % 50 + 1), 1000000 * (i % 50 + 1) * (1 + i % 9),
       1 + (i / 4) % 617, 100000 * (i % 50 + 1), 1, 1, 4 + (i / 4) % 9, CASE WHEN i % 5 = 0 THEN -1 ELSE 0 END FROM n)"},
             // The last slips of the year, and every third slip of one month, deleted.
             {"DELETE FROM Dud WHERE Dno > 1520 OR Dno % 27 = 3"},
             {"DELETE FROM Dur WHERE Dno > 1520 OR Dno % 27 = 3"}},
            keepingDeleted);
}
