#pragma once
// Internal to the data layer: a look at a database file's pages without the engine, for the
// repair. It tells the page size (also when the file's first 100 bytes are damaged), whether
// the file's pages differ from what its header counts, and which rowid ranges the leaf pages of a table hold, so the
// repair can read each leaf on its own and count what a damaged one held.
#include <QByteArray>
#include <QString>

#include <optional>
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
// number of rows the page holds, -1 when the page (or the subtree it stands for) is unreadable.
struct RowidRange {
    std::optional<qint64> lo;
    std::optional<qint64> hi;
    int cells = -1;
};

// The leaf ranges of the table whose root page is rootPage, in key order. A damaged root
// gives one unbounded range of unknown size.
std::vector<RowidRange> leafRanges(const QString& path, int pageSize, quint32 rootPage);

}
