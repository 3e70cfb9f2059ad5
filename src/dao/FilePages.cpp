#include "dao/FilePages.h"

#include <sqlite3.h>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

namespace dao::detail {

namespace {

constexpr int kHeaderSize = 100;





quint32 be16(const QByteArray& b, int at)
{
    return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
}

quint32 be32(const QByteArray& b, int at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

void putBe16(QByteArray& b, int at, quint32 v)
{
    b[at] = char((v >> 8) & 0xff);
    b[at + 1] = char(v & 0xff);
}

void putBe32(QByteArray& b, int at, quint32 v)
{
    putBe16(b, at, v >> 16);
    putBe16(b, at + 2, v & 0xffff);
}

// SQLite's variable-length integer; false when it runs past the end.
bool varint(const QByteArray& b, int at, qint64& out)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (at + i >= b.size())
            return false;
        const quint8 c = quint8(b[at + i]);
        if (i == 8) {
            v = (v << 8) | c;
            break;
        }
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80))
            break;
    }
    out = qint64(v);
    return true;
}

// The length of the varint at at; 0 when it runs past the end.
int varintLength(const QByteArray& b, int at, qint64& out)
{
    if (!varint(b, at, out))
        return 0;
    int n = 1;
    while (n < 9 && quint8(b[at + n - 1]) & 0x80)
        ++n;
    return n;
}

bool isPageSize(quint32 n) { return n >= 512 && n <= 65536 && (n & (n - 1)) == 0; }

// The b-tree header of page 1 (at byte 100) fits a page of this size.
bool firstPageFits(const QByteArray& page1, int pageSize)
{
    if (page1.size() < kHeaderSize + 12)
        return false;
    const quint8 type = quint8(page1[kHeaderSize]);
    if (type != LeafTable && type != InteriorTable)
        return false;
    const int hdr = kHeaderSize + (type == LeafTable ? 8 : 12);
    const quint32 cells = be16(page1, kHeaderSize + 3);
    quint32 content = be16(page1, kHeaderSize + 5);
    if (content == 0)
        content = 65536;
    if (hdr + 2 * int(cells) > pageSize || int(content) > pageSize || int(content) < hdr + 2 * int(cells))
        return false;
    if (page1.size() < hdr + 2 * int(cells))
        return false;
    for (quint32 i = 0; i < cells; ++i) {
        const quint32 p = be16(page1, hdr + 2 * int(i));
        if (p < content || int(p) >= pageSize)
            return false;
    }
    return true;
}

// The page size of a file whose header is damaged: the smallest size at which page 1's
// tree fits and nearly the most later pages start like b-tree pages (a multiple of the true
// size sees true page starts too, and may see fewer damaged ones).
int guessPageSize(QFile& f)
{
    const qint64 size = f.size();
    f.seek(0);
    const QByteArray page1 = f.read(65536);
    std::vector<std::pair<int, double>> scores;
    for (quint32 p = 512; p <= 65536; p *= 2) {
        if (size % p != 0 || !firstPageFits(page1, int(p)))
            continue;
        const qint64 pages = size / p;
        int looked = 0, like = 0;
        for (qint64 n = 2; n <= pages && looked < 64; ++n, ++looked) {
            f.seek((n - 1) * p);
            const QByteArray first = f.read(1);
            const quint8 t = first.isEmpty() ? 0 : quint8(first[0]);
            if (t == InteriorTable || t == LeafTable || t == InteriorIndex || t == LeafIndex)
                ++like;
        }
        scores.push_back({int(p), looked == 0 ? 0.5 : double(like) / looked});
    }
    double best = 0;
    for (const auto& s : scores)
        best = std::max(best, s.second);
    for (const auto& [size, score] : scores)
        if (best >= 0.5 && score >= 0.8 * best)
            return size;
    return 0;
}
}

