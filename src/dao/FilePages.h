#pragma once
// Internal to the data layer: a look at a database file's pages without the engine, for the
// repair. It tells the page size (also when the file's first 100 bytes are damaged), whether
// the file's pages differ from what its header counts, and which rowid ranges the leaf pages of a table hold, so the
// repair can read each leaf on its own and count what a damaged one held.
#include "dao/SqliteDetail.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace dao::detail {

struct FileLayout {
    int pageSize = 0;           // 0: cannot be told (not a database)
    bool headerSound = false;   // the header's own mark and page size were readable
    // The file does not hold the whole pages that its header counts: cut short, ending inside a
    // page, or holding pages past a count that the engine trusts (and so cannot read).
    bool miscounted = false;
};

FileLayout readFileLayout(const QString& path);

// A header for a file whose own one is damaged: the fixed fields of a UTF-8 file of that page
// size and page count, without a free list.
QByteArray freshHeader(int pageSize, quint32 pageCount);

// A sound header with its page count set to pageCount (the whole pages the file has).
QByteArray headerWithPageCount(QByteArray header, quint32 pageCount);

// The keys of one leaf page of a table: lo < rowid <= hi (no bound when empty). cells is the
// number of rows the page holds, -1 when the page (or the subtree it stands for) is unreadable;
// page is the leaf, 0 then.
struct RowidRange {
    std::optional<qint64> lo;
    std::optional<qint64> hi;
    int cells = -1;
    quint32 page = 0;

    bool holds(qint64 rowid) const { return (!lo || rowid > *lo) && (!hi || rowid <= *hi); }
};

// A row as one cell of a table leaf stores it: its key and its record's values (fewer than the
// table's columns when columns were added after it was written).
struct LeafRow {
    qint64 rowid = 0;
    std::vector<Cell> values;
};

// A table leaf read on its own. cells is the count its header gives, -1 when the page is no
// table leaf; rows are the cells that decode whole. accounted: the cells, free blocks and
// fragments fill the page's content area exactly, so the count can be trusted.
struct LeafPage {
    int cells = -1;
    bool accounted = false;
    std::vector<LeafRow> rows;
};

// The pages of a database file read as they lie, without the engine: for the repair, which reads
// the leaves of a table itself, and finds them where the tree above them cannot be trusted.
// Damaged bytes give an empty page or fewer rows, never a read outside the page. A WAL beside
// the file is read through, as the engine reads it: its pages up to its last commit.
class PageFile {
public:
    PageFile(const QString& path, int pageSize);
    quint32 pageCount() const { return pages_; }
    // Empty when the page is not in the file.
    QByteArray page(quint32 n);
    LeafPage leaf(quint32 n);
    // The pages on the free list (free pages can still look like the leaves they were).
    std::set<quint32> freePages();
    // The leaf ranges of the table whose root page is root, in key order. A damaged root gives
    // one unbounded range of unknown size.
    std::vector<RowidRange> leafRanges(quint32 root);
    // Every b-tree page (table or index) reached from root through interior pages.
    void treePages(quint32 root, std::set<quint32>& out);

private:
    void readWal(const QString& path);
    qint64 localSize(qint64 size) const;
    bool payload(const QByteArray& b, int at, qint64 size, QByteArray& out);

    QFile f_;
    QFile wal_;
    std::map<quint32, qint64> frames_;   // the WAL's latest committed copy of a page: where it lies
    int pageSize_;
    int usable_;
    int encoding_ = 1;
    quint32 pages_ = 0;
};


}
