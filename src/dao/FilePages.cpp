#include "dao/FilePages.h"

#include <sqlite3.h>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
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

BtreePage parseBtree(const QByteArray& b, int at, int usable, bool countMayLie = true);

// The usable size at which a page's b-tree content accounts for every byte, read as one of the
// pages pages of pageSize; 0 when it does at none the reserved-byte field can give. exact: no
// payload spills from it, so the size does not depend on where payloads are cut.
int accountedUsable(const QByteArray& b, int at, int pageSize, qint64 pages, bool& exact)
{
    const BtreePage first = parseBtree(b, at, pageSize, false);
    if (first.type == 0 || first.cells < 0 || first.used < qMax(480, pageSize - 255) || first.used > pageSize)
        return 0;
    // A payload's share on the page depends on the usable size: read again at the one found,
    // and each spilling payload must lead to a page of the file.
    const BtreePage p = parseBtree(b, at, int(first.used), false);
    exact = true;
    for (const PageCell& c : p.cell) {
        if (c.overflow && (c.overflow < 2 || c.overflow > pages))
            return 0;
        exact = exact && c.size == c.local.size();
    }
    return p.accounted && p.used == first.used ? int(p.used) : 0;
}

// The page size and reserved bytes at which the file's pages account for their content. A part
// of the true size cuts most pages' content off. A multiple of it splits no page, but only
// pages whose payloads spill at the true size can account at it, so the smallest size that
// a good share of pages prove is the one. The reserved bytes are those the most pages with
// no spilling payload prove, whose content does not depend on where payloads are cut.
std::pair<int, int> provenGeometry(QFile& f)
{
    const qint64 size = f.size();
    std::map<int, std::map<int, std::pair<int, int>>> votes;   // size -> reserved -> exact, all
    for (int p = 512; p <= 65536; p *= 2) {
        const qint64 pages = size / p;
        const qint64 step = std::max<qint64>(1, pages / 256);
        for (qint64 n = 1; n <= pages; n += step) {
            if (!f.seek((n - 1) * p))
                break;
            const QByteArray b = f.read(p);
            if (b.size() != p)
                break;
            bool exact = false;
            if (const int usable = accountedUsable(b, n == 1 ? kHeaderSize : 0, p, pages, exact)) {
                auto& v = votes[p][p - usable];
                v.first += exact;
                ++v.second;
            }
        }
    }
    auto score = [](const std::map<int, std::pair<int, int>>& byReserved) {
        int most = 0;
        for (const auto& [r, v] : byReserved)
            most = std::max(most, v.second);
        return most;
    };
    int best = 0;
    for (const auto& [p, byReserved] : votes)
        best = std::max(best, score(byReserved));
    for (const auto& [p, byReserved] : votes) {
        if (score(byReserved) * 4 < best)
            continue;
        std::pair<int, int> most{-1, -1};
        int reserved = 0;
        for (const auto& [r, v] : byReserved)
            if (v > most) {
                most = v;
                reserved = r;
            }
        return {p, reserved};
    }
    return {0, 0};
}

const char* const kSchemaTypes[] = {"table", "index", "view", "trigger"};

// The encoding a text's bytes are written in, where they tell: text in UTF-16 has an even
// length, and the zero bytes of its ASCII characters lie on one side; UTF-8 holds none.
int encodingOfText(const QByteArray& t)
{
    if (t.size() % 2)
        return t.contains('\0') ? 0 : 1;
    int even = 0, odd = 0;
    for (int i = 0; i < t.size(); ++i)
        if (t[i] == '\0')
            ++(i % 2 ? odd : even);
    return even && !odd ? 3 : odd && !even ? 2 : 0;
}

