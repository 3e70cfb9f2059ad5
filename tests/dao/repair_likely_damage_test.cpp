// The damages a disk or an interrupted copy most often leaves, one at a time, on files the
// program made itself (the data-folder tool's path) and filled as an office fills them, with
// rows deleted so that the files hold free pages; filled by the program, and filled by another
// tool whose freed pages keep the deleted rows. Whatever the damage, every row of every leaf it
// spared comes back byte for byte, no deleted row comes back, and the loss told is never below the
// rows lost nor above what the damaged pages can hold; it is told exact only where it is.
#include "support/DamagedPage.h"
#include "support/LikelyDamage.h"
#include "support/TempWorkFolder.h"

#include "common/Schema.h"
#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "dao/Repair.h"

#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

using Rows = std::map<qint64, QByteArray>;   // rowid -> each value's storage class and bytes

quint32 be16(const QByteArray& b, qint64 at) { return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]); }
quint32 be32(const QByteArray& b, qint64 at) { return (be16(b, at) << 16) | be16(b, at + 2); }
// A raw read-only look at a file, as another program would take it.
struct Look {
    sqlite3* db = nullptr;
    explicit Look(const QString& path) { sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Look() { sqlite3_close(db); }
    std::vector<QString> texts(const QString& sql) const
    {
        std::vector<QString> out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
        return out;
    }
    // Every row of the table: its rowid and each value's storage class and stored bytes.
    Rows rows(const QString& table) const
    {
        QStringList parts;
        for (const QString& c : texts(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
            parts << QStringLiteral("typeof(\"%1\") || ':' || hex(\"%1\")").arg(c);
        Rows out;
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = QStringLiteral("SELECT rowid, %1 FROM \"%2\"").arg(parts.join(" || '|' || "), table).toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        int rc = 0;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            out[sqlite3_column_int64(s, 0)] = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        EXPECT_EQ(rc, SQLITE_DONE) << table.toStdString() << ": " << sqlite3_errmsg(db);
        sqlite3_finalize(s);
        return out;
    }
    std::vector<quint32> pages(const QString& name, const char* type) const
    {
        std::vector<quint32> out;
        for (const QString& n :
             texts(QStringLiteral("SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = '%2' ORDER BY path").arg(name, type)))
            out.push_back(n.toUInt());
        return out;
    }
};

// A file as the program made and filled it: its bytes, each table's rows and which leaf holds
// which of them, and the leaves of its indexes.
struct Made {
    QString name;
    std::string kind;   // the name and how it was written
    bool keepingDeleted = false;
    QByteArray bytes;
    int pageSize = 0;
    std::map<QString, Rows> rows;
    std::map<QString, std::map<quint32, std::vector<qint64>>> leaves;   // table -> leaf -> rowids
    std::map<QString, int> columns;
    std::set<QString> indexed;   // the tables with an index
    DamageTarget target;

    quint32 pages() const { return quint32(bytes.size() / pageSize); }
    QByteArray page(quint32 n) const { return bytes.mid(qint64(n - 1) * pageSize, pageSize); }
    // The free list's pages, its trunks among them.
    std::set<quint32> freePages() const
    {
        std::set<quint32> out;
        for (quint32 t = be32(bytes, 32); t; t = be32(page(t), 0)) {
            out.insert(t);
            for (quint32 i = 0; i < be32(page(t), 4); ++i)
                out.insert(be32(page(t), 8 + 4 * int(i)));
        }
        return out;
    }
};

Made look(const QString& path, const QString& name)
{
    Made m;
    m.name = name;
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        m.bytes = f.readAll();
    }
    m.pageSize = int(be16(m.bytes, 16));
    const Look l(path);
    for (const QString& t : l.texts("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")) {
        m.rows[t] = l.rows(t);
        m.columns[t] = int(l.texts(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1')").arg(t)).front().toInt());
        if (l.texts(QStringLiteral("SELECT count(*) FROM pragma_index_list('%1')").arg(t)).front().toInt() > 0)
            m.indexed.insert(t);
        for (const quint32 leaf : l.pages(t, "leaf")) {
            const QByteArray p = m.page(leaf);
            std::vector<qint64>& ids = m.leaves[t][leaf];
            for (int i = 0, n = int(be16(p, 3)); i < n; ++i) {
                int at = int(be16(p, 8 + 2 * i));
                readVarint(p, at);
                ids.push_back(readVarint(p, at));
            }
        }
    }
    return m;
}

// Each ctest entry repairs one share of the damages, so that each stays short under the
// sanitizers; a share fills only the files of the way it tests.
constexpr int shares = 12;

// Working folders made by the data-folder tool, their files filled as an office would fill them:
// customers, suppliers, products and memos in MASTER.MDB, a year of sales slips in SLIP.MDB; then
// rows deleted, so both hold free pages. Once through the program's data layer, which zeroes what
// it frees, and once as another tool with the engine's default writes them, its freed pages and
// free blocks keeping the deleted rows.
class RepairOfLikelyDamage : public ::testing::TestWithParam<std::tuple<bool, int>> {
protected:
    // The two files filled one way, filled on first use.
    static const std::vector<Made*>& filled(bool keepingDeleted)
    {
        std::vector<Made*>& files = made[keepingDeleted];
        if (!files.empty())
            return files;
        TempWorkFolder* folder = folders.emplace_back(new TempWorkFolder(2024));
        fillAsAnOffice(folder->masterPath(), folder->slipPath(), keepingDeleted);
        const char* kept = keepingDeleted ? " (keeping deleted rows)" : "";
        Made* master = files.emplace_back(new Made(look(folder->masterPath(), "MASTER.MDB")));
        master->kind = std::string("MASTER.MDB") + kept;
        master->keepingDeleted = keepingDeleted;
        master->target = targetOf(folder->masterPath(), "Hin");
        Made* slip = files.emplace_back(new Made(look(folder->slipPath(), "SLIP.MDB")));
        slip->kind = std::string("SLIP.MDB") + kept;
        slip->keepingDeleted = keepingDeleted;
        slip->target = targetOf(folder->slipPath(), "Dud");
        return files;
    }
    static void TearDownTestSuite()
    {
        for (std::vector<Made*>& files : made) {
            for (Made* m : files)
                delete m;
            files.clear();
        }
        // Each folder puts back the current folder it found: the last made goes first.
        while (!folders.empty()) {
            delete folders.back();
            folders.pop_back();
        }
    }
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }

    // The damage written as bytes into a copy of the file and repaired; then every row of a leaf
    // the damage spared must be back as it was, every other row back as it was or not at all,
    // and the loss told for each table no less than its rows lost and no more than the damaged
    // pages and the free pages (which hold nothing the repair can tell from a lost page where
    // the damage took the list) can hold of that table's rows; exact where exactWhereIndexed
    // and the table has an index.
    dao::RepairReport check(const Made& m, const QByteArray& damaged, const std::set<quint32>& hit, bool exactWhereIndexed = false,
                            bool hidesTrees = false)
    {
        const QString path = scratch.filePath(m.name);
        for (const QString& f : {path, path + ".damaged"})
            QFile::remove(f);
        dao::RepairReport r;
        {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        try {
            r = dao::repairDatabase(path, m.name == "SLIP.MDB" ? schema::slipSql() : schema::masterSql());
        } catch (const dao::DbError& e) {
            ADD_FAILURE() << "not repaired: " << e.description().toStdString();
            return r;
        }
        std::set<quint32> damagedPages = m.freePages();
        damagedPages.insert(hit.begin(), hit.end());
        // Where the damage hid whole trees, their roots still lie in the order the file made them:
        // every row comes back.
        if (hidesTrees) {
            damagedPages = m.freePages();
            EXPECT_TRUE(r.lost.empty()) << r.lost.front().table.toStdString() << ": " << r.lost.front().rows;
        }
        const Look now(path);
        for (const auto& [table, was] : m.rows) {
            const Rows after = now.rows(table);
            qint64 kept = 0;
            for (const auto& [id, values] : after) {
                const auto it = was.find(id);
                const bool same = it != was.end() && it->second == values;
                EXPECT_TRUE(same) << table.toStdString() << " row " << id << " is not as it was";
                kept += same;
            }
            qint64 spared = 0, missing = 0;
            for (const auto& [leaf, ids] : m.leaves.at(table)) {
                if (damagedPages.count(leaf))
                    continue;
                for (const qint64 id : ids) {
                    ++spared;
                    missing += !after.count(id);
                }
            }
            EXPECT_EQ(missing, 0) << table.toStdString() << ": " << missing << " of " << spared << " rows of spared leaves lost";
            const qint64 lost = qint64(was.size()) - kept;
            const auto told = std::find_if(r.lost.begin(), r.lost.end(), [&](const dao::LostRows& l) { return l.table == table; });
            if (told == r.lost.end()) {
                EXPECT_EQ(lost, 0) << table.toStdString() << ": rows lost, none told";
                continue;
            }
            EXPECT_GE(told->rows, lost) << table.toStdString();
            // A leaf holds at most its usable bytes over the least a cell of the table takes: a
            // pointer, the payload's size, the key, and a header of a byte for each column.
            const qint64 leafCapacity = (m.pageSize - 8) / (2 + std::max(4, 3 + m.columns.at(table)));
            EXPECT_LE(told->rows, qint64(damagedPages.size()) * leafCapacity)
                << table.toStdString() << ": more than " << damagedPages.size() << " damaged pages can hold";
            if (!told->atMost) {
                EXPECT_EQ(told->rows, lost) << table.toStdString() << ": told as exact";
            }
            if (exactWhereIndexed && m.indexed.count(table)) {
                EXPECT_FALSE(told->atMost) << table.toStdString() << ": its indexes list every key lost";
            }
        }
        return r;
    }
    static std::vector<TempWorkFolder*> folders;
    static std::vector<Made*> made[2];
    QTemporaryDir scratch;
};

std::vector<TempWorkFolder*> RepairOfLikelyDamage::folders;
std::vector<Made*> RepairOfLikelyDamage::made[2];

// Each likely damage of the share on the two files filled one way: by the program, whose freed
// pages hold no rows; or by another tool, which leaves deleted rows on the pages it frees, so that
// a free list that lost some of them, or a file cut short, leaves those pages off every tree, which
// tells nothing against a tree that reads whole.
TEST_P(RepairOfLikelyDamage, EveryRowOfEverySparedLeafIsKeptAndTheLossToldWithinItsBound)
{
    const auto [keepingDeleted, share] = GetParam();
    const std::vector<LikelyDamage>& damages = likelyDamages();
    std::set<std::string> applied;
    const std::vector<Made*>& files = filled(keepingDeleted);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(files.size(), 2u);
    for (const Made* m : files) {
        const bool slip = m->name == "SLIP.MDB";
        ASSERT_GT(m->freePages().size(), 3u) << m->kind;
        ASSERT_GT(m->rows.at(slip ? "Dud" : "Tor").size(), 600u);
        for (size_t i = share; i < damages.size(); i += shares) {
            const LikelyDamage& damage = damages[i];
            SCOPED_TRACE(m->kind + ": " + damage.name);
            QByteArray d = m->bytes;
            std::set<quint32> hit;
            damage.apply(d, m->target, hit);
            ASSERT_FALSE(HasFatalFailure());
            // Some damages need what only one of the files holds: an index entry where the table has
            // another index (the main file's products have one), a table without an index or of a
            // shape others share (the slip file has none with rows).
            if (d == m->bytes)
                continue;
            applied.insert(damage.name);
            const dao::RepairReport r = check(*m, d, hit, damage.lossExactWhereIndexed, damage.hidesTrees);
            if (damage.header) {
                EXPECT_TRUE(r.lost.empty()) << r.lost.front().table.toStdString();
            }
        }
    }
    // A freed leaf that still holds deleted rows is only where the file keeps them, a free page of
    // zeros only where it does not.
    for (size_t i = share; i < damages.size(); i += shares) {
        const std::string name(damages[i].name);
        if (!applied.count(name) && name.find(keepingDeleted ? "zeroed free page" : "freed leaf of deleted rows") == std::string::npos)
            ADD_FAILURE() << name << ": applies to neither file";
    }
}

INSTANTIATE_TEST_SUITE_P(Filled, RepairOfLikelyDamage, ::testing::Combine(::testing::Bool(), ::testing::Range(0, shares)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& p) {
                             return std::string(std::get<0>(p.param) ? "KeepingDeletedRows" : "ByTheProgram") + "_share"
                                 + std::to_string(std::get<1>(p.param) + 1);
                         });

}
