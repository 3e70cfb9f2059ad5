// The repair keeps a row only where it proves it its table's, with its own key and its own
// cells, byte for byte; every other row is counted lost, never moved or brought back. Files are
// written by the engine as another program would, then damaged byte by byte.
#include "support/DamagedPage.h"

#include "dao/DbError.h"
#include "dao/Maintenance.h"
#include "dao/Repair.h"

#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>
#include <limits>
#include <map>
#include <random>

namespace {

using Rows = std::map<qint64, QByteArray>;   // rowid -> each value's storage class and bytes
using Tables = std::map<QString, Rows>;

struct Format {
    const char* name;
    int pageSize;
    int reserved;
    const char* encoding;
};

class RepairProofTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath("r.db"); }

    // A fresh file of that format made by the script.
    void make(const char* sql, const Format& f = {"1 KiB", 1024, 0, "UTF-8"})
    {
        QFile::remove(path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        run(db, QStringLiteral("PRAGMA encoding = '%1'; PRAGMA page_size = %2").arg(f.encoding).arg(f.pageSize));
        if (f.reserved) {
            int n = f.reserved;
            ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &n), SQLITE_OK);
        }
        run(db, QString::fromUtf8(sql));
        sqlite3_close(db);
        pageSize_ = f.pageSize;
    }
    static void run(sqlite3* db, const QString& sql)
    {
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    void run(const QString& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open(path().toUtf8().constData(), &db);
        run(db, sql);
        sqlite3_close(db);
    }
    // Inserts each text as bytes the engine does not look at (any encoding, UTF-8 or not).
    void insertBytes(const char* table, const std::vector<std::pair<qint64, QByteArray>>& rows)
    {
        sqlite3* db = nullptr;
        sqlite3_open(path().toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(table).toUtf8().constData(), -1, &s, nullptr);
        for (const auto& [id, bytes] : rows) {
            sqlite3_bind_int64(s, 1, id);
            sqlite3_bind_text(s, 2, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // Every row of the table: its rowid and each value's storage class and stored bytes.
    Rows rows(const QString& table) const
    {
        Rows out;
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        QStringList parts;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("PRAGMA table_info(%1)").arg(table).toUtf8().constData(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString c = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
            parts << QStringLiteral("typeof(%1) || ':' || hex(%1)").arg(c);
        }
        sqlite3_finalize(s);
        const QByteArray sql = QStringLiteral("SELECT rowid, %1 FROM %2").arg(parts.join(" || '|' || "), table).toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        int rc = 0;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            out[sqlite3_column_int64(s, 0)] = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }
    Tables snapshot(const QStringList& tables) const
    {
        Tables out;
        for (const QString& t : tables)
            out[t] = rows(t);
        return out;
    }

    qint64 scalar(const QString& sql) const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr);
        const qint64 v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return v;
    }
    quint32 root(const char* table) const
    {
        return quint32(scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table)));
    }
    // A table leaf's cells as the engine wrote them: where each starts, its key, and where
    // its overflow pointer lies (0: none).
    struct LeafCell {
        int at;
        qint64 rowid;
        int overflowAt;
        QByteArray bytes;   // the cell as it lies on the page, its overflow pointer with it
    };
    static qint64 varintAt(const QByteArray& p, int& at) { return readVarint(p, at); }
    // The storage classes of the record in a table leaf's first cell, as its header gives them.
    std::vector<qint64> firstRecordTypes(const QByteArray& p) const
    {
        std::vector<qint64> types;
        if (be16(p, 3) == 0)
            return types;
        int at = int(be16(p, 8));
        varintAt(p, at);   // payload size
        varintAt(p, at);   // rowid
        const int start = at;
        const qint64 header = varintAt(p, at);
        while (at < start + header)
            types.push_back(varintAt(p, at));
        return types;
    }
    std::vector<LeafCell> cellsOf(const QByteArray& p) const
    {
        auto varint = [&](int& at) { return varintAt(p, at); };
        std::vector<LeafCell> out;
        const qint64 usable = pageSize_ - quint8(page(1)[20]);
        for (int i = 0, n = int(be16(p, 3)); i < n; ++i) {
            int at = int(be16(p, 8 + 2 * i));
            const int start = at;
            const qint64 size = varint(at);
            const qint64 rowid = varint(at);
            // The payload's part on the page, as the file format defines it for table leaves.
            const qint64 m = ((usable - 12) * 32 / 255) - 23, k = m + ((size - m) % (usable - 4));
            const qint64 local = size <= usable - 35 ? size : k <= usable - 35 ? k : m;
            out.push_back({start, rowid, local < size ? at + int(local) : 0, p.mid(start, at + int(local) + (local < size ? 4 : 0) - start)});
        }
        return out;
    }
    // Where a pointer turned to a free leaf, the free list lost too: the keys in question. Where
    // the leaf it named still lies off every tree (named, not lost) and the two hold another
    // version of one key, that is evidence against the free leaf, and no key is; else the fewest
    // damages read the free leaf as the live one, and the keys of both are.
    std::set<qint64> inQuestion(const QByteArray& freeLeaf, const QByteArray& named, bool lost) const
    {
        std::map<qint64, QByteArray> mine;
        for (const LeafCell& c : cellsOf(freeLeaf))
            mine[c.rowid] = c.bytes;
        std::set<qint64> keys;
        for (const LeafCell& c : cellsOf(named)) {
            const auto it = mine.find(c.rowid);
            if (!lost && it != mine.end() && it->second != c.bytes)
                return {};
            keys.insert(c.rowid);
        }
        for (const auto& [k, b] : mine)
            keys.insert(k);
        return keys;
    }
    // The table's leaves in key order (as the engine's own look at its pages tells), each with its keys.
    std::vector<std::pair<quint32, std::vector<qint64>>> leaves(const char* table)
    {
        std::vector<std::pair<quint32, std::vector<qint64>>> out;
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, table, -1, SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const quint32 n = quint32(sqlite3_column_int64(s, 0));
            std::vector<qint64> keys;
            for (const LeafCell& c : cellsOf(page(n)))
                keys.push_back(c.rowid);
            out.push_back({n, keys});
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }

    QByteArray bytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setBytes(const QByteArray& b)
    {
        for (const char* end : {".damaged", ".damaged2", "-journal"})
            QFile::remove(path() + end);
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    QByteArray page(quint32 n) const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) && f.seek(qint64(n - 1) * pageSize_) ? f.read(pageSize_) : QByteArray();
    }
    void writeAt(qint64 at, const QByteArray& b)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(b);
    }
    void zeroPage(quint32 n) { writeAt(qint64(n - 1) * pageSize_, QByteArray(pageSize_, '\0')); }
    // Page n of a file's bytes.
    QByteArray pageOf(const QByteArray& file, quint32 n) const { return file.mid(qint64(n - 1) * pageSize_, pageSize_); }
    // A file's free list as its trunks tell it: each trunk, and each entry with where it stands.
    struct FreeEntry {
        quint32 trunk;
        quint32 index;
        quint32 page;
    };
    struct FreeListPages {
        std::vector<quint32> trunks;
        std::vector<FreeEntry> entries;
    };
    FreeListPages freeListOf(const QByteArray& file) const
    {
        FreeListPages out;
        for (quint32 t = be32(file, 32); t; t = be32(pageOf(file, t), 0)) {
            out.trunks.push_back(t);
            const QByteArray p = pageOf(file, t);
            for (quint32 i = 0; i < be32(p, 4); ++i)
                out.entries.push_back({t, i, be32(p, 8 + 4 * int(i))});
        }
        return out;
    }
    // The children an interior table page names after its first cell, each with where the page
    // holds its number and the keys (lo, hi] the page bounds it to.
    struct Child {
        quint32 page;
        int at;
        qint64 lo;
        qint64 hi;
    };
    static std::vector<Child> boundedChildren(const QByteArray& interior)
    {
        std::vector<Child> out;
        for (quint32 i = 1; i < be16(interior, 3); ++i) {
            const int at = int(be16(interior, 12 + 2 * int(i))), prevAt = int(be16(interior, 12 + 2 * int(i - 1)));
            int k = at + 4, pk = prevAt + 4;
            const qint64 hi = varintAt(interior, k), lo = varintAt(interior, pk);
            out.push_back({be32(interior, at), at, lo, hi});
        }
        return out;
    }
    static quint32 be16(const QByteArray& b, int at) { return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]); }
    static quint32 be32(const QByteArray& b, int at) { return (be16(b, at) << 16) | be16(b, at + 2); }
    static QByteArray bytes32(quint32 v)
    {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    }

    // The repair, then its three promises: each kept row is a row of that table before, with
    // its own key and every value byte for byte; none is lost without being told; no count told
    // is below the rows lost.
    dao::RepairReport repairAndCheck(const Tables& before, const QString& programSchema = {})
    {
        const dao::RepairReport r = dao::repairDatabase(path(), programSchema);
        expectProven(r, before);
        return r;
    }
    // Bytes of page pg changed in its header, cell pointers or overflow link (as the sound file has
    // it): a value's own bytes changed can be told by nothing.
    void flipHeaderBytes(QByteArray& d, const QByteArray& sound, quint32 pg, std::mt19937& rng) const
    {
        const qint64 base = qint64(pg - 1) * pageSize_;
        const int head = pg == 1 ? 100 : 0;
        const bool btree = QByteArray("\x02\x05\x0a\x0d").contains(sound[base + head]);
        for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i) {
            const qint64 at = base + head + rng() % (btree ? 24 : 4);
            d[at] = char(d[at] ^ (1 + rng() % 255));
        }
    }
    // The damaged bytes written and repaired, then the promises checked; false where the repair
    // refused the file.
    // Keys of a table whose rows the damage leaves unproven: the fewest damages that explain the
    // file read another version of them (a deleted one) as the row.
    using Unproven = std::map<QString, std::set<qint64>>;
    bool repairDamaged(const QByteArray& damaged, const Tables& before, const QString& programSchema, dao::RepairReport& r,
                       const Unproven& unproven = {})
    {
        setBytes(damaged);
        if (HasFatalFailure())
            return false;
        try {
            r = dao::repairDatabase(path(), programSchema);
        } catch (const dao::DbError& e) {
            ADD_FAILURE() << "not repaired: " << e.description().toStdString();
            return false;
        }
        expectProven(r, before, unproven);
        return true;
    }
    void expectProven(const dao::RepairReport& r, const Tables& before, const Unproven& unproven = {})
    {
        for (const auto& [table, was] : before) {
            qint64 kept = 0;
            const auto open = unproven.find(table);
            for (const auto& [id, values] : rows(table)) {
                const auto it = was.find(id);
                const bool same = it != was.end() && it->second == values;
                if (open != unproven.end() && open->second.count(id))
                    continue;
                EXPECT_TRUE(same) << table.toStdString() << " row " << id << " is not as it was: " << values.toStdString();
                kept += same;
            }
            qint64 lost = qint64(was.size()) - kept;
            if (open != unproven.end())
                for (const qint64 id : open->second)
                    lost -= was.count(id);
            const auto told = std::find_if(r.lost.begin(), r.lost.end(), [&](const dao::LostRows& l) { return l.table == table; });
            if (lost > 0 && told == r.lost.end()) {
                ADD_FAILURE() << table.toStdString() << ": " << lost << " rows lost, none told";
            } else if (lost > 0 && told->rows >= 0) {
                EXPECT_GE(told->rows, lost) << table.toStdString();
            }
        }
    }

    QTemporaryDir dir;
    int pageSize_ = 1024;
};

