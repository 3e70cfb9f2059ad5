#pragma once
// Internal to the data layer: a look at a database file's pages without the engine, for the
// repair. It tells the page size (also when the file's first 100 bytes are damaged), whether
// the file's pages differ from what its header counts, and reads b-tree pages, their cells,
// overflow chains and records as they lie, each value as the bytes the file stores.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace dao::detail {

// What a file's pages prove of its layout. The page size and the bytes reserved at each page's
// end are those at which its b-tree pages account for every byte of their content; the text
// encoding is the one its schema's records are written in, else its text's. The header's own
// fields are taken only where the pages tell nothing.
struct FileLayout {
    int pageSize = 0;           // 0: cannot be told (not a database)
    int reserved = 0;
    // The header's mark is whole and its page size, reserved bytes and encoding are the ones the
    // pages prove: the engine reads the file as it lies, and the header's free list may be trusted.
    bool headerSound = false;
    // The same, the mark aside: the header's other fields, its free list's among them, may be
    // trusted as far as the pages bear them out.
    bool fieldsSound = false;
    // The file does not hold the whole pages that its header counts: cut short, ending inside a
    // page, or holding pages past a count that the engine trusts (and so cannot read).
    bool miscounted = false;
    int encoding = 1;   // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    bool encodingProven = false;   // by the file's schema or text, not by its header alone
    quint32 headerPages = 0;       // the pages the header counts where the engine goes by it; 0: none
};

FileLayout readFileLayout(const QString& path);

// The encoding a file's header tells where its mark is whole; 0 when it tells none.
int headerEncoding(const QString& path);

// The encoding a file attached with another one has, or will have once repaired: its header's
// while the header is sound, else the one its pages prove, else its header's; 0 when none tells.
// A damaged header's field would otherwise pass on to the other file's repair.
int attachedEncoding(const QString& path);

// The header a mended copy gets: the file's own first 100 bytes with the fields the layout
// proves, the page count of the copy, and the mark, so the engine reads the pages as they lie.
// Its free list and counters are kept as they were.
QByteArray mendedHeader(QByteArray header, const FileLayout& layout, quint32 pageCount);

// One value of a record as the file stores it: text stays in the file's encoding, byte for byte.
struct Field {
    enum Kind : quint8 { Null, Int, Real, Text, Blob };
    Kind kind = Null;
    qint64 i = 0;
    double d = 0;
    QByteArray bytes;   // text or blob

    bool isNumber() const { return kind == Int || kind == Real; }
    // The same stored value (an integer and a real of the same value are the same).
    bool sameAs(const Field& o) const;
};

// A record's values; false when they do not fill its payload exactly.
bool decodeRecord(const QByteArray& payload, std::vector<Field>& out);

// A cell of a b-tree page, its payload not yet followed into its overflow pages.
struct PageCell {
    qint64 rowid = 0;       // table cells
    quint32 child = 0;      // interior cells
    qint64 size = 0;        // payload size (none in table interior cells)
    QByteArray local;       // the payload's bytes on the page
    quint32 overflow = 0;   // its first overflow page; 0 when it has none
    bool ok = false;        // the cell lies within the page
};

enum PageType : quint8 { InteriorIndex = 2, InteriorTable = 5, LeafIndex = 10, LeafTable = 13 };

// A b-tree page read on its own. type is 0 for a page of no b-tree type; cells is the count its
// header gives (-1 when that does not fit the page). accounted: the cells, free blocks and
// fragments fill the content area exactly, so the count can be trusted.
struct BtreePage {
    quint8 type = 0;
    int cells = -1;
    bool accounted = false;
    qint64 used = 0;     // where its cells, free blocks and fragments end (when they read)
    quint32 right = 0;   // interior pages: the rightmost child
    // A free block holds bytes other than zeros: the engine that wrote the page leaves deleted
    // cells as they were (its secure_delete off), and so the pages it frees too.
    bool staleFreeBlock = false;
    std::vector<PageCell> cell;
};

// One leaf of a table tree as the walk from the root meets it, in key order: the keys lo < key
// <= hi that its parents give it (no bound when empty). page 0: a part of the tree that could
// not be read (a damaged interior page, a page of no table type, one met twice), at depth levels
// below the root.
struct TreeLeaf {
    std::optional<qint64> lo;
    std::optional<qint64> hi;
    quint32 page = 0;
    int depth = 0;
    int subtrees = 1;   // page 0: how many children of the page above it stands for