FileLayout readFileLayout(const QString& path)
{
    FileLayout l;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 512)
        return l;
    const QByteArray h = f.read(kHeaderSize);
    quint32 ps = be16(h, 16);
    if (ps == 1)
        ps = 65536;
    if (h.startsWith(QByteArrayLiteral("SQLite format 3\0")) && isPageSize(ps)) {
        l.headerSound = true;
        l.pageSize = int(ps);
        const quint32 pages = be32(h, 28);
        // The engine goes by the page count only when the change counter matches its copy, and
        // by the file's size otherwise.
        const bool trusted = pages > 0 && be32(h, 92) == be32(h, 24);
        l.miscounted = f.size() % ps != 0 || (trusted && f.size() != qint64(pages) * ps);
        return l;
    }
    l.pageSize = guessPageSize(f);
    // The schema's text on the first page tells the encoding the header no longer does.
    f.seek(0);
    const QByteArray first = f.read(l.pageSize ? l.pageSize : 512);
    const QString create = QStringLiteral("CREATE ");
    const QByteArray le(reinterpret_cast<const char*>(create.utf16()), create.size() * 2);
    QByteArray be = le;
    for (int i = 0; i + 1 < be.size(); i += 2)
        std::swap(be[i], be[i + 1]);
    if (!first.contains(create.toLatin1()))
        l.encoding = first.contains(le) ? 2 : first.contains(be) ? 3 : 1;
    return l;
}

QByteArray freshHeader(int pageSize, quint32 pageCount, int encoding)
{
    QByteArray h(kHeaderSize, '\0');
    const char mark[] = "SQLite format 3";
    std::copy(mark, mark + sizeof mark, h.begin());   // with its closing zero byte
    putBe16(h, 16, pageSize == 65536 ? 1 : quint32(pageSize));
    h[18] = 1;    // write and read versions: rollback journal
    h[19] = 1;
    h[21] = 64;   // payload fractions, fixed
    h[22] = 32;
    h[23] = 32;
    putBe32(h, 24, 1);           // change counter
    putBe32(h, 28, pageCount);
    putBe32(h, 40, 1);           // schema cookie
    putBe32(h, 44, 4);           // schema format
    putBe32(h, 56, quint32(encoding));
    putBe32(h, 92, 1);           // the page count is valid
    putBe32(h, 96, quint32(SQLITE_VERSION_NUMBER));
    return h;
}

QByteArray headerWithPageCount(QByteArray header, quint32 pageCount)
{
    if (header.size() < kHeaderSize)
        return header;
    putBe32(header, 28, pageCount);
    // Counted as valid by the engine only when it matches the change counter.
    putBe32(header, 92, be32(header, 24));
    return header;
}

PageFile::PageFile(const QString& path, int pageSize) : f_(path), pageSize_(pageSize), usable_(pageSize)
{
    if (pageSize_ < 512 || !f_.open(QIODevice::ReadOnly))
        return;
    pages_ = quint32(std::min<qint64>(f_.size() / pageSize_, std::numeric_limits<quint32>::max()));
    const QByteArray h = f_.read(kHeaderSize);
    if (h.size() == kHeaderSize) {
        usable_ = pageSize_ - quint8(h[20]);
        const quint32 enc = be32(h, 56);
        encoding_ = enc == 2 || enc == 3 ? int(enc) : 1;
    }
    if (usable_ < 480)
        pages_ = 0;
    else
        readWal(path + QStringLiteral("-wal"));
}