const char* const kCategories = R"(
CREATE TABLE Tbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Sbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Zip (Code INTEGER, Addr TEXT);
CREATE INDEX Zip_Code ON Zip (Code);
CREATE TABLE Zip7 (Code INTEGER, Addr TEXT);
CREATE INDEX Zip7_Code ON Zip7 (Code);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Sbn SELECT i, 'sk' || i, printf('S%d-%.40c', i, 's'), 'S' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Tbn SELECT i, 'tk' || i, printf('T%d-%.40c', i, 't'), 'T' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Zip7 SELECT i, printf('Y%d-%.40c', i, 'y') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Zip SELECT i, printf('Z%d-%.40c', i, 'z') FROM n;
)";

// The same codes in each table of a pair; the second table's rows written first, so its leaves
// come first in the file.
TEST_F(RepairProofTest, TablesOfOneShapeDamagedTogetherKeepOnlyTheirOwnRows)
{
    make(kCategories);
    const QStringList tables{"Tbn", "Sbn", "Zip", "Zip7"};
    const Tables before = snapshot(tables);
    const QByteArray sound = bytes();
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"both category roots zeroed", [&] { zeroPage(root("Tbn")), zeroPage(root("Sbn")); }},
        {"both postal roots zeroed", [&] { zeroPage(root("Zip")), zeroPage(root("Zip7")); }},
        {"a child of Tbn's root aimed at a leaf of Sbn",
         [&] {
             const quint32 r = root("Tbn");
             const QByteArray p = page(r);
             ASSERT_EQ(quint8(p[0]), 5);
             const quint32 cell = be16(p, 12);
             writeAt(qint64(r - 1) * pageSize_ + cell, bytes32(leaves("Sbn").at(0).first));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(setBytes(sound));
        c.damage();
        const dao::RepairReport r = repairAndCheck(before);
        EXPECT_FALSE(r.lost.empty());
    }
}

// Rows of some 3 KiB: each one a chain of overflow pages of the same length.
TEST_F(RepairProofTest, ACellWhoseOverflowPointerTurnedToAnotherChainIsLost)
{
    make(R"(CREATE TABLE Memo (Body TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
            INSERT INTO Memo SELECT printf('M%02d-%.3000c', i, char(97 + i % 26)) FROM n;)");
    const Tables before = snapshot({"Memo"});
    // Where row 5's leaf keeps its first overflow page: row 9's first one goes there.
    std::map<qint64, std::pair<quint32, int>> pointer;
    for (const auto& [leaf, keys] : leaves("Memo"))
        for (const LeafCell& c : cellsOf(page(leaf)))
            pointer[c.rowid] = {leaf, c.overflowAt};
    ASSERT_GT(pointer.at(5).second, 0);
    ASSERT_GT(pointer.at(9).second, 0);
    const quint32 ninth = be32(page(pointer.at(9).first), pointer.at(9).second);
    writeAt(qint64(pointer.at(5).first - 1) * pageSize_ + pointer.at(5).second, bytes32(ninth));

    const dao::RepairReport r = repairAndCheck(before);
    ASSERT_EQ(r.lost.size(), 1u);
    EXPECT_GE(r.lost[0].rows, 1);
}

// A table without an index: rows 300-700 deleted (their leaves are free pages now, as they were),
// rows 1401-1500 deleted and rowids 1401-1450 used again by new rows. Deleted rows stay on free
// pages as they were (as where the engine is built so).
const char* const kMemoWithDeletedRows = R"(PRAGMA secure_delete = OFF;
CREATE TABLE Memo (Body TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)
INSERT INTO Memo SELECT printf('old%d-%.100c', i, 'o') FROM n;
DELETE FROM Memo WHERE rowid BETWEEN 300 AND 700 OR rowid > 1400;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
INSERT INTO Memo SELECT printf('new%d-%.100c', i, 'n') FROM n;)";