// The encoding the file's schema records are written in, else the one its text is; 0 when
// nothing tells.
int provenEncoding(PageFile& pf)
{
    int votes[4] = {0, 0, 0, 0};
    auto recordsOf = [&](quint32 n, const std::function<void(const std::vector<Field>&)>& use) {
        for (const PageCell& c : pf.btree(n).cell) {
            QByteArray payload;
            std::vector<Field> f;
            if (c.ok && pf.payload(c, &payload) && decodeRecord(payload, f))
                use(f);
        }
    };
    for (const TreeLeaf& leaf : pf.tableTree(1).leaves)
        if (leaf.page)
            recordsOf(leaf.page, [&](const std::vector<Field>& f) {
                if (f.size() != 5 || f[0].kind != Field::Text)
                    return;
                for (const char* type : kSchemaTypes) {
                    const QByteArray u8(type);
                    QByteArray le, be;
                    for (const char c : u8) {
                        le.append(c).append('\0');
                        be.append('\0').append(c);
                    }
                    const int e = f[0].bytes == u8 ? 1 : f[0].bytes == le ? 2 : f[0].bytes == be ? 3 : 0;
                    if (e)
                        votes[e] += 1000;
                }
            });
    if (votes[1] + votes[2] + votes[3] == 0) {
        const quint32 step = std::max<quint32>(1, pf.pageCount() / 256);
        for (quint32 n = 2; n <= pf.pageCount(); n += step)
            if (pf.btree(n).type == LeafTable)
                recordsOf(n, [&](const std::vector<Field>& f) {
                    for (const Field& v : f)
                        if (v.kind == Field::Text)
                            ++votes[encodingOfText(v.bytes)];
                });
    }
    int best = 0;
    for (int e = 1; e <= 3; ++e)
        if (votes[e] > (best ? votes[best] : 0))
            best = e;
    return best;
}

const QByteArray kMark("SQLite format 3\0", 16);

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
    const bool mark = h.startsWith(kMark) && isPageSize(ps);
    const int reserved = quint8(h[20]);
    const quint32 encoding = be32(h, 56);
    const auto [size, spare] = provenGeometry(f);
    if (size) {
        l.pageSize = size;
        l.reserved = spare;
    } else if (mark) {
        l.pageSize = int(ps);
        l.reserved = reserved;
    } else {
        return l;
    }
    {
        PageFile pf(path, l);
        l.encoding = provenEncoding(pf);
    }
    l.encodingProven = l.encoding != 0;
    if (!l.encodingProven)
        l.encoding = mark && encoding >= 1 && encoding <= 3 ? int(encoding) : 1;
    // A new file tells no encoding until its first table.
    l.fieldsSound = isPageSize(ps) && int(ps) == l.pageSize && reserved == l.reserved
        && (int(encoding) == l.encoding || (encoding == 0 && l.encoding == 1));
    l.headerSound = mark && l.fieldsSound;
    const quint32 pages = be32(h, 28);
    // The engine goes by the page count only when the change counter matches its copy, and
    // by the file's size otherwise.
    const bool trusted = l.headerSound && pages > 0 && be32(h, 92) == be32(h, 24);
    l.miscounted = f.size() % l.pageSize != 0 || (trusted && f.size() != qint64(pages) * l.pageSize);
    if (trusted)
        l.headerPages = pages;
    return l;
}

int headerEncoding(const QString& path)
{
    QFile f(path);
    const QByteArray h = f.open(QIODevice::ReadOnly) ? f.read(kHeaderSize) : QByteArray();
    const quint32 e = h.size() == kHeaderSize && h.startsWith(kMark) ? be32(h, 56) : 0;
    return e >= 1 && e <= 3 ? int(e) : 0;
}

int attachedEncoding(const QString& path)
{
    const FileLayout l = readFileLayout(path);
    return l.pageSize && (l.headerSound || l.encodingProven) ? l.encoding : headerEncoding(path);
}

QByteArray mendedHeader(QByteArray h, const FileLayout& l, quint32 pageCount)
{
    const bool mark = h.startsWith(kMark);
    h = h.left(kHeaderSize);
    h.append(QByteArray(kHeaderSize - h.size(), '\0'));
    h.replace(0, kMark.size(), kMark);
    putBe16(h, 16, l.pageSize == 65536 ? 1 : quint32(l.pageSize));
    for (const int at : {18, 19})   // write and read versions: rollback journal or WAL
        if (h[at] != 1 && h[at] != 2)
            h[at] = 1;
    h[20] = char(l.reserved);
    h[21] = 64;   // payload fractions, fixed
    h[22] = 32;
    h[23] = 32;
    putBe32(h, 28, pageCount);
    // Counted as valid by the engine only when it matches the change counter.
    putBe32(h, 92, be32(h, 24));
    const quint32 format = be32(h, 44);
    if (format < 1 || format > 4)
        putBe32(h, 44, 4);
    putBe32(h, 56, quint32(l.encoding));
    if (!mark) {
        // Nothing of a header whose mark is gone is trusted that could change how pages read.
        putBe32(h, 52, 0);   // no pointer-map pages
        putBe32(h, 64, 0);
        putBe32(h, 96, quint32(SQLITE_VERSION_NUMBER));
    }
    std::fill(h.begin() + 72, h.begin() + 92, '\0');
    return h;
}