void PageFile::readWal(const QString& path)
{
    wal_.setFileName(path);
    if (!wal_.open(QIODevice::ReadOnly))
        return;
    const QByteArray h = wal_.read(32);
    if (h.size() != 32 || (be32(h, 0) & ~1u) != 0x377f0682 || be32(h, 8) != quint32(pageSize_))
        return;
    // Each frame's checksum goes on from the one before; the words are big-endian when the
    // magic number's low bit is set, else little-endian.
    const bool big = be32(h, 0) & 1;
    quint32 s0 = 0, s1 = 0;
    auto sum = [&](const QByteArray& b, int from, int to) {
        for (int i = from; i + 8 <= to; i += 8) {
            const quint32 x0 = big ? be32(b, i) : qFromLittleEndian<quint32>(b.constData() + i);
            const quint32 x1 = big ? be32(b, i + 4) : qFromLittleEndian<quint32>(b.constData() + i + 4);
            s0 += x0 + s1;
            s1 += x1 + s0;
        }
    };
    sum(h, 0, 24);
    if (s0 != be32(h, 24) || s1 != be32(h, 28))
        return;
    std::map<quint32, qint64> pending;
    for (qint64 at = 32;; at += 24 + pageSize_) {
        const QByteArray frame = wal_.seek(at) ? wal_.read(24 + pageSize_) : QByteArray();
        if (frame.size() != 24 + pageSize_ || be32(frame, 8) != be32(h, 16) || be32(frame, 12) != be32(h, 20))
            break;
        sum(frame, 0, 8);
        sum(frame, 24, frame.size());
        if (s0 != be32(frame, 16) || s1 != be32(frame, 20))
            break;
        pending[be32(frame, 0)] = at + 24;
        if (const quint32 size = be32(frame, 4)) {   // a commit: the file's size in pages after it
            for (const auto& [n, where] : pending)
                frames_[n] = where;
            pending.clear();
            pages_ = size;
        }
    }
}

QByteArray PageFile::page(quint32 n)
{
    if (n < 1 || n > pages_)
        return {};
    const auto frame = frames_.find(n);
    QFile& from = frame == frames_.end() ? f_ : wal_;
    if (!from.seek(frame == frames_.end() ? qint64(n - 1) * pageSize_ : frame->second))
        return {};
    QByteArray b = from.read(pageSize_);
    return b.size() == pageSize_ ? b : QByteArray();
}