TEST_F(RepairProofTest, DeletedRowsNeverComeBack)
{
    make(kMemoWithDeletedRows);
    ASSERT_EQ(scalar("SELECT max(rowid) FROM Memo"), 1450);
    ASSERT_GT(scalar("PRAGMA freelist_count"), 10);
    const Tables before = snapshot({"Memo"});
    const QByteArray sound = bytes();
    const struct {
        const char* name;
        std::function<void()> damage;
        bool allBack;   // the free list tells which leaves are free: every live row comes back
    } cases[] = {
        {"root", [&] { zeroPage(root("Memo")); }, true},
        {"root and header", [&] { zeroPage(root("Memo")), writeAt(0, QByteArray(100, '\x17')); }, false},
        {"root and the free list's first trunk", [&] { zeroPage(root("Memo")), zeroPage(be32(sound, 32)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(setBytes(sound));
        c.damage();
        repairAndCheck(before);
        if (c.allBack) {
            EXPECT_EQ(rows("Memo"), before.at("Memo"));
        }
    }
}

// The free list's trunk lost and a child pointer turned to a free leaf whose deleted rows (or
// older rows under keys written again) lie inside the child's bounds; the leaf it named lost too,
// or left off every tree. Where that leaf holds another version of one of the free leaf's keys,
// the evidence is the free leaf's own and every promise holds for every row. Else nothing in the
// file tells the free leaf from a live one: the same bytes are a file that lost only its trunk,
// the free leaf its live one and the other a freed one, and the fewest damages read them so. Only
// the rows under the two leaves' keys are then in question; every row of every other leaf is
// kept as it was, and no loss is told below the rows lost.
TEST_F(RepairProofTest, APointerToAFreeLeafWithTheFreeListLostPutsOnlyItsOwnKeysInQuestion)
{
    make((QByteArray(kMemoWithDeletedRows) + "UPDATE Memo SET Body = replace(Body, 'old', 'OLD') WHERE rowid % 5 = 0;")
             .constData());
    const Tables before = snapshot({"Memo"});
    const QByteArray sound = bytes();
    // The free leaves, each with its keys.
    std::map<quint32, std::vector<qint64>> free;
    for (const FreeEntry& e : freeListOf(sound).entries)
        if (quint8(pageOf(sound, e.page)[0]) == 13)
            for (const LeafCell& c : cellsOf(pageOf(sound, e.page)))
                free[e.page].push_back(c.rowid);
    ASSERT_GT(free.size(), 5u);
    // Every interior page's children that are leaves, each with the bounds its page gives.
    std::vector<quint32> interior;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'Memo' AND pagetype = 'internal'", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            interior.push_back(quint32(sqlite3_column_int64(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    int turned = 0;
    for (const quint32 p : interior) {
        for (const auto& [live, at, lo, hi] : boundedChildren(pageOf(sound, p))) {
            if (turned >= 12)
                break;
            if (quint8(pageOf(sound, live)[0]) != 13)
                continue;
            for (const auto& [n, keys] : free) {
                if (std::none_of(keys.begin(), keys.end(), [&, lo = lo, hi = hi](qint64 key) { return key > lo && key <= hi; }))
                    continue;
                SCOPED_TRACE("child " + std::to_string(live) + " of " + std::to_string(p) + " turned to free leaf "
                             + std::to_string(n));
                ++turned;
                for (const bool lost : {true, false}) {
                    SCOPED_TRACE(lost ? "the leaf it named lost" : "the leaf it named off every tree");
                    ASSERT_NO_FATAL_FAILURE(setBytes(sound));
                    zeroPage(be32(sound, 32));
                    writeAt(qint64(p - 1) * pageSize_ + at, bytes32(n));
                    if (lost)
                        zeroPage(live);
                    const Unproven unproven{{"Memo", inQuestion(pageOf(sound, n), pageOf(sound, live), lost)}};
                    dao::RepairReport r;
                    repairDamaged(bytes(), before, {}, r, unproven);
                }
                break;
            }
        }
    }
    ASSERT_GT(turned, 3);
}

// Keys anywhere in their range: below zero, zero itself, at both ends of the 64-bit range.
TEST_F(RepairProofTest, LossIsCountedForEveryKeyRange)
{
    const struct {
        const char* name;
        std::function<qint64(int)> key;
        int rows;
        bool acrossZero;   // the leaf zeroed is the one across the sign, else the first
    } cases[] = {
        {"negative keys", [](int i) { return qint64(i) - 3000; }, 2000, false},
        {"code 0", [](int i) { return qint64(i); }, 1000, false},
        {"keys near both ends",
         [](int i) {
             const __int128 step = (__int128(1) << 64) / 600;
             return qint64(__int128(std::numeric_limits<qint64>::min()) + 7 + step * i);
         },
         600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make("CREATE TABLE Cus (Code INTEGER NOT NULL, Namae TEXT, PRIMARY KEY (Code))");
        std::vector<std::pair<qint64, QByteArray>> texts;
        for (int i = 0; i < c.rows; ++i)
            texts.push_back({c.key(i), QByteArray("C") + QByteArray::number(i) + QByteArray(30, 'c')});
        insertBytes("Cus", texts);
        const Tables before = snapshot({"Cus"});
        const auto all = leaves("Cus");
        ASSERT_GT(all.size(), 3u);
        quint32 target = all.front().first;
        if (c.acrossZero)
            for (const auto& [leaf, keys] : all)
                if (keys.front() < 0 && keys.back() >= 0)
                    target = leaf;
        zeroPage(target);
        const dao::RepairReport r = repairAndCheck(before);
        EXPECT_EQ(r.lost.size(), 1u);
    }
}

// Short rows, so a leaf holds many: three cells of the root that no longer read stand for three
// leaves, each counted at what it can hold.
TEST_F(RepairProofTest, ARunOfUnreadableCellsOfTheRootCountsEveryChildLost)
{
    make(R"(CREATE TABLE Cus (Code INTEGER NOT NULL, Namae TEXT, PRIMARY KEY (Code));
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
            INSERT INTO Cus SELECT i * 3, 'c' FROM n;)");
    const Tables before = snapshot({"Cus"});
    const quint32 r = root("Cus");
    const QByteArray p = page(r);
    ASSERT_EQ(quint8(p[0]), 5);
    ASSERT_GT(be16(p, 3), 6u);
    for (const int cell : {2, 3, 4}) {
        zeroPage(be32(p, int(be16(p, 12 + 2 * cell))));   // the leaf, and the cell that led to it
        writeAt(qint64(r - 1) * pageSize_ + 12 + 2 * cell, QByteArray(2, '\0'));
    }
    repairAndCheck(before);
    EXPECT_GT(qint64(before.at("Cus").size() - rows("Cus").size()), (pageSize_ - 8) / 6);   // more than one leaf can hold
}

// Customers keyed by their code (the rowid), even codes only: a key that cannot be proven is no
// key of the row.
TEST_F(RepairProofTest, ARowIsNeverKeptUnderAKeyItDidNotHave)
{
    make(R"(CREATE TABLE Cus (Code INTEGER NOT NULL, Namae TEXT, PRIMARY KEY (Code));
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
            INSERT INTO Cus SELECT i * 2, printf('C%d-%.50c', i, 'c') FROM n;)");
    const Tables before = snapshot({"Cus"});
    const QByteArray sound = bytes();
    const quint32 r = root("Cus");
    const QByteArray p = page(r);
    {
        SCOPED_TRACE("code 22 turned to 75");
        for (const auto& [leaf, keys] : leaves("Cus")) {
            const auto k = std::find(keys.begin(), keys.end(), 22);
            if (k == keys.end())
                continue;
            const QByteArray p = page(leaf);
            const int cell = cellsOf(p).at(size_t(k - keys.begin())).at;
            ASSERT_EQ(quint8(p[cell + 1]), 22);   // after the payload's one-byte size
            writeAt(qint64(leaf - 1) * pageSize_ + cell + 1, QByteArray(1, char(75)));
        }
        const dao::RepairReport r = repairAndCheck(before);
        EXPECT_FALSE(rows("Cus").count(75));
        EXPECT_FALSE(r.lost.empty());
    }
    // One bit of a cell pointer of the root, at its first, middle and last cell.
    ASSERT_EQ(quint8(p[0]), 5);
    const int cells = int(be16(p, 3));
    for (const int cell : {0, cells / 2, cells - 1})
        for (const int bit : {0, 2, 5}) {
            SCOPED_TRACE(std::to_string(cell) + ", bit " + std::to_string(bit));
            ASSERT_NO_FATAL_FAILURE(setBytes(sound));
            const int ptr = 12 + 2 * cell;
            writeAt(qint64(r - 1) * pageSize_ + ptr + 1, QByteArray(1, char(p[ptr + 1] ^ (1 << bit))));
            repairAndCheck(before);
        }
}

// Text as older data may hold it (Shift_JIS bytes in a UTF-8 file), and UTF-16 files, on pages
// small and large with bytes reserved: every value kept as the file stored it, the table the
// damage spared (read through the engine) and the damaged one (read by page) alike.
TEST_F(RepairProofTest, TextIsKeptAsTheFileStoresIt)
{
    const struct {
        Format f;
        bool header;   // the file's header damaged too: its encoding is told by its schema's text
    } cases[] = {{{"512-byte pages", 512, 0, "UTF-8"}, false},
                 {{"64 KiB pages, 8 reserved bytes", 65536, 8, "UTF-8"}, false},
                 {{"UTF-16le, 8 reserved bytes", 1024, 8, "UTF-16le"}, false},
                 {{"UTF-16be", 4096, 0, "UTF-16be"}, false},
                 {{"UTF-16le, header damaged", 1024, 0, "UTF-16le"}, true}};
    for (const auto& [f, header] : cases) {
        SCOPED_TRACE(f.name);
        make("CREATE TABLE Spared (Code INTEGER PRIMARY KEY, Namae TEXT); "
             "CREATE TABLE Hit (Code INTEGER PRIMARY KEY, Namae TEXT)",
             f);
        const bool utf8 = QByteArray(f.encoding) == "UTF-8";
        std::vector<std::pair<qint64, QByteArray>> texts;
        const int n = f.pageSize > 4096 ? 3000 : 400;
        for (int i = 1; i <= n; ++i) {
            // 株式会社 in Shift_JIS, then a long tail that spills into overflow pages now and then.
            QByteArray text = QByteArray("\x8a\x94\x8e\xae\x89\xef\x8e\xd0") + QByteArray::number(i);
            if (i % (f.pageSize > 4096 ? 97 : 7) == 0)
                text += QByteArray(f.pageSize + 300, char('a' + i % 26));
            texts.push_back({i, utf8 ? text : QString::fromUtf8("株式会社%1").arg(i).toUtf8()});
        }
        insertBytes("Spared", texts);
        // Other texts in the damaged table: two tables whose leaves hold the same bytes prove
        // neither (one may be a copy of the other).
        for (auto& [id, text] : texts)
            text.prepend("h");
        insertBytes("Hit", texts);
        const Tables before = snapshot({"Spared", "Hit"});
        ASSERT_EQ(before.at("Hit").size(), size_t(n));
        const auto hit = leaves("Hit");
        ASSERT_GE(hit.size(), 3u);
        zeroPage(hit[hit.size() / 2].first);
        if (header)
            writeAt(0, QByteArray(100, '\x17'));
        repairAndCheck(before);
        EXPECT_EQ(rows("Spared"), before.at("Spared"));
    }
}

const char* const kProgramSchema = R"(
CREATE TABLE Tek (Tekiyo TEXT);
CREATE TABLE Tbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Dud (EigCode SMALLINT NOT NULL, Dno INTEGER NOT NULL, Eda SMALLINT NOT NULL, HinCode TEXT, Gaku CURRENCY,
                  PRIMARY KEY (EigCode, Dno, Eda));
CREATE TABLE Dur (EigCode SMALLINT NOT NULL, Dno INTEGER NOT NULL, TorCode INTEGER, PRIMARY KEY (EigCode, Dno));
CREATE INDEX Dud_Hin ON Dud (HinCode);
)";

// The file's own schema damaged: the program's schema finds the tables.
TEST_F(RepairProofTest, TheProgramsSchemaStandsInForADamagedOne)
{
    make(kProgramSchema, {"512-byte pages", 512, 0, "UTF-8"});
    run(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
           INSERT INTO Tek SELECT printf('memo%d', i) FROM n;
           WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
           INSERT INTO Tbn SELECT i, 'k', printf('T%d', i), 'r' FROM n;
           WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
           INSERT INTO Dud SELECT 1, i, 1, printf('H%05d', i), i * 100 FROM n;
           WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
           INSERT INTO Dur SELECT 1, i, i % 50 FROM n;
           CREATE INDEX IF NOT EXISTS Dur_Tor_with_a_long_name_that_fills_the_schema_page ON Dur (TorCode, Dno, EigCode);
           CREATE INDEX IF NOT EXISTS Dud_Gaku_with_a_long_name_that_fills_the_schema_page ON Dud (Gaku, Dno, EigCode);)");
    const QStringList tables{"Tek", "Tbn", "Dud", "Dur"};
    const Tables before = snapshot(tables);
    const QByteArray sound = bytes();

    {
        SCOPED_TRACE("two bytes of Dud's CREATE text");
        const int at = sound.indexOf("CREATE TABLE Dud (");
        ASSERT_GT(at, 0);
        QByteArray damaged = sound;
        damaged[at + 17] = char(damaged[at + 17] ^ 0x21);
        damaged[at + 18] = char(damaged[at + 18] ^ 0x40);
        ASSERT_NO_FATAL_FAILURE(setBytes(damaged));
        EXPECT_EQ(scalar("SELECT count(*) FROM Tek"), -1);   // the engine reads nothing
        const dao::RepairReport r = repairAndCheck(before, QString::fromUtf8(kProgramSchema));
        EXPECT_TRUE(r.lost.empty());
        for (const QString& t : tables)
            EXPECT_EQ(rows(t), before.at(t)) << t.toStdString();
        EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE '%long_name%'"), 2);
    }
    {
        SCOPED_TRACE("the file cut inside a page after a leaf of its schema");
        ASSERT_NO_FATAL_FAILURE(setBytes(sound));
        // The schema's last leaf came after the rows: a cut before it takes part of the schema.
        quint32 last = 0;
        for (const auto& l : leaves("sqlite_schema"))
            last = std::max(last, l.first);
        ASSERT_GT(last, 20u);
        const quint32 cut = last - 3;
        // The rows each table keeps: those of its leaves wholly within the cut file.
        Tables kept;
        for (const QString& t : tables) {
            kept[t];
            for (const auto& [leaf, keys] : leaves(t.toUtf8().constData()))
                if (leaf < cut)
                    for (const qint64 k : keys)
                        kept[t][k] = before.at(t).at(k);
        }
        ASSERT_NO_FATAL_FAILURE(setBytes(sound.left(qint64(cut - 1) * 512 + 200)));
        repairAndCheck(before, QString::fromUtf8(kProgramSchema));
        for (const QString& t : tables) {
            const Rows now = rows(t);
            for (const auto& [k, v] : kept[t])
                EXPECT_TRUE(now.count(k)) << t.toStdString() << " " << k;
        }
    }
}

// Random damage on small generated files: bytes flipped, a page zeroed, a 4 KiB sector lost.
// Whatever it hits, the repair ends, keeps only rows as they were in their own table, and
// never tells fewer lost rows than it lost. Two tests, so that each stays well inside its time
// on a loaded machine.
class RandomDamageTest : public RepairProofTest {
protected:
    void SetUp() override
    {
        RepairProofTest::SetUp();
        make(R"(
CREATE TABLE Tbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Sbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Memo (Body TEXT);
CREATE TABLE Cus (Code INTEGER NOT NULL, Namae TEXT, PRIMARY KEY (Code));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO Tbn SELECT i, 'tk' || i, printf('T%d-%.30c', i, 't'), 'T' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO Sbn SELECT i, 'sk' || i, printf('S%d-%.30c', i, 's'), 'S' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Memo SELECT printf('M%d-%.*c', i, CASE WHEN i % 9 = 0 THEN 2500 ELSE 60 END, 'm') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Cus SELECT i - 150, printf('C%d-%.40c', i, 'c') FROM n;
DELETE FROM Memo WHERE rowid BETWEEN 100 AND 160;
DELETE FROM Cus WHERE Code BETWEEN 0 AND 40;
)");
        before = snapshot({"Tbn", "Sbn", "Memo", "Cus"});
        sound = bytes();
        pages = quint32(sound.size() / pageSize_);
    }

    Tables before;
    QByteArray sound;
    quint32 pages = 0;
};

TEST_F(RandomDamageTest, RandomDamageNeverBreaksTheRepairsPromises)
{
    int repaired = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        QByteArray damaged = sound;
        const quint32 pg = 1 + rng() % pages;
        const qint64 base = qint64(pg - 1) * pageSize_;
        switch (seed % 3) {
        case 0:
            flipHeaderBytes(damaged, sound, pg, rng);
            break;
        case 1:
            damaged.replace(base, pageSize_, QByteArray(pageSize_, '\0'));
            break;
        default: {
            const qint64 sector = (base / 4096) * 4096;
            const qint64 n = std::min<qint64>(4096, damaged.size() - sector);
            damaged.replace(sector, n, QByteArray(n, '\0'));
            break;
        }
        }
        ASSERT_NO_FATAL_FAILURE(setBytes(damaged));
        dao::RepairReport r;
        try {
            r = dao::repairDatabase(path());
        } catch (const dao::DbError& e) {
            EXPECT_TRUE(e.isDamaged());
            EXPECT_EQ(bytes(), damaged);   // not repaired, and left as it was
            continue;
        }
        ++repaired;
        expectProven(r, before);
    }
    EXPECT_GT(repaired, 45);
}

// Each page zeroed in turn: every third page a test.
class EachPageZeroed : public RandomDamageTest, public ::testing::WithParamInterface<quint32> {};

TEST_P(EachPageZeroed, NeverBreaksTheRepairsPromises)
{
    for (quint32 pg = 2 + GetParam(); pg <= pages; pg += 3) {
        SCOPED_TRACE("page " + std::to_string(pg));
        QByteArray damaged = sound;
        damaged.replace(qint64(pg - 1) * pageSize_, pageSize_, QByteArray(pageSize_, '\0'));
        ASSERT_NO_FATAL_FAILURE(setBytes(damaged));
        expectProven(dao::repairDatabase(path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryThirdPage, EachPageZeroed, ::testing::Values(0u, 1u, 2u));

const char* const kLiesSchema = R"(
CREATE TABLE Tek (Tekiyo TEXT);
CREATE TABLE Hbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Chi (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Cus (Code INTEGER NOT NULL, Namae TEXT, Memo TEXT, PRIMARY KEY (Code));
CREATE TABLE Mei (EigCode SMALLINT NOT NULL, Code INTEGER NOT NULL, Namae TEXT, PRIMARY KEY (EigCode, Code));
)";

// Files as the program writes them, in each layout, with rows deleted whose leaves stay on the
// free list as they were; then a pointer or a header field made to lie, at random places:
//  - a free list entry turned to a live leaf, or a child pointer turned to a free leaf that
//    still holds deleted rows, with the free list's trunk, its count or the header's mark
//    damaged too;
//  - a leaf of one table copied over a leaf of another of the same shape and codes;
//  - the header's reserved bytes, encoding or page size changed, its mark zeroed, page 1 zeroed;
//  - page 1's body zeroed (the schema lost, the header kept), alone or with the free list's trunk,
//    its count or the header's mark damaged too;
//  - the schema lost (page 1's body, or all of page 1) together with a free list entry or a child
//    pointer that lies, a leaf copied over another table's, or a trunk's entry that named a freed
//    leaf turned to its table's live root (the freed leaf then reads as the table's only tree).
// Where only page 1 is lost, the trees are found again from the pages: Mei's, which its index
// lists exactly, keeps every row; with the free list whole, so do the tables of a shape of their
// own (Hbn and Chi, of one shape and one shape of index, are never told apart). Mei is kept whole
// also where a lie of another table's pages comes with the schema's loss.
// Whatever it meets, the repair makes a file the program opens, in the encoding it had, and keeps
// only rows as they were in their own table, and never tells fewer lost rows than it lost.
class RepairProofLies : public RepairProofTest, public ::testing::WithParamInterface<Format> {};

TEST_P(RepairProofLies, RandomLiesOfPointersAndHeaderFieldsNeverBreakTheRepairsPromises)
{
    const QStringList tables{"Tek", "Hbn", "Chi", "Cus", "Mei"};
    enum Lie {
        FreeEntryToLive,
        ChildToFree,
        CopiedLeaf,
        Reserved,
        Encoding,
        PageSize,
        MarkZeroed,
        FirstPageZeroed,
        FirstPageBodyZeroed,
        FirstSectorZeroed,
        FreeEntryToRoot,
        Lies
    };
    const char* const names[] = {"free list entry to a live leaf", "child pointer to a free leaf", "leaf copied over another table's",
                                 "reserved bytes", "encoding", "page size", "mark zeroed", "page 1 zeroed", "page 1's body zeroed",
                                 "first 4 KiB zeroed", "free list entry naming a freed leaf to its table's root"};
    const char* const also[] = {"", " with the trunk zeroed", " with the count changed", " with the mark zeroed",
                                " with page 1's body zeroed", " with page 1 zeroed"};
    {
        const Format& f = GetParam();
        make((QByteArray(kLiesSchema) + R"(
PRAGMA secure_delete = OFF;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700)
INSERT INTO Tek SELECT printf('memo%d-%.*c', i, 20 + i % 50, 't') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)
INSERT INTO Hbn SELECT i, 'hk' || i, printf('H%d-%.30c', i, 'h'), 'H' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)
INSERT INTO Chi SELECT i, 'ck' || i, printf('C%d-%.30c', i, 'c'), 'C' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
INSERT INTO Cus SELECT i, printf('C%d-%.20c', i, 'c'), printf('%.*c', CASE WHEN i % 13 = 0 THEN 1500 ELSE 30 END, 'm') FROM n;
DELETE FROM Tek WHERE rowid BETWEEN 200 AND 330 OR rowid BETWEEN 500 AND 560;
DELETE FROM Cus WHERE Code BETWEEN 150 AND 260 OR Code % 7 = 0;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Mei SELECT 1 + i % 3, i, printf('M%d-%.*c', i, 10 + i % 40, 'm') FROM n;
DELETE FROM Mei WHERE Code BETWEEN 100 AND 180 OR Code % 9 = 0;
)").constData(),
             f);
        SCOPED_TRACE(f.name);
        const Tables before = snapshot(tables);
        const QByteArray sound = bytes();
        const qint64 encoding = scalar("SELECT CASE (SELECT * FROM pragma_encoding) WHEN 'UTF-8' THEN 1 WHEN 'UTF-16le' THEN 2 ELSE 3 END");
        // The free list's pages as its trunks tell them; those still holding rows of a leaf.
        std::vector<quint32> trunks, freeLeaves;
        for (quint32 t = be32(sound, 32); t; t = be32(pageOf(sound, t), 0)) {
            trunks.push_back(t);
            const QByteArray p = pageOf(sound, t);
            for (quint32 i = 0; i < be32(p, 4); ++i) {
                const quint32 n = be32(p, 8 + 4 * int(i));
                if (quint8(pageOf(sound, n)[0]) == 13 && be16(pageOf(sound, n), 3) > 0)
                    freeLeaves.push_back(n);
            }
        }
        ASSERT_FALSE(freeLeaves.empty());
        // Where a trunk names a freed leaf of a table of a shape of its own, and that table's live
        // root: a trunk whose entry turned to the root hides the freed leaf, which then reads as
        // the table's only tree.
        std::vector<std::pair<qint64, QString>> freedEntries;
        for (const quint32 t : trunks) {
            const QByteArray p = pageOf(sound, t);
            for (quint32 i = 0; i < be32(p, 4); ++i) {
                const QByteArray leaf = pageOf(sound, be32(p, 8 + 4 * int(i)));
                if (quint8(leaf[0]) != 13 || be16(leaf, 3) == 0)
                    continue;
                const std::vector<qint64> types = firstRecordTypes(leaf);
                const char* table = types.size() == 1 ? "Tek" : types.size() == 3 ? (types[0] == 0 ? "Cus" : "Mei") : nullptr;
                if (table)
                    freedEntries.push_back({qint64(t - 1) * pageSize_ + 8 + 4 * i, QString::fromLatin1(table)});
            }
        }
        ASSERT_FALSE(freedEntries.empty());
        std::vector<quint32> liveLeaves;
        std::vector<std::pair<quint32, QString>> interior;   // with its table
        for (const char* t : {"Tek", "Cus"}) {
            for (const auto& [leaf, keys] : leaves(t))
                liveLeaves.push_back(leaf);
            sqlite3* db = nullptr;
            sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'internal'", -1, &s, nullptr);
            sqlite3_bind_text(s, 1, t, -1, SQLITE_STATIC);
            while (sqlite3_step(s) == SQLITE_ROW)
                interior.push_back({quint32(sqlite3_column_int64(s, 0)), QString::fromLatin1(t)});
            sqlite3_finalize(s);
            sqlite3_close(db);
        }
        // Where each child pointer of those pages lies, with the keys its parent bounds it to,
        // and the free leaves whose keys lie within them.
        std::vector<std::tuple<quint32, int, quint32, QString>> childSlots;
        for (const auto& [p, table] : interior) {
            const QByteArray b = pageOf(sound, p);
            std::optional<qint64> lo;
            for (int i = 0, n = int(be16(b, 3)); i <= n; ++i) {
                int at = i < n ? int(be16(b, 12 + 2 * i)) : 8;
                std::optional<qint64> hi;
                if (i < n) {
                    qint64 key = 0;
                    for (int k = at + 4; k < at + 13; ++k) {
                        key = (key << 7) | (quint8(b[k]) & 0x7f);
                        if (!(quint8(b[k]) & 0x80))
                            break;
                    }
                    hi = key;
                }
                for (const quint32 leaf : freeLeaves) {
                    const std::vector<LeafCell> cells = cellsOf(pageOf(sound, leaf));
                    if ((!lo || cells.front().rowid > *lo) && (!hi || cells.back().rowid <= *hi))
                        childSlots.push_back({p, at, leaf, table});
                }
                lo = hi;
            }
        }
        ASSERT_FALSE(childSlots.empty());
        const auto hbn = leaves("Hbn"), chi = leaves("Chi");
        ASSERT_FALSE(interior.empty());
        ASSERT_GE(hbn.size(), 2u);
        for (int lie = 0; lie < Lies; ++lie)
            for (unsigned seed = 1; seed <= (lie <= CopiedLeaf ? 8u : lie == FirstPageBodyZeroed || lie == FreeEntryToRoot ? 4u : 2u);
                 ++seed) {
                std::mt19937 rng(seed * 131 + unsigned(lie));
                // The schema's page lost too: page 1's body, or all of page 1.
                const bool schemaLost = lie == FreeEntryToRoot || (lie <= CopiedLeaf && seed > 6);
                const int extra = schemaLost ? 4 + int(seed % 2)
                    : lie == ChildToFree || lie == FreeEntryToLive || lie == FirstPageBodyZeroed ? int(seed % 4)
                                                                                                : 0;
                SCOPED_TRACE(std::string(names[lie]) + also[extra] + ", seed " + std::to_string(seed));
                QByteArray d = sound;
                QString rootLied;
                Unproven unproven;
                auto put32 = [&](qint64 at, quint32 v) { d.replace(at, 4, bytes32(v)); };
                auto pick = [&](const auto& v) { return v[rng() % v.size()]; };
                switch (lie) {
                case FreeEntryToLive: {
                    const quint32 t = pick(trunks);
                    const quint32 n = be32(pageOf(sound, t), 4);
                    ASSERT_GT(n, 0u);
                    put32(qint64(t - 1) * pageSize_ + 8 + 4 * (rng() % n), pick(liveLeaves));
                    break;
                }
                case ChildToFree: {
                    // A child whose bounds hold the free leaf's keys: nothing in its parent tells.
                    // Where the free list's trunk is lost too, one damage (the trunk) explains the
                    // file: the free leaf reads as the live one, the live one as a freed leaf.
                    const auto& [p, at, leaf, table] = pick(childSlots);
                    const quint32 live = be32(pageOf(sound, p), at);
                    put32(qint64(p - 1) * pageSize_ + at, leaf);
                    if (extra == 1)
                        unproven[table] = inQuestion(pageOf(sound, leaf), pageOf(sound, live), false);
                    break;
                }
                case CopiedLeaf: {
                    const QByteArray from = pageOf(sound, pick(hbn).first);
                    d.replace(qint64(pick(chi).first - 1) * pageSize_, pageSize_, from);
                    break;
                }
                case Reserved:
                    d[20] = char((quint8(d[20]) + 1 + rng() % 32) % 64);
                    break;
                case Encoding:
                    put32(56, quint32(encoding % 3 + 1 + rng() % 2) % 3 + 1);
                    break;
                case PageSize:
                    d[16] = char(quint8(d[16]) ^ (1 << (1 + rng() % 6)));
                    break;
                case MarkZeroed:
                    d.replace(0, 16, QByteArray(16, '\0'));
                    break;
                case FirstPageZeroed:
                    d.replace(0, pageSize_, QByteArray(pageSize_, '\0'));
                    break;
                case FirstPageBodyZeroed:
                    d.replace(100, pageSize_ - 100, QByteArray(pageSize_ - 100, '\0'));
                    break;
                case FirstSectorZeroed:
                    d.replace(0, 4096, QByteArray(4096, '\0'));
                    break;
                case FreeEntryToRoot: {
                    const auto& [at, table] = pick(freedEntries);
                    rootLied = table;
                    put32(at, root(table.toLatin1().constData()));
                    break;
                }
                }
                if (extra == 1)
                    d.replace(qint64(trunks.front() - 1) * pageSize_, pageSize_, QByteArray(pageSize_, '\0'));
                else if (extra == 2)
                    put32(36, be32(sound, 36) + 1 + rng() % 3);
                else if (extra == 3)
                    d.replace(0, 16, QByteArray(16, '\0'));
                else if (extra == 4)
                    d.replace(100, pageSize_ - 100, QByteArray(pageSize_ - 100, '\0'));
                else if (extra == 5)
                    d.replace(0, pageSize_, QByteArray(pageSize_, '\0'));
                dao::RepairReport r;
                if (!repairDamaged(d, before, QString::fromUtf8(kLiesSchema), r, unproven))
                    continue;
                EXPECT_TRUE(dao::integrityCheck(path()).isEmpty());
                EXPECT_EQ(scalar("SELECT CASE (SELECT * FROM pragma_encoding) WHEN 'UTF-8' THEN 1 WHEN 'UTF-16le' THEN 2 ELSE 3 END"),
                          encoding);
                for (const QString& t : tables)
                    EXPECT_GE(scalar("SELECT count(*) FROM " + t), 0) << t.toStdString();
                auto keptWhole = [&](const QString& t) {
                    EXPECT_EQ(rows(t), before.at(t)) << t.toStdString();
                    EXPECT_TRUE(std::none_of(r.lost.begin(), r.lost.end(), [&](const dao::LostRows& l) { return l.table == t; }))
                        << t.toStdString();
                };
                // The schema's page lost: Mei's index lists exactly the rows of its tree, whatever the
                // other damage does to the other tables.
                if (lie == FirstPageZeroed || lie == FirstPageBodyZeroed || (schemaLost && rootLied != "Mei"))
                    keptWhole("Mei");
                if (lie == FirstPageBodyZeroed && (extra == 0 || extra == 3)) {
                    // Only the schema's page lost, the free list whole: no page off the trees is a
                    // freed one, so each table of a shape of its own is found again whole.
                    for (const QString t : {"Tek", "Cus"})
                        keptWhole(t);
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RepairProofLies,
                         ::testing::Values(Format{"utf8_1k", 1024, 0, "UTF-8"}, Format{"utf8_4k_8_reserved", 4096, 8, "UTF-8"},
                                           Format{"utf16le_1k", 1024, 0, "UTF-16le"},
                                           Format{"utf16be_512_8_reserved", 512, 8, "UTF-16be"}),
                         [](const ::testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

// Rows with long texts deleted, then new ones written into some of the pages they freed: the free
// leaves still tell their old overflow chains. With the free list's trunk lost, those stale
// chains claim nothing that a live row's chain claims, and every live row, which its index
// lists, is kept.
TEST_F(RepairProofTest, AFreeLeafsStaleChainsCostNoLiveRowWhenTheTrunkIsLost)
{
    make(R"(PRAGMA secure_delete = OFF;
            CREATE TABLE Dud (EigCode SMALLINT NOT NULL, Dno INTEGER NOT NULL, Memo TEXT, PRIMARY KEY (EigCode, Dno));
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
            INSERT INTO Dud SELECT 1, i, printf('%d-%.1500c', i, 'd') FROM n;
            DELETE FROM Dud WHERE Dno <= 200;
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
            INSERT INTO Dud SELECT 2, i, printf('%d-%.1500c', i, 'e') FROM n;)");
    const Tables before = snapshot({"Dud"});
    ASSERT_GT(scalar("PRAGMA freelist_count"), 20);
    zeroPage(be32(page(1), 32));
    const dao::RepairReport r = repairAndCheck(before);
    EXPECT_EQ(rows("Dud"), before.at("Dud"));
    EXPECT_TRUE(r.lost.empty());
}

// The schema's page lost. In a file made as the schema makes it, the roots lie one after another in
// the order it makes the tables and indexes, and every tree comes back by its place. Where a
// table made and dropped between them leaves a page no object of the schema can be, the order
// proves nothing, and each table's tree is found again where an index of its own lists exactly
// its rows: Dud's index proves every live row, beside freed leaves of the table and of the index
// that still hold deleted rows; Tor and Shi have one shape and one shape of key index, so only
// Shi's index on Namae tells which tree is whose: Shi is kept, Tor counted lost.
TEST_F(RepairProofTest, TreesAreFoundAgainByTheIndexesThatListTheirRowsWhenTheSchemasPageIsLost)
{
    const char* const schema = R"(
CREATE TABLE Dud (EigCode SMALLINT NOT NULL, Dno INTEGER NOT NULL, Memo TEXT, PRIMARY KEY (EigCode, Dno));
CREATE TABLE Tor (Code SMALLINT NOT NULL, Namae TEXT, PRIMARY KEY (Code));
CREATE TABLE Shi (Code SMALLINT NOT NULL, Namae TEXT, PRIMARY KEY (Code));
CREATE INDEX Shi_Namae ON Shi (Namae);
)";
    const char* const filling = R"(
PRAGMA secure_delete = OFF;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO Dud SELECT 1 + i % 2, i, printf('%d-%.*c', i, 100 + i % 90, 'd') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO Tor SELECT i, printf('T%d-%.30c', i, 't') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO Shi SELECT 1000 + i, printf('S%d-%.30c', i, 's') FROM n;
DELETE FROM Dud WHERE Dno BETWEEN 120 AND 260 OR Dno % 11 = 0;
DELETE FROM Shi WHERE Code BETWEEN 1050 AND 1090;
)";
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "a table made between them and dropped" : "made as the schema makes it");
        QByteArray made(schema);
        if (dropped)
            made.replace("CREATE TABLE Shi", "CREATE TABLE Tmp (x); CREATE TABLE Shi").append("DROP TABLE Tmp;");
        make((made + filling).constData());
        const Tables before = snapshot({"Dud", "Tor", "Shi"});
        ASSERT_GT(scalar("PRAGMA freelist_count"), 10);
        const QByteArray sound = bytes();
        for (const bool body : {false, true}) {
            SCOPED_TRACE(body ? "page 1's body zeroed, the free list's trunk too" : "page 1 zeroed");
            QByteArray d = sound;
            d.replace(body ? 100 : 0, body ? pageSize_ - 100 : pageSize_, QByteArray(body ? pageSize_ - 100 : pageSize_, '\0'));
            if (body)
                d.replace(qint64(be32(sound, 32) - 1) * pageSize_, pageSize_, QByteArray(pageSize_, '\0'));
            ASSERT_NO_FATAL_FAILURE(setBytes(d));
            const dao::RepairReport r = repairAndCheck(before, QString::fromUtf8(schema));
            EXPECT_EQ(rows("Dud"), before.at("Dud"));
            EXPECT_EQ(rows("Shi"), before.at("Shi"));
            if (!dropped) {
                EXPECT_EQ(rows("Tor"), before.at("Tor"));
                EXPECT_TRUE(r.lost.empty());
                continue;
            }
            for (const dao::LostRows& l : r.lost)
                EXPECT_EQ(l.table, QStringLiteral("Tor"));
            EXPECT_TRUE(rows("Tor").empty());
        }
    }
}

// A file of numbers only whose first page is lost: nothing in it tells its text encoding. It takes
// the one of the file it is attached with, which the engine requires of both.
TEST_F(RepairProofTest, AFileWhoseEncodingNothingProvesTakesTheOneOfTheFileItIsAttachedWith)
{
    const char* const schema = "CREATE TABLE Num (Code INTEGER PRIMARY KEY, N INTEGER);";
    for (const char* encoding : {"UTF-16be", "UTF-16le"}) {
        SCOPED_TRACE(encoding);
        const QString other = dir.filePath("other.db");
        QFile::remove(other);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.toUtf8().constData(), &db), SQLITE_OK);
        run(db, QStringLiteral("PRAGMA encoding = '%1'; CREATE TABLE Other (a TEXT);").arg(encoding));
        sqlite3_close(db);
        make((QByteArray(schema) + R"(
             WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
             INSERT INTO Num SELECT i, i * 7 FROM n;)").constData(),
             {encoding, 1024, 0, encoding});
        const Tables before = snapshot({"Num"});
        zeroPage(1);
        const dao::RepairReport r = dao::repairDatabase(path(), QString::fromUtf8(schema), other);
        expectProven(r, before);
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, QStringLiteral("ATTACH '%1' AS other; SELECT count(*) FROM Num, Other").arg(other).toUtf8().constData(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
}

}

// A table that grew to more levels and shrank again leaves freed interior pages, which still lead
// to leaves that were the table's. With the schema's page lost, and the table's root with it, such
// a page is a top of a tree of the table's shape: it is never taken for the root, and no deleted
// row comes back. With only page 1's body lost and the free list whole, the root is found again.
TEST_F(RepairProofTest, AFreedInteriorPageIsNoRootWhenTheSchemasPageIsLost)
{
    const char* const schema = "CREATE TABLE Tek (Tekiyo TEXT);";
    make((QByteArray(schema) + R"(PRAGMA secure_delete = OFF;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO Tek SELECT printf('memo%d-%.*c', i, 20 + i % 50, 't') FROM n;
DELETE FROM Tek WHERE rowid BETWEEN 50 AND 2950;)").constData());
    const Tables before = snapshot({"Tek"});
    const QByteArray sound = bytes();
    ASSERT_EQ(root("Tek"), 2u);
    int freedInterior = 0;
    for (quint32 t = be32(sound, 32); t; t = be32(page(t), 0))
        for (quint32 i = 0; i < be32(page(t), 4); ++i)
            freedInterior += quint8(page(be32(page(t), 8 + 4 * int(i)))[0]) == 5;
    ASSERT_GT(freedInterior, 0);
    for (const bool header : {false, true})
        for (const bool rootToo : {false, true}) {
            SCOPED_TRACE(std::string(header ? "page 1's body" : "page 1") + (rootToo ? " and the root" : "") + " zeroed");
            QByteArray d = sound;
            d.replace(header ? 100 : 0, (rootToo ? 2 : 1) * pageSize_ - (header ? 100 : 0), QByteArray((rootToo ? 2 : 1) * pageSize_ - (header ? 100 : 0), '\0'));
            ASSERT_NO_FATAL_FAILURE(setBytes(d));
            const dao::RepairReport r = repairAndCheck(before, QString::fromUtf8(schema));
            if (header && !rootToo) {
                EXPECT_EQ(rows("Tek"), before.at("Tek"));
                EXPECT_TRUE(r.lost.empty());
            }
        }
}

// A table emptied and written again leaves its old leaves and its old index's leaves freed as
// they were, where an old leaf and an old index leaf list exactly the same rows. Whatever else of
// the file is lost, that old pair is no proof: the trunk that names its pages tells them freed.
// Page 1 lost: the live table and index are found again. Page 1 and both live roots lost: no
// deleted row comes back.
TEST_F(RepairProofTest, AnOldTreeAndItsOldIndexAreNoProofOfTheTable)
{
    const char* const schema = "CREATE TABLE Shi (Code SMALLINT NOT NULL, Namae TEXT); CREATE INDEX Shi_Namae ON Shi (Namae);";
    make(R"(PRAGMA secure_delete = OFF;
CREATE TABLE Shi (Code SMALLINT NOT NULL, Namae TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
INSERT INTO Shi SELECT 1000 + i, printf('S%05d-%.100c', i, 's') FROM n;
CREATE INDEX Shi_Namae ON Shi (Namae);
DELETE FROM Shi;
INSERT INTO Shi VALUES (1, 'new');)");
    const Tables before = snapshot({"Shi"});
    const QByteArray sound = bytes();
    // The rowids each freed leaf lists: a table leaf's keys, an index leaf's last values.
    std::map<std::vector<qint64>, int> lists;   // rowids -> 1 table leaf, 2 index leaf, 3 both
    for (quint32 t = be32(sound, 32); t; t = be32(page(t), 0))
        for (quint32 i = 0; i < be32(page(t), 4); ++i) {
            const QByteArray p = page(be32(page(t), 8 + 4 * int(i)));
            std::vector<qint64> ids;
            for (int c = 0, n = int(be16(p, 3)); (p[0] == 10 || p[0] == 13) && c < n; ++c) {
                int at = int(be16(p, 8 + 2 * c));
                const qint64 size = varintAt(p, at);
                if (p[0] == 13) {
                    ids.push_back(varintAt(p, at));
                    continue;
                }
                const int start = at;
                const qint64 header = varintAt(p, at);
                qint64 type = 0;
                while (at < start + header)
                    type = varintAt(p, at);
                ASSERT_TRUE((type >= 1 && type <= 4) || type == 8 || type == 9);
                ids.push_back(type >= 8 ? type - 8 : qint64(be32(p, start + int(size) - 4) & (0xffffffffu >> (8 * (4 - type)))));
            }
            if (!ids.empty())
                lists[ids] |= p[0] == 13 ? 1 : 2;
        }
    ASSERT_TRUE(std::any_of(lists.begin(), lists.end(), [](const auto& l) { return l.second == 3; }));
    for (const bool roots : {false, true}) {
        SCOPED_TRACE(roots ? "page 1 and the live roots zeroed" : "page 1 zeroed");
        ASSERT_NO_FATAL_FAILURE(setBytes(sound));
        const quint32 table = root("Shi"), index = root("Shi_Namae");
        zeroPage(1);
        if (roots)
            zeroPage(table), zeroPage(index);
        const dao::RepairReport r = repairAndCheck(before, QString::fromUtf8(schema));
        if (!roots) {
            EXPECT_EQ(rows("Shi"), before.at("Shi"));
            EXPECT_TRUE(r.lost.empty());
        }
    }
}

// A table that grew past one leaf and shrank back into its root leaves freed leaves of its own
// shape that still hold deleted rows. With the schema's page lost, one trunk entry that named such
// a leaf turned to the table's root hides the freed leaf, which then reads as the table's only
// top: a leaf the free list names could be the root as well, so no root is taken by shape.
TEST_F(RepairProofTest, AFreedLeafIsNoRootWhereAFreeListEntryTurnedToTheRootLeaf)
{
    const char* const schema = "CREATE TABLE Bik (Code INTEGER NOT NULL, Su SMALLINT NOT NULL, Memo TEXT, PRIMARY KEY (Code));";
    make((QByteArray(schema) + R"(PRAGMA secure_delete = OFF;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80)
INSERT INTO Bik SELECT i, i % 7, printf('B%d-%.40c', i, 'b') FROM n;
DELETE FROM Bik WHERE Code > 8;)").constData());
    const Tables before = snapshot({"Bik"});
    const QByteArray sound = bytes();
    const quint32 r = root("Bik");
    ASSERT_EQ(quint8(page(r)[0]), 13);
    int lies = 0;
    for (quint32 t = be32(sound, 32); t; t = be32(pageOf(sound, t), 0))
        for (quint32 i = 0; i < be32(pageOf(sound, t), 4); ++i) {
            const QByteArray leaf = pageOf(sound, be32(pageOf(sound, t), 8 + 4 * int(i)));
            if (quint8(leaf[0]) != 13 || be16(leaf, 3) == 0)
                continue;
            SCOPED_TRACE("entry " + std::to_string(i) + " of trunk " + std::to_string(t));
            ++lies;
            QByteArray d = sound;
            d.replace(qint64(t - 1) * pageSize_ + 8 + 4 * i, 4, bytes32(r));
            d.replace(100, pageSize_ - 100, QByteArray(pageSize_ - 100, '\0'));
            ASSERT_NO_FATAL_FAILURE(setBytes(d));
            repairAndCheck(before, QString::fromUtf8(schema));
        }
    ASSERT_GT(lies, 0);
}

// Rows moved by a merge leave copies on the leaf it freed; edited afterwards, those copies are
// older versions under the same keys, which the index lists with the same values. With the free
// list's trunk lost and the leaf that holds the rows lost too, the older copies must not be kept:
// an index proves a row's key and indexed values only.
TEST_F(RepairProofTest, AnOlderCopyOfARowOnAFreedLeafIsNeverKeptForIt)
{
    const char* const schema =
        "CREATE TABLE Mei (EigCode SMALLINT NOT NULL, Code INTEGER NOT NULL, Namae TEXT, PRIMARY KEY (EigCode, Code));";
    make((QByteArray(schema) + R"(PRAGMA secure_delete = OFF;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO Mei SELECT 1, i, printf('M%d-%.40c', i, 'm') FROM n;
DELETE FROM Mei WHERE Code % 4 <> 0;
UPDATE Mei SET Namae = printf('N%d-%.40c', Code, 'n');)").constData());
    const Tables before = snapshot({"Mei"});
    const QByteArray sound = bytes();
    // The keys the freed leaves hold that are live keys too: older copies of live rows.
    std::set<qint64> copied;
    for (const FreeEntry& e : freeListOf(sound).entries)
        if (const QByteArray leaf = pageOf(sound, e.page); quint8(leaf[0]) == 13)
            for (const LeafCell& c : cellsOf(leaf))
                if (before.at("Mei").count(c.rowid))
                    copied.insert(c.rowid);
    int hit = 0;
    for (const auto& [leaf, keys] : leaves("Mei")) {
        if (std::none_of(keys.begin(), keys.end(), [&](qint64 k) { return copied.count(k); }))
            continue;
        SCOPED_TRACE("leaf " + std::to_string(leaf));
        ++hit;
        ASSERT_NO_FATAL_FAILURE(setBytes(sound));
        zeroPage(be32(sound, 32));
        zeroPage(leaf);
        repairAndCheck(before, QString::fromUtf8(schema));
    }
    ASSERT_GT(hit, 0);

    // The same older copies reached by the tree: a child pointer of the root turned from the leaf
    // that holds the rows to a freed leaf holding older copies of them, the trunk lost.
    const quint32 r = root("Mei");
    const QByteArray rp = pageOf(sound, r);
    ASSERT_EQ(quint8(rp[0]), 5);
    std::vector<qint64> childAt{8};   // where the root names each child: the right child, then each cell's
    for (quint32 i = 0; i < be16(rp, 3); ++i)
        childAt.push_back(be16(rp, 12 + 2 * i));
    std::map<quint32, std::set<qint64>> freed;   // freed leaves: the live keys they hold older copies of
    for (const FreeEntry& e : freeListOf(sound).entries)
        if (quint8(pageOf(sound, e.page)[0]) == 13)
            for (const LeafCell& c : cellsOf(pageOf(sound, e.page)))
                if (copied.count(c.rowid))
                    freed[e.page].insert(c.rowid);
    int turned = 0;
    for (const qint64 at : childAt) {
        const quint32 live = be32(rp, int(at));
        const std::set<qint64> keys = [&] {
            std::set<qint64> k;
            for (const LeafCell& c : cellsOf(pageOf(sound, live)))
                k.insert(c.rowid);
            return k;
        }();
        for (const auto& [n, olds] : freed) {
            if (std::none_of(olds.begin(), olds.end(), [&](qint64 k) { return keys.count(k); }))
                continue;
            SCOPED_TRACE("child " + std::to_string(live) + " turned to freed leaf " + std::to_string(n));
            ++turned;
            ASSERT_NO_FATAL_FAILURE(setBytes(sound));
            zeroPage(be32(sound, 32));
            writeAt(qint64(r - 1) * pageSize_ + at, bytes32(n));
            repairAndCheck(before, QString::fromUtf8(schema));
            break;
        }
    }
    ASSERT_GT(turned, 0);
}

// Two or three damages together at random, of the kinds a disk or a copy leaves: a page's header
// bytes or an overflow link changed, a page zeroed, a child pointer turned to a free leaf, a free
// list entry turned, the header's mark or free count changed, the free list's trunk or page 1's
// body zeroed, a page copied over another. Deleted rows stay on free pages, and keys deleted are
// written again, so a lie shows as a row that is not as it was.
TEST_F(RepairProofTest, RandomDamagesTogetherNeverBreakTheRepairsPromises)
{
    const char* const schema = R"(
CREATE TABLE Tbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Memo (Body TEXT);
CREATE TABLE Cus (Code INTEGER NOT NULL, Namae TEXT, PRIMARY KEY (Code));)";
    make((QByteArray(schema) + R"(PRAGMA secure_delete = OFF;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Tbn SELECT i, 'tk' || i, printf('T%d-%.30c', i, 't'), 'T' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
INSERT INTO Memo SELECT printf('M%d-%.*c', i, CASE WHEN i % 9 = 0 THEN 2500 ELSE 60 END, 'm') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO Cus SELECT i - 150, printf('C%d-%.40c', i, 'c') FROM n;
DELETE FROM Memo WHERE rowid BETWEEN 100 AND 260 OR rowid > 560;
DELETE FROM Cus WHERE Code BETWEEN 0 AND 90;
DELETE FROM Tbn WHERE Code % 3 = 0;
INSERT INTO Memo SELECT printf('N%d-%.60c', rowid, 'n') FROM Memo WHERE rowid < 40;
UPDATE Tbn SET Namae = 'U' || Namae WHERE Code % 5 = 0;
UPDATE Cus SET Namae = 'V' || Namae WHERE Code % 4 = 0;)").constData());
    const Tables before = snapshot({"Tbn", "Memo", "Cus"});
    const QByteArray sound = bytes();
    const quint32 pages = quint32(sound.size() / pageSize_);
    const FreeListPages freeList = freeListOf(sound);
    const std::vector<quint32>& trunks = freeList.trunks;
    std::vector<quint32> freeLeaves, interior;
    for (const FreeEntry& e : freeList.entries)
        freeLeaves.push_back(e.page);
    for (quint32 n = 2; n <= pages; ++n)
        if (quint8(pageOf(sound, n)[0]) == 5 || quint8(pageOf(sound, n)[0]) == 2)
            interior.push_back(n);
    ASSERT_GT(freeLeaves.size(), 20u);
    ASSERT_FALSE(interior.empty());
    std::vector<unsigned> seeds;
    for (const auto& [from, to] : {std::pair{951u, 1000u}, std::pair{2901u, 3100u}})
        for (unsigned seed = from; seed <= to; ++seed)
            seeds.push_back(seed);
    for (const unsigned seed : seeds) {
        std::mt19937 rng(seed);
        QByteArray d = sound;
        std::string what;
        auto put32 = [&](qint64 at, quint32 v) { d.replace(at, 4, bytes32(v)); };
        for (int k = 0, damages = 2 + int(rng() % 2); k < damages; ++k) {
            const int kind = int(rng() % 9);
            const quint32 pg = 1 + rng() % pages;
            const qint64 base = qint64(pg - 1) * pageSize_;
            switch (kind) {
            case 0:
                flipHeaderBytes(d, sound, pg, rng);
                what += "; header bytes of " + std::to_string(pg);
                break;
            case 1:
                d.replace(base, pageSize_, QByteArray(pageSize_, '\0'));
                what += "; page " + std::to_string(pg) + " zeroed";
                break;
            case 2: {
                const quint32 ip = interior[rng() % interior.size()];
                const QByteArray p = pageOf(sound, ip);
                const quint32 cells = be16(p, 3), i = rng() % (cells + 1);
                const quint32 f = freeLeaves[rng() % freeLeaves.size()];
                put32(qint64(ip - 1) * pageSize_ + (i == cells ? 8 : be16(p, 12 + 2 * int(i))), f);
                what += "; a child of " + std::to_string(ip) + " turned to " + std::to_string(f);
                break;
            }
            case 3: {
                const quint32 t = trunks[rng() % trunks.size()];
                if (const quint32 n = be32(pageOf(sound, t), 4)) {
                    put32(qint64(t - 1) * pageSize_ + 8 + 4 * (rng() % n), 2 + rng() % (pages - 1));
                    what += "; a free list entry turned";
                }
                break;
            }
            case 4:
                d.replace(0, 16, QByteArray(16, '\0'));
                what += "; mark zeroed";
                break;
            case 5:
                put32(36, be32(sound, 36) + 1 + rng() % 3);
                what += "; free count changed";
                break;
            case 6:
                d.replace(qint64(trunks.front() - 1) * pageSize_, pageSize_, QByteArray(pageSize_, '\0'));
                what += "; trunk zeroed";
                break;
            case 7:
                d.replace(100, pageSize_ - 100, QByteArray(pageSize_ - 100, '\0'));
                what += "; page 1's body zeroed";
                break;
            default: {
                const quint32 to = 2 + rng() % (pages - 1), from = 2 + rng() % (pages - 1);
                d.replace(qint64(to - 1) * pageSize_, pageSize_, sound.mid(qint64(from - 1) * pageSize_, pageSize_));
                what += "; page " + std::to_string(from) + " copied over " + std::to_string(to);
                break;
            }
            }
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + what);
        dao::RepairReport r;
        repairDamaged(d, before, QString::fromUtf8(schema), r);
    }
}

// A page copied over another: a free leaf over a live leaf of its table, a free leaf over a
// page of a long text, a free-list trunk over a page of a long text. The copy reads as a leaf
// the tree reaches, or as the text's own bytes; neither copy proves anything. A free leaf copied
// over the table's root with a byte of its unused space changed is no copy by its bytes: the
// table's leaves it leaves off every tree tell it.
TEST_F(RepairProofTest, APageCopiedFromAFreeLeafOrATrunkProvesNothing)
{
    make(R"(PRAGMA secure_delete = OFF;
            CREATE TABLE Memo (Body TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900)
            INSERT INTO Memo SELECT printf('old%d-%.*c', i, CASE WHEN i % 9 = 0 THEN 2500 ELSE 100 END, 'o') FROM n;
            DELETE FROM Memo WHERE rowid BETWEEN 300 AND 500 OR rowid > 850;
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
            INSERT INTO Memo SELECT printf('new%d-%.100c', i, 'n') FROM n;)");
    const Tables before = snapshot({"Memo"});
    const QByteArray sound = bytes();
    std::vector<quint32> freeLeaves;
    const quint32 trunk = be32(sound, 32);
    for (const FreeEntry& e : freeListOf(sound).entries)
        if (e.trunk == trunk && quint8(pageOf(sound, e.page)[0]) == 13 && be16(pageOf(sound, e.page), 3) > 0)
            freeLeaves.push_back(e.page);
    ASSERT_GE(freeLeaves.size(), 4u);
    std::vector<quint32> overflow;   // the last page of each live long text
    for (const auto& [leaf, keys] : leaves("Memo"))
        for (const LeafCell& c : cellsOf(page(leaf)))
            if (c.overflowAt) {
                quint32 n = be32(page(leaf), c.overflowAt);
                while (be32(pageOf(sound, n), 0))
                    n = be32(pageOf(sound, n), 0);
                overflow.push_back(n);
            }
    ASSERT_GE(overflow.size(), 4u);
    // Each free leaf over a live leaf whose bounds, as its parent gives them, hold its keys.
    std::vector<std::pair<quint32, quint32>> copies;   // from, over
    for (const auto& [leaf, keys] : leaves("Memo")) {
        (void)keys;
        if (copies.size() >= 6)
            break;
        for (quint32 p = 2; p <= quint32(sound.size() / pageSize_); ++p) {
            const QByteArray ip = pageOf(sound, p);
            if (quint8(ip[0]) != 5 || std::find(freeLeaves.begin(), freeLeaves.end(), p) != freeLeaves.end())
                continue;
            for (const auto& [child, at, lo, hi] : boundedChildren(ip)) {
                if (child != leaf)
                    continue;
                for (const quint32 f : freeLeaves) {
                    const std::vector<LeafCell> cells = cellsOf(pageOf(sound, f));
                    if (std::any_of(cells.begin(), cells.end(),
                                    [&, lo = lo, hi = hi](const LeafCell& c) { return c.rowid > lo && c.rowid <= hi; })) {
                        copies.push_back({f, leaf});
                        break;
                    }
                }
            }
        }
    }
    ASSERT_GE(copies.size(), 2u);
    for (size_t i = 0; i < 4; ++i) {
        copies.push_back({freeLeaves[i], overflow[i * 3 % overflow.size()]});
        copies.push_back({trunk, overflow[(i * 5 + 1) % overflow.size()]});
    }
    for (const auto& [from, over] : copies) {
        SCOPED_TRACE("page " + std::to_string(from) + " copied over " + std::to_string(over));
        ASSERT_NO_FATAL_FAILURE(setBytes(sound));
        writeAt(qint64(over - 1) * pageSize_, pageOf(sound, from));
        repairAndCheck(before);
    }
    for (size_t i = 0; i < 3; ++i) {
        QByteArray leaf = pageOf(sound, freeLeaves[i]);
        const int unused = 8 + 2 * int(be16(leaf, 3));
        ASSERT_LT(unused, int(be16(leaf, 5)));
        leaf[unused] = char(leaf[unused] ^ 0x5a);
        SCOPED_TRACE("page " + std::to_string(freeLeaves[i]) + " copied over the root, changed");
        ASSERT_NO_FATAL_FAILURE(setBytes(sound));
        writeAt(qint64(root("Memo") - 1) * pageSize_, leaf);
        repairAndCheck(before);
    }
}

// The schema's page lost, and the root of a table damaged too: a cell of it that does not read,
// or a child pointer turned to a free leaf. The leaf the damaged cell named has no parent any
// more and is of the table's shape alone; it is never taken for the table's whole tree, and
// every row lost is told.
TEST_F(RepairProofTest, ADamagedRootFoundWithoutTheSchemaLeavesNoLeafToStandForTheTable)
{
    const char* const schema = R"(
CREATE TABLE Tbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Memo (Body TEXT);)";
    make((QByteArray(schema) + R"(PRAGMA secure_delete = OFF;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Tbn SELECT i, 'tk' || i, printf('T%d-%.30c', i, 't'), 'T' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
INSERT INTO Memo SELECT printf('M%d-%.60c', i, 'm') FROM n;
DELETE FROM Memo WHERE rowid BETWEEN 100 AND 400;)").constData());
    const Tables before = snapshot({"Tbn", "Memo"});
    const QByteArray sound = bytes();
    const quint32 r = root("Tbn");
    ASSERT_EQ(quint8(sound[qint64(r - 1) * pageSize_]), 5);
    const quint32 freeLeaf = be32(page(be32(sound, 32)), 8);
    ASSERT_EQ(quint8(page(freeLeaf)[0]), 13);
    const qint64 firstCell = qint64(r - 1) * pageSize_ + 12;
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"a cell that does not read", [&] { writeAt(firstCell, QByteArray("\xff\xf0", 2)); }},
        {"a child turned to a free leaf",
         [&] { writeAt(qint64(r - 1) * pageSize_ + be16(page(r), 12), bytes32(freeLeaf)); }},
    };
    for (const auto& c : cases)
        for (const bool mark : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (mark ? ", the mark zeroed too" : ""));
            ASSERT_NO_FATAL_FAILURE(setBytes(sound));
            c.damage();
            writeAt(100, QByteArray(pageSize_ - 100, '\0'));
            if (mark)
                writeAt(0, QByteArray(16, '\0'));
            repairAndCheck(before, QString::fromUtf8(schema));
        }
}

// An index page copied over the root of another index, with the free list's trunk lost: the copy
// lists only the rows of the page it copies. It proves no row, and the loss is never counted from it.
TEST_F(RepairProofTest, AnIndexWithACopiedPageCountsNoLoss)
{
    const char* const schema = R"(
CREATE TABLE Hbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Chi (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));)";
    make((QByteArray(schema) + R"(PRAGMA secure_delete = OFF;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO Hbn SELECT i, 'hk' || i, printf('H%d-%.30c', i, 'h'), 'H' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO Chi SELECT i, 'ck' || i, printf('C%d-%.30c', i, 'c'), 'C' || i FROM n;
DELETE FROM Hbn WHERE Code % 3 = 0 OR Code BETWEEN 100 AND 250;
DELETE FROM Chi WHERE Code % 3 = 0 OR Code BETWEEN 100 AND 250;)").constData());
    const Tables before = snapshot({"Hbn", "Chi"});
    const QByteArray sound = bytes();
    ASSERT_GT(be32(sound, 32), 0u);
    const quint32 hbnIndex = quint32(scalar("SELECT rootpage FROM sqlite_schema WHERE name = 'sqlite_autoindex_Hbn_1'"));
    ASSERT_EQ(quint8(page(hbnIndex)[0]), 2);
    std::vector<quint32> chiLeaves;
    for (const auto& [leaf, keys] : leaves("sqlite_autoindex_Chi_1"))
        chiLeaves.push_back(leaf);
    for (const auto& [leaf, keys] : leaves("sqlite_autoindex_Hbn_1"))
        chiLeaves.push_back(leaf);   // the index's own first leaf over its root, too
    ASSERT_GE(chiLeaves.size(), 2u);
    for (const quint32 from : {chiLeaves.front(), chiLeaves.back()}) {
        SCOPED_TRACE("index page " + std::to_string(from) + " copied over the root " + std::to_string(hbnIndex));
        ASSERT_NO_FATAL_FAILURE(setBytes(sound));
        zeroPage(be32(sound, 32));
        writeAt(qint64(hbnIndex - 1) * pageSize_, sound.mid(qint64(from - 1) * pageSize_, pageSize_));
        repairAndCheck(before, QString::fromUtf8(schema));
    }
}

// Two category tables of one shape over the same codes: their key indexes hold the same bytes,
// page for page, as sound files do. A leaf of another table moved over one of their leaves (the
// leaf copied, the place it came from lost) is still refused by the table's own index.
TEST_F(RepairProofTest, IndexesOfTheSameKeysStillProveTheirTablesRows)
{
    const char* const schema = R"(
CREATE TABLE Tek (Tekiyo TEXT);
CREATE TABLE Hbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Chi (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));)";
    make((QByteArray(schema) + R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700)
INSERT INTO Tek SELECT printf('memo%d-%.*c', i, 20 + i % 50, 't') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
INSERT INTO Hbn SELECT i, 'hk' || i, printf('H%d-%.30c', i, 'h'), 'H' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
INSERT INTO Chi SELECT i, 'ck' || i, printf('C%d-%.30c', i, 'c'), 'C' || i FROM n;)").constData());
    const Tables before = snapshot({"Tek", "Hbn", "Chi"});
    const QByteArray sound = bytes();
    const auto tek = leaves("Tek"), hbn = leaves("Hbn");
    ASSERT_GE(hbn.size(), 4u);
    for (const auto& from : {tek.front().first, tek[tek.size() / 2].first, tek.back().first})
        for (const auto& over : {hbn[hbn.size() / 2].first, hbn.back().first}) {
            SCOPED_TRACE("leaf " + std::to_string(from) + " moved over " + std::to_string(over));
            ASSERT_NO_FATAL_FAILURE(setBytes(sound));
            writeAt(qint64(over - 1) * pageSize_, sound.mid(qint64(from - 1) * pageSize_, pageSize_));
            zeroPage(from);
            repairAndCheck(before, QString::fromUtf8(schema));
        }
}