PageFile::PageFile(const QString& path, int pageSize) : f_(path), pageSize_(pageSize), usable_(pageSize)
{
    if (pageSize_ < 512 || !f_.open(QIODevice::ReadOnly))
        return;
    const QByteArray h = f_.read(kHeaderSize);
    if (h.size() == kHeaderSize) {
        usable_ = pageSize_ - quint8(h[20]);
        const quint32 enc = be32(h, 56);
        encoding_ = enc == 2 || enc == 3 ? int(enc) : 1;
    }
    open(path);
}

PageFile::PageFile(const QString& path, const FileLayout& layout)
    : f_(path), pageSize_(layout.pageSize), usable_(layout.pageSize - layout.reserved), encoding_(layout.encoding),
      told_(layout.headerPages)
{
    if (pageSize_ >= 512 && f_.open(QIODevice::ReadOnly))
        open(path);
}

void PageFile::open(const QString& path)
{
    pages_ = quint32(std::min<qint64>(f_.size() / pageSize_, std::numeric_limits<quint32>::max()));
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

namespace {

// The page read as holding that many cells.
BtreePage parseCells(const QByteArray& b, int at, int usable_, int cells)
{
    BtreePage p;
    const quint8 type = quint8(b[at]);
    p.type = type;
    const bool leaf = type == LeafTable || type == LeafIndex;
    const bool table = type == LeafTable || type == InteriorTable;
    const int hdr = at + (leaf ? 8 : 12);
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
        const int size = int(be16(b, int(fb) + 2));
        bytes += size;
        const int end = std::min(int(fb) + size, usable_);
        p.staleFreeBlock = p.staleFreeBlock
            || std::any_of(b.constData() + fb + 4, b.constData() + std::max(end, int(fb) + 4), [](char c) { return c != 0; });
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
    if (whole)
        p.used = content + bytes;
    return p;
}

// A page whose cells do not fill its content area as its count gives them, but do exactly at
// one count a bit away, is read at that count: one bit of the count damaged explains it, where
// the cell pointers past the true count hold what an engine that keeps deleted bytes left there.
// Not where a page only weighs a page size or a trunk's layout (countMayLie false): a count read
// another way proves no geometry, and the search would cost every page of every size tried.
BtreePage parseBtree(const QByteArray& b, int at, int usable_, bool countMayLie)
{
    if (b.size() < at + 12)
        return {};
    const quint8 type = quint8(b[at]);
    if (type != LeafTable && type != InteriorTable && type != LeafIndex && type != InteriorIndex)
        return {};
    const int told = int(be16(b, at + 3));
    BtreePage p = parseCells(b, at, usable_, told);
    if (p.accounted || !countMayLie)
        return p;
    std::optional<BtreePage> other;
    for (int bit = 0; bit < 16; ++bit) {
        BtreePage q = parseCells(b, at, usable_, told ^ (1 << bit));
        if (!q.accounted)
            continue;
        if (other)
            return p;
        other = std::move(q);
    }
    return other ? std::move(*other) : p;
}

}

BtreePage PageFile::btree(quint32 n)
{
    return parseBtree(page(n), n == 1 ? kHeaderSize : 0, usable_);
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
        if (next < 2 || next > pages_ || count >= pages_ || (claim && !claim(next))) {
            namedBeyond(next);
            return false;
        }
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

FreeList PageFile::freeList()
{
    FreeList out;
    const QByteArray h = page(1);
    if (h.isEmpty())
        return out;
    const quint32 total = be32(h, 36);
    // A trunk is taken only whole: one that does not read is no proof of any page it names.
    for (quint32 trunk = be32(h, 32); trunk != 0;) {
        if (trunk < 2 || trunk > pages_ || out.pages.count(trunk) || out.pages.size() + out.past.size() >= total)
            return out;
        const QByteArray t = page(trunk);
        if (t.isEmpty())
            return out;
        const quint32 leaves = be32(t, 4);
        if (leaves > quint32(usable_ / 4 - 2))
            return out;
        std::set<quint32> these{trunk};
        std::set<quint32> past;
        for (quint32 i = 0; i < leaves; ++i) {
            const quint32 leaf = be32(t, 8 + 4 * int(i));
            // A page the file had before it was cut short.
            if (leaf > pages_ && leaf <= told_ && !out.past.count(leaf) && past.insert(leaf).second)
                continue;
            if (leaf < 2 || leaf > pages_ || out.pages.count(leaf) || !these.insert(leaf).second)
                return out;
        }
        out.pages.insert(these.begin(), these.end());
        out.past.insert(past.begin(), past.end());
        trunk = be32(t, 0);
    }
    out.whole = out.pages.size() == total;
    return out;
}

namespace {

// The pages a page of a free-list trunk's layout names: none where it has no such layout.
std::set<quint32> trunkNames(const QByteArray& t, quint32 n, quint32 pages, int usable)
{
    std::set<quint32> named;
    if (t.isEmpty() || parseBtree(t, 0, usable, false).type != 0)
        return named;
    const quint32 next = be32(t, 0), leaves = be32(t, 4);
    if (next > pages || next == 1 || leaves == 0 || leaves > quint32(usable / 4 - 2))
        return named;
    for (quint32 i = 0; i < leaves; ++i) {
        const quint32 leaf = be32(t, 8 + 4 * int(i));
        if (leaf < 2 || leaf > pages || leaf == n || !named.insert(leaf).second)
            return {};
    }
    return named;
}

}

bool PageFile::trunkShaped(quint32 n) { return !trunkNames(page(n), n, pages_, usable_).empty(); }

bool PageFile::mapPage(quint32 n)
{
    // The header names the largest root only in an auto-vacuum file; its map pages are the second
    // and every one after as many pages as a map page has entries for.
    if (!mapEvery_) {
        const QByteArray h = page(1);
        mapEvery_ = h.size() >= 56 && be32(h, 52) != 0 && usable_ >= 5 ? quint32(usable_ / 5 + 1) : 0;
    }
    return *mapEvery_ && n >= 2 && (n - 2) % *mapEvery_ == 0;
}

std::set<quint32> PageFile::freedByShape()
{
    std::set<quint32> out;
    for (quint32 n = 2; n <= pages_; ++n) {
        const std::set<quint32> named = trunkNames(page(n), n, pages_, usable_);
        out.insert(named.begin(), named.end());
    }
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
            file_.namedBeyond(page);
            if (page > file_.pageCount())
                out.beyond.push_back(page);
            gap(lo, hi, depth);
            return;
        }
        out.pages.push_back(page);
        if (!seen_.insert(page).second) {
            // A leaf named twice: one of the two pointers is wrong. It stands where the bounds hold
            // its keys; the other place is a gap.
            const auto at = leafAt_.find(page);
            if (at != leafAt_.end() && keysWithin(page, lo, hi) && !keysWithin(page, out.leaves[at->second].lo, out.leaves[at->second].hi)) {
                TreeLeaf& before = out.leaves[at->second];
                before.page = 0;
                leafAt_[page] = out.leaves.size();
                out.leaves.push_back({lo, hi, page, depth});
                return;
            }
            gap(lo, hi, depth);
            return;
        }
        const BtreePage p = file_.btree(page);
        if (p.type == LeafTable && p.cells >= 0) {
            leafAt_[page] = out.leaves.size();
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
        int open = 0;   // children of a gap that waits for its upper bound
        for (const PageCell& c : p.cell) {
            const bool fits = c.ok && (!prev || c.rowid > *prev) && (!hi || c.rowid <= *hi);
            if (!fits) {
                ++open;
                continue;
            }
            if (open)
                gap(prev, c.rowid, depth + 1, open);
            open = 0;
            // After a gap, the child's lower bound is the last key that read.
            walk(c.child, prev, c.rowid, depth + 1);
            prev = c.rowid;
        }
        if (open)
            gap(prev, hi, depth + 1, open);
        walk(p.right, prev, hi, depth + 1);
    }

    TableTree out;

private:
    void gap(std::optional<qint64> lo, std::optional<qint64> hi, int depth, int subtrees = 1)
    {
        out.leaves.push_back({lo, hi, 0, depth, subtrees});
    }
    // Every key of the leaf lies in (lo, hi].
    bool keysWithin(quint32 page, std::optional<qint64> lo, std::optional<qint64> hi)
    {
        const BtreePage p = file_.btree(page);
        return p.cells > 0 && std::all_of(p.cell.begin(), p.cell.end(), [&](const PageCell& c) {
                   return c.ok && (!lo || c.rowid > *lo) && (!hi || c.rowid <= *hi);
               });
    }

    PageFile& file_;
    std::set<quint32> seen_;
    std::map<quint32, size_t> leafAt_;   // where each leaf stands in out.leaves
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
            namedBeyond(n);
            if (n > pages_)
                t.beyond.push_back(n);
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