namespace {

qint64 beInt(const QByteArray& b, int at, int len)
{
    quint64 v = len > 0 && quint8(b[at]) & 0x80 ? ~quint64(0) : 0;
    for (int i = 0; i < len; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return qint64(v);
}

constexpr int kFixedSize[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};

qint64 contentSize(qint64 type) { return type < 10 ? kFixedSize[type] : (type - 12) / 2; }

// How much of a payload of this size lies on the page itself.
qint64 localSize(qint64 size, qint64 usable, bool tableLeaf)
{
    const qint64 x = tableLeaf ? usable - 35 : ((usable - 12) * 64 / 255) - 23;
    if (size <= x)
        return size;
    const qint64 m = ((usable - 12) * 32 / 255) - 23;
    const qint64 k = m + ((size - m) % (usable - 4));
    return k <= x ? k : m;
}

}

bool Field::sameAs(const Field& o) const
{
    if (isNumber() && o.isNumber()) {
        if (kind == Int && o.kind == Int)
            return i == o.i;
        const double a = kind == Int ? double(i) : d;
        const double b = o.kind == Int ? double(o.i) : o.d;
        return a == b;
    }
    return kind == o.kind && bytes == o.bytes;
}

bool decodeRecord(const QByteArray& p, std::vector<Field>& values)
{
    values.clear();
    qint64 hdr = 0;
    int at = varintLength(p, 0, hdr);
    if (at == 0 || hdr < at || hdr > p.size())
        return false;
    std::vector<qint64> types;
    qint64 body = hdr;
    while (at < hdr) {
        qint64 t = 0;
        const int len = varintLength(p, at, t);
        if (len == 0 || t < 0 || t == 10 || t == 11 || t > (qint64(1) << 32))
            return false;
        at += len;
        types.push_back(t);
        body += contentSize(t);
    }
    if (at != hdr || body != p.size() || types.empty())
        return false;
    int v = int(hdr);
    for (const qint64 t : types) {
        const int n = int(contentSize(t));
        Field f;
        if (t == 0) {
            f.kind = Field::Null;
        } else if (t <= 6) {
            f.kind = Field::Int;
            f.i = beInt(p, v, n);
        } else if (t == 7) {
            const quint64 bits = quint64(beInt(p, v, 8));
            f.kind = Field::Real;
            std::memcpy(&f.d, &bits, sizeof f.d);
        } else if (t == 8 || t == 9) {
            f.kind = Field::Int;
            f.i = t - 8;
        } else {
            f.kind = t % 2 == 0 ? Field::Blob : Field::Text;
            f.bytes = p.mid(v, n);
        }
        values.push_back(std::move(f));
        v += n;
    }
    return true;
}

BtreePage PageFile::btree(quint32 n)
{
    BtreePage p;
    const QByteArray b = page(n);
    const int at = n == 1 ? kHeaderSize : 0;
    if (b.isEmpty())
        return p;
    const quint8 type = quint8(b[at]);
    if (type != LeafTable && type != InteriorTable && type != LeafIndex && type != InteriorIndex)
        return p;
    p.type = type;
    const bool leaf = type == LeafTable || type == LeafIndex;
    const bool table = type == LeafTable || type == InteriorTable;
    const int hdr = at + (leaf ? 8 : 12);
    const int cells = int(be16(b, at + 3));
    if (hdr + 2 * cells > usable_)
        return p;
    p.cells = cells;
    if (!leaf)
        p.right = be32(b, at + 8);
    int content = int(be16(b, at + 5));
    if (content == 0)
        content = 65536;
    // The content area holds every cell, free block and fragment once: bytes counts them.
    bool whole = content >= hdr + 2 * cells && content <= usable_;
    qint64 bytes = quint8(b[at + 7]);
    for (quint32 fb = be16(b, at + 1), prev = 0; fb != 0; prev = fb, fb = be16(b, int(fb))) {
        if (fb <= prev || int(fb) < content || int(fb) + 4 > usable_) {
            whole = false;
            break;
        }
        bytes += be16(b, int(fb) + 2);
    }
    p.cell.resize(size_t(cells));
    for (int i = 0; i < cells; ++i) {
        PageCell& c = p.cell[size_t(i)];
        const int start = int(be16(b, hdr + 2 * i));
        int pos = start;
        bool ok = start >= hdr + 2 * cells && start < usable_;
        if (ok && !leaf) {
            ok = pos + 4 <= usable_;
            if (ok)
                c.child = be32(b, pos);
            pos += 4;
        }
        int len = 0;
        if (ok && type != InteriorTable) {
            len = varintLength(b, pos, c.size);
            ok = len > 0 && c.size >= 0 && c.size <= (qint64(1) << 31);
            pos += len;
        }
        if (ok && table) {
            len = varintLength(b, pos, c.rowid);
            ok = len > 0;
            pos += len;
        }
        if (ok && type != InteriorTable) {
            const qint64 local = localSize(c.size, usable_, type == LeafTable);
            const bool spills = local < c.size;
            ok = pos + local + (spills ? 4 : 0) <= usable_;
            if (ok) {
                c.local = b.mid(pos, int(local));
                pos += int(local);
                if (spills) {
                    c.overflow = be32(b, pos);
                    pos += 4;
                }
            }
        }
        c.ok = ok && pos <= usable_;
        if (!c.ok) {
            whole = false;
            continue;
        }
        bytes += std::max(4, pos - start);
    }
    p.accounted = whole && bytes == usable_ - content;
    return p;
}

bool PageFile::payload(const PageCell& c, QByteArray* out, const std::function<bool(quint32)>& claim)
{
    if (out)
        *out = c.local;
    qint64 need = c.size - c.local.size();
    if (c.overflow == 0)
        return need == 0;
    quint32 next = c.overflow;
    const qint64 per = usable_ - 4;
    for (quint32 count = 0; need > 0; ++count) {
        if (next < 2 || next > pages_ || count >= pages_ || (claim && !claim(next)))
            return false;
        const QByteArray o = page(next);
        // A page of nothing but zeros is a lost sector more often than a chain's last page.
        if (o.isEmpty() || (o.count('\0') == o.size()))
            return false;
        const qint64 take = std::min(per, need);
        if (out)
            out->append(o.constData() + 4, int(take));
        need -= take;
        next = be32(o, 0);
    }
    return next == 0;
}

std::optional<std::set<quint32>> PageFile::freeList()
{
    const QByteArray h = page(1);
    if (h.isEmpty())
        return std::nullopt;
    const quint32 total = be32(h, 36);
    std::set<quint32> out;
    for (quint32 trunk = be32(h, 32); trunk != 0;) {
        if (trunk < 2 || trunk > pages_ || !out.insert(trunk).second || out.size() > total)
            return std::nullopt;
        const QByteArray t = page(trunk);
        if (t.isEmpty())
            return std::nullopt;
        const quint32 leaves = be32(t, 4);
        if (leaves > quint32(usable_ / 4 - 2))
            return std::nullopt;
        for (quint32 i = 0; i < leaves; ++i) {
            const quint32 leaf = be32(t, 8 + 4 * int(i));
            if (leaf < 2 || leaf > pages_ || !out.insert(leaf).second)
                return std::nullopt;
        }
        trunk = be32(t, 0);
    }
    if (out.size() != total)
        return std::nullopt;
    return out;
}

namespace {

constexpr int kMaxDepth = 40;

class TableWalker {
public:
    explicit TableWalker(PageFile& file) : file_(file) {}

