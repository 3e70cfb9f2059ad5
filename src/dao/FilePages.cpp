#include "dao/FilePages.h"

#include <sqlite3.h>

#include <QFile>

#include <algorithm>
#include <set>

namespace dao::detail {

namespace {

constexpr int kHeaderSize = 100;
constexpr unsigned char kInteriorTable = 5;
constexpr unsigned char kLeafTable = 13;
constexpr unsigned char kInteriorIndex = 2;
constexpr unsigned char kLeafIndex = 10;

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

bool isPageSize(quint32 n) { return n >= 512 && n <= 65536 && (n & (n - 1)) == 0; }

// The b-tree header of page 1 (at byte 100) fits a page of this size.
bool firstPageFits(const QByteArray& page1, int pageSize)
{
    if (page1.size() < kHeaderSize + 12)
        return false;
    const quint8 type = quint8(page1[kHeaderSize]);
    if (type != kLeafTable && type != kInteriorTable)
        return false;
    const int hdr = kHeaderSize + (type == kLeafTable ? 8 : 12);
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
// tree fits and the most later pages start like b-tree pages.
int guessPageSize(QFile& f)
{
    const qint64 size = f.size();
    f.seek(0);
    const QByteArray page1 = f.read(65536);
    int best = 0;
    double bestScore = -1;
    for (quint32 p = 512; p <= 65536; p *= 2) {
        if (size % p != 0 || !firstPageFits(page1, int(p)))
            continue;
        const qint64 pages = size / p;
        int looked = 0, like = 0;
        for (qint64 n = 2; n <= pages && looked < 64; ++n, ++looked) {
            f.seek((n - 1) * p);
            const QByteArray first = f.read(1);
            const quint8 t = first.isEmpty() ? 0 : quint8(first[0]);
            if (t == kInteriorTable || t == kLeafTable || t == kInteriorIndex || t == kLeafIndex)
                ++like;
        }
        const double score = looked == 0 ? 0.5 : double(like) / looked;
        if (score > bestScore) {
            bestScore = score;
            best = int(p);
        }
    }
    return bestScore >= 0.5 ? best : 0;
}

class Walker {
public:
    Walker(QFile& f, int pageSize) : f_(f), pageSize_(pageSize), pages_(f.size() / pageSize) {}

    void walk(quint32 page, std::optional<qint64> lo, std::optional<qint64> hi, int depth)
    {
        if (page < 1 || page > pages_ || depth > 40 || !seen_.insert(page).second) {
            out.push_back({lo, hi, -1});
            return;
        }
        f_.seek(qint64(page - 1) * pageSize_);
        const QByteArray b = f_.read(pageSize_);
        const int at = page == 1 ? kHeaderSize : 0;
        if (b.size() != pageSize_) {
            out.push_back({lo, hi, -1});
            return;
        }
        const quint8 type = quint8(b[at]);
        const int cells = int(be16(b, at + 3));
        if (type == kLeafTable) {
            out.push_back({lo, hi, at + 8 + 2 * cells <= pageSize_ ? cells : -1});
            return;
        }
        if (type != kInteriorTable || at + 12 + 2 * cells > pageSize_ || cells == 0) {
            out.push_back({lo, hi, -1});
            return;
        }
        // Read every divider first: a page that does not hold together is one damaged range.
        std::vector<std::pair<quint32, qint64>> children;
        std::optional<qint64> prev = lo;
        for (int i = 0; i < cells; ++i) {
            const int ptr = int(be16(b, at + 12 + 2 * i));
            qint64 key = 0;
            if (ptr < at + 12 + 2 * cells || ptr + 5 > pageSize_ || !varint(b, ptr + 4, key)
                || (prev && key < *prev) || (hi && key > *hi)) {
                out.push_back({lo, hi, -1});
                return;
            }
            children.emplace_back(be32(b, ptr), key);
            prev = key;
        }
        prev = lo;
        for (const auto& [child, key] : children) {
            walk(child, prev, key, depth + 1);
            prev = key;
        }
        walk(be32(b, at + 8), prev, hi, depth + 1);
    }

    std::vector<RowidRange> out;

private:
    QFile& f_;
    int pageSize_;
    qint64 pages_;
    std::set<quint32> seen_;
};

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
    return l;
}

QByteArray freshHeader(int pageSize, quint32 pageCount)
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
    putBe32(h, 56, 1);           // UTF-8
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

std::vector<RowidRange> leafRanges(const QString& path, int pageSize, quint32 rootPage)
{
    QFile f(path);
    if (pageSize <= 0 || !f.open(QIODevice::ReadOnly))
        return {RowidRange{}};
    Walker w(f, pageSize);
    w.walk(rootPage, std::nullopt, std::nullopt, 0);
    return w.out;
}

}