// One byte of a row's value changed on its leaf: where two indexes hold that column, both tell
// the value it had, and the row is not kept as it now reads. An entry of one of them changed
// instead costs no row, nor does an entry of a column only one index holds: nothing then tells
// the entry's copy from the row's, and a damaged index is no evidence against a row.
TEST_F(RepairProofTest, AValueTwoIndexesHoldTellsTheRowChangedAndOneEntryAloneDoesNot)
{
    make(R"(CREATE TABLE Item (Code TEXT NOT NULL, Kind INTEGER, Namae TEXT);
CREATE INDEX Item_Code ON Item (Code);
CREATE INDEX Item_CodeKind ON Item (Code, Kind);
CREATE INDEX Item_Namae ON Item (Namae);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO Item SELECT printf('C%05d', i * 10), i % 7, printf('N%05d', i * 10) FROM n;)");
    const Tables before = snapshot({"Item"});
    const QByteArray sound = bytes();
    // Each value of the record that starts at at: where its bytes start, how many, its type.
    struct Value {
        int at;
        int size;
        qint64 type;
    };
    auto valuesOf = [&](const QByteArray& p, int at) {
        std::vector<Value> out;
        const int start = at;
        const qint64 header = varintAt(p, at);
        int offset = start + int(header);
        while (at < start + header) {
            const qint64 type = varintAt(p, at);
            static const int sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
            const int size = type >= 12 ? int(type - 12) / 2 : sizes[type];
            out.push_back({offset, size, type});
            offset += size;
        }
        return out;
    };
    auto integer = [&](const QByteArray& p, const Value& v) {
        qint64 x = v.type == 9 ? 1 : 0;
        for (int i = 0; i < v.size; ++i)
            x = (x << 8) | quint8(p[v.at + i]);
        return x;
    };
    // The last byte of row 100's value of column on its leaf, or of the first value of the entry
    // under rowid 100 in an index's leaf.
    auto rowValue = [&](size_t column) -> qint64 {
        for (const auto& [leaf, keys] : leaves("Item"))
            for (const LeafCell& c : cellsOf(pageOf(sound, leaf)))
                if (c.rowid == 100) {
                    const QByteArray p = pageOf(sound, leaf);
                    int at = c.at;
                    varintAt(p, at);   // payload size
                    varintAt(p, at);   // rowid
                    const Value v = valuesOf(p, at).at(column);
                    return qint64(leaf - 1) * pageSize_ + v.at + v.size - 1;
                }
        return -1;
    };
    auto entryValue = [&](const char* index) -> qint64 {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf'", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, index, -1, SQLITE_STATIC);
        qint64 found = -1;
        while (found < 0 && sqlite3_step(s) == SQLITE_ROW) {
            const quint32 n = quint32(sqlite3_column_int64(s, 0));
            const QByteArray p = pageOf(sound, n);
            for (int i = 0, cells = int(be16(p, 3)); i < cells && found < 0; ++i) {
                int at = int(be16(p, 8 + 2 * i));
                varintAt(p, at);   // payload size
                const std::vector<Value> v = valuesOf(p, at);
                if (integer(p, v.back()) == 100)
                    found = qint64(n - 1) * pageSize_ + v.front().at + v.front().size - 1;
            }
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return found;
    };
    // A value only one index holds, changed in the row or in the entry so that both stay in the
    // index's order: the same bytes either way. The row is kept, and told as at most one row
    // lost, since it may be one not as it was.
    const struct {
        const char* name;
        qint64 at;
        bool rowKept;
        bool rowAsItWas;
        bool toldAtMostOne;
    } cases[] = {
        {"the row's code, which two indexes hold", rowValue(0), false, false, true},
        {"one entry's code, which another index holds too", entryValue("Item_Code"), true, true, false},
        {"the entry's name, which only its index holds", entryValue("Item_Namae"), true, true, true},
        {"the row's name, which only one index holds", rowValue(2), true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.at, 0);
        QByteArray d = sound;
        d[c.at] = char(d[c.at] ^ 0x01);
        dao::RepairReport r;
        ASSERT_TRUE(repairDamaged(d, before, {}, r, c.rowKept && !c.rowAsItWas ? Unproven{{"Item", {100}}} : Unproven{}));
        EXPECT_EQ(rows("Item").count(100), c.rowKept ? 1u : 0u);
        if (c.rowAsItWas) {
            EXPECT_EQ(rows("Item"), before.at("Item"));
        }
        if (c.toldAtMostOne) {
            ASSERT_EQ(r.lost.size(), 1u);
            EXPECT_EQ(r.lost[0].table, QStringLiteral("Item"));
            EXPECT_EQ(r.lost[0].rows, 1);
            EXPECT_EQ(r.lost[0].atMost, c.rowKept);
        } else {
            EXPECT_TRUE(r.lost.empty());
        }
    }
}

// Another tool rebuilt a table under a name of its own, dropped tables, then gave the rebuilt one
// the old name, writing with its deleted bytes kept: the schema's tree shrank and freed leaves
// that still hold old entries. With page 1 lost (its header and the free list with it), the trunks
// still tell those leaves freed, and the entries of the live leaves tell the roots of the tables,
// all of one shape and none with an index of its own: every table is found again and no loss is
// told. With the trunks lost too, the old entries disagree with the live ones and tell no root.
// Either way no old row of the rebuilt table comes back.
TEST_F(RepairProofTest, AFreedLeafOfTheSchemaBringsNoOldRootBack)
{
    QByteArray schema;
    for (int i = 0; i < 30; ++i)
        schema += QStringLiteral("CREATE TABLE T%1 (Code INTEGER NOT NULL, Namae TEXT, Kana TEXT, Ryaku TEXT, Tel TEXT, Fax TEXT, "
                                 "Yubin TEXT, Addr1 TEXT, Addr2 TEXT, Memo TEXT, PRIMARY KEY (Code));\n")
                      .arg(i, 2, 10, QLatin1Char('0'))
                      .toUtf8();
    QByteArray fill = "PRAGMA secure_delete = OFF;\n";
    for (int i = 0; i < 30; ++i)
        fill += QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                               "INSERT INTO T%1 (Code, Namae) SELECT i, printf('old%d-%d-%.30c', %2, i, 'o') FROM n;\n")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(i)
                    .toUtf8();
    fill += R"(CREATE TABLE T05_new (Code INTEGER NOT NULL, Namae TEXT, Kana TEXT, Ryaku TEXT, Tel TEXT, Fax TEXT, Yubin TEXT, Addr1 TEXT, Addr2 TEXT, Memo TEXT, PRIMARY KEY (Code));
INSERT INTO T05_new (Code, Namae) SELECT Code, replace(Namae, 'old', 'new') FROM T05;
DROP TABLE T05;
)";
    for (int i = 10; i < 30; ++i)
        fill += QStringLiteral("DROP TABLE T%1;\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
    fill += "ALTER TABLE T05_new RENAME TO T05;";
    make((schema + fill).constData());
    QStringList tables;
    QByteArray program;
    for (int i = 0; i < 10; ++i) {
        tables << QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
        program += schema.split('\n')[i] + "\n";
    }
    const Tables before = snapshot(tables);
    ASSERT_TRUE(before.at("T05").begin()->second.contains(QByteArray("new").toHex().toUpper()));
    // A freed leaf that still holds entries of the schema.
    const QByteArray sound = bytes();
    int freedSchemaLeaves = 0;
    for (const FreeEntry& e : freeListOf(sound).entries) {
        const QByteArray p = pageOf(sound, e.page);
        freedSchemaLeaves += quint8(p[0]) == 13 && be16(p, 3) > 0 && firstRecordTypes(p).size() == 5;
    }
    ASSERT_GT(freedSchemaLeaves, 0);
    // With the free list's trunks lost too, the freed leaves of the schema are no longer told
    // freed, and their old entries disagree with the live ones: those tell no root.
    const std::vector<quint32> trunks = freeListOf(sound).trunks;
    for (const bool trunksToo : {false, true})
        for (const int from : {0, 100}) {
            SCOPED_TRACE(std::string(from ? "page 1's body zeroed" : "page 1 zeroed") + (trunksToo ? ", the trunks too" : ""));
            QByteArray d = sound;
            d.replace(from, pageSize_ - from, QByteArray(pageSize_ - from, '\0'));
            for (const quint32 t : trunksToo ? trunks : std::vector<quint32>{})
                d.replace(qint64(t - 1) * pageSize_, pageSize_, QByteArray(pageSize_, '\0'));
            dao::RepairReport r;
            if (!repairDamaged(d, before, QString::fromUtf8(program), r))
                continue;
            for (const auto& [id, values] : rows("T05"))
                EXPECT_FALSE(values.contains(QByteArray("old").toHex().toUpper())) << id;
            for (const dao::LostRows& l : r.lost)
                if (!trunksToo)
                    ADD_FAILURE() << l.table.toStdString() << ": " << l.rows << " rows told lost";
        }
}