    void walk(quint32 page, std::optional<qint64> lo, std::optional<qint64> hi, int depth)
    {
        if (page < 1 || page > file_.pageCount() || depth > kMaxDepth) {
            gap(lo, hi, depth);
            return;
        }
        out.pages.push_back(page);
        if (!seen_.insert(page).second) {
            gap(lo, hi, depth);
            return;
        }
        const BtreePage p = file_.btree(page);
        if (p.type == LeafTable && p.cells >= 0) {
            out.leaves.push_back({lo, hi, page, depth});
            return;
        }
        if (p.type != InteriorTable || p.cells <= 0) {
            gap(lo, hi, depth);
            return;
        }
        // A cell that cannot be read, or whose key is out of order, is a gap up to the next key
        // that reads; the children of the others are walked.
        std::optional<qint64> prev = lo;
        bool open = false;   // a gap waits for its upper bound
        for (const PageCell& c : p.cell) {
            const bool fits = c.ok && (!prev || c.rowid > *prev) && (!hi || c.rowid <= *hi);
            if (!fits) {
                open = true;
                continue;
            }
            if (open)
                gap(prev, c.rowid, depth + 1);
            open = false;
            // After a gap, the child's lower bound is the last key that read.
            walk(c.child, prev, c.rowid, depth + 1);
            prev = c.rowid;
        }
        if (open)
            gap(prev, hi, depth + 1);
        walk(p.right, prev, hi, depth + 1);
    }

    TableTree out;

private:
    void gap(std::optional<qint64> lo, std::optional<qint64> hi, int depth) { out.leaves.push_back({lo, hi, 0, depth}); }

    PageFile& file_;
    std::set<quint32> seen_;
};

}

TableTree PageFile::tableTree(quint32 root)
{
    TableWalker w(*this);
    if (pages_ == 0)
        w.out.leaves.push_back({});
    else
        w.walk(root, std::nullopt, std::nullopt, 0);
    return w.out;
}

IndexTree PageFile::indexTree(quint32 root)
{
    IndexTree t;
    std::set<quint32> seen;
    std::vector<std::pair<quint32, int>> todo{{root, 0}};
    while (!todo.empty()) {
        const auto [n, depth] = todo.back();
        todo.pop_back();
        if (n < 1 || n > pages_ || depth > kMaxDepth) {
            t.whole = false;
            continue;
        }
        t.pages.push_back(n);
        if (!seen.insert(n).second) {
            t.whole = false;
            continue;
        }
        const BtreePage p = btree(n);
        if ((p.type != LeafIndex && p.type != InteriorIndex) || p.cells < 0) {
            t.whole = false;
            continue;
        }
        t.whole = t.whole && p.accounted;
        for (const PageCell& c : p.cell) {
            if (!c.ok)
                t.whole = false;
            else if (p.type == InteriorIndex)
                todo.push_back({c.child, depth + 1});
        }
        if (p.type == InteriorIndex)
            todo.push_back({p.right, depth + 1});
    }
    return t;
}

}