    // The keys its tree leads to it: above lo, up to hi.
    bool holds(qint64 k) const { return (!lo || k > *lo) && (!hi || k <= *hi); }
    // Whether it holds one of keys, which rise.
    bool holdsAny(const std::vector<qint64>& keys) const
    {
        const auto it = lo ? std::upper_bound(keys.begin(), keys.end(), *lo) : keys.begin();
        return it != keys.end() && (!hi || *it <= *hi);
    }
};

struct TableTree {
    std::vector<TreeLeaf> leaves;
    std::vector<quint32> pages;    // every page the walk reached, each time it reached it
    std::vector<quint32> beyond;   // the pages it names past the file's end
};

// An index tree: the pages it reaches, each time it reaches one. whole: every page reached was
// an index page whose cells and content read whole, none met twice.
struct IndexTree {
    std::vector<quint32> pages;
    std::vector<quint32> beyond;   // the pages it names past the file's end
    bool whole = true;
};

// The pages of a database file read as they lie, without the engine. Damaged bytes give an
// empty page or fewer cells, never a read outside the page; each page is read a bounded number
// of times. A WAL beside the file is read through, as the engine reads it: its pages up to its
// last commit.
// The pages of the free list with its trunks, as far as it reads; whole: it reads to its end and
// holds the count the header gives, none of them cut off.
struct FreeList {
    std::set<quint32> pages;
    std::set<quint32> past;   // the pages it names past the end of a file cut short
    bool whole = false;
};

class PageFile {
public:
    // Reserved bytes and encoding as the file's header gives them, or as the layout proves them.
    PageFile(const QString& path, int pageSize);
    PageFile(const QString& path, const FileLayout& layout);
    quint32 pageCount() const { return pages_; }
    // The pages the file had: the header's count where the engine goes by it, else those the
    // file holds unless a page past its end is named (then 0: how many were cut off is unknown).
    quint32 pagesTold() const { return told_ >= pages_ ? told_ : namedBeyond_ ? 0 : pages_; }
    // A tree or chain named page n, which the file does not hold.
    void namedBeyond(quint32 n) { namedBeyond_ = namedBeyond_ || n > pages_; }
    // The page that holds the byte range the engine locks: never used, whatever the file's size.
    quint32 lockBytePage() const { return pageSize_ > 0 ? quint32(0x40000000 / pageSize_) + 1 : 0; }
    int usable() const { return usable_; }
    // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    int encoding() const { return encoding_; }
    // Empty when the page is not in the file.
    QByteArray page(quint32 n);
    BtreePage btree(quint32 n);
    FreeList freeList();
    // The pages that pages of a free-list trunk's shape name, found without the header: a page of
    // no b-tree type whose next trunk is a page of the file or none, whose count fits the page,
    // and whose entries are distinct pages of the file. Such a page proves no page live; a page it
    // names may be freed, so no tree that reaches one proves anything.
    std::set<quint32> freedByShape();
    // The page has a free-list trunk's layout: a next trunk, and a count of distinct pages it names.
    bool trunkShaped(quint32 n);
    // A pointer-map page of an auto-vacuum file, by its place.
    bool mapPage(quint32 n);
    TableTree tableTree(quint32 root);
    IndexTree indexTree(quint32 root);
    // Follows a cell's overflow chain: claim is asked for each page (false stops it), and out
    // gets the whole payload. False when the chain is not one of exactly the cell's length.
    bool payload(const PageCell& c, QByteArray* out, const std::function<bool(quint32)>& claim = {});
    // The most children of a table interior page.
    qint64 fanout() const { return (usable_ - 12) / 7 + 1; }

private:
    void open(const QString& path);
    void readWal(const QString& path);

    QFile f_;
    QFile wal_;
    std::map<quint32, qint64> frames_;   // the WAL's latest committed copy of a page: where it lies
    int pageSize_;
    int usable_;
    int encoding_ = 1;
    quint32 pages_ = 0;
    quint32 told_ = 0;
    bool namedBeyond_ = false;
    std::optional<quint32> mapEvery_;   // 0: no map pages
};

}
