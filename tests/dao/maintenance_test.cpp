#include "DaoFixture.h"
#include "support/DamagedPage.h"

#include "dao/FilePages.h"
#include "dao/Repair.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using dao::Database;
using dao::Workspace;
namespace err = dao::err;

namespace {

class MaintenanceTest : public DaoTest {
protected:
    // 3000 rows of about 200 bytes: some 150 pages of Dud.
    void fill()
    {
        dao::Transaction t(db);
        for (int i = 1; i <= 3000; ++i)
            db.execute("INSERT INTO Dud (EigCode, Dno, Eda, HinCode, Gaku) VALUES (1, ?, 1, ?, ?)",
                       {i, QString(190, QChar(u'a' + i % 26)), Currency(i)});
        db.execute("INSERT INTO Tbn (Code, Namae) VALUES (1, '分類')");
        t.commit();
    }
    void overwrite(qint64 at, const QByteArray& bytes)
    {
        QFile f(file("a.db"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(bytes);
    }
    // The folder emptied, then a.db written with these bytes.
    void onlyFileWith(const QByteArray& bytes)
    {
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(file(f));
        QFile f(file("a.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static int count(const QString& path, const QString& sql)
    {
        Database d = Workspace::defaultWorkspace().openDatabase(path);
        const int n = d.scalar(sql).toLong();
        d.close();
        return n;
    }
};

TEST_F(MaintenanceTest, CompactedCopyHoldsTheSameRows)
{
    fill();
    db.execute("DELETE FROM Dud WHERE Dno > 100");
    dao::compactDatabase(file("a.db"), file("a2.db"));
    EXPECT_LT(QFileInfo(file("a2.db")).size(), QFileInfo(file("a.db")).size());
    EXPECT_EQ(count(file("a2.db"), "SELECT count(*) FROM Dud"), 100);
    EXPECT_TRUE(dao::integrityCheck(file("a2.db")).isEmpty());
    // The target must be new.
    expectError(err::ObjectExists, [&] { db.compactInto(file("a2.db")); });
}

TEST_F(MaintenanceTest, RepairReadsBackEveryRowOutsideTheDamagedLeafAndCountsTheLoss)
{
    fill();
    db.close();
    const int cells = damageMiddleLeaf(file("a.db"), "Dud");
    ASSERT_GT(cells, 5);
    try {
        count(file("a.db"), "SELECT sum(length(HinCode)) FROM Dud");
        FAIL() << "read through a damaged page";
    } catch (const dao::DbError& e) {
        EXPECT_EQ(e.number(), err::NotADatabase);
    }

    const dao::RepairReport r = dao::repairDatabase(file("a.db"));
    EXPECT_EQ(r.damagedCopy, file("a.db.damaged"));
    EXPECT_TRUE(QFileInfo::exists(file("a.db.damaged")));
    EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
    EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Dud"), 3000 - cells);
    EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Tbn"), 1);
    ASSERT_EQ(r.lost.size(), 1u);
    EXPECT_EQ(r.lost[0].table, "Dud");
    EXPECT_EQ(r.lost[0].rows, cells);
    // The key survives: a second row with the same key is refused.
    Database repaired = Workspace::defaultWorkspace().openDatabase(file("a.db"));
    expectError(err::DuplicateKey, [&] { repaired.execute("INSERT INTO Tbn (Code) VALUES (1)"); });
    repaired.close();

    // A second repair keeps the first damaged copy.
    dao::repairDatabase(file("a.db"));
    EXPECT_TRUE(QFileInfo::exists(file("a.db.damaged2")));
}

TEST_F(MaintenanceTest, DamagedHeaderOfSoundPagesGivesBackEveryRow)
{
    fill();
    db.close();
    overwrite(0, QByteArray(100, '\x17'));
    const dao::RepairReport r = dao::repairDatabase(file("a.db"));
    EXPECT_TRUE(r.lost.empty());
    EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Dud"), 3000);
    EXPECT_EQ(count(file("a.db"), "SELECT sum(Dno) FROM Dud"), 3000 * 3001 / 2);
    EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
}

TEST_F(MaintenanceTest, FileCutShortGivesBackEveryRowOfThePagesItStillHas)
{
    fill();
    // Memo rows last, so the file ends with the memo table's last leaf.
    {
        dao::Transaction t(db);
        for (int i = 1; i <= 200; ++i)
            db.execute("INSERT INTO Tek (Tekiyo) VALUES (?)", {QStringLiteral("摘要%1").arg(i) + QString(100, u'x')});
        t.commit();
    }
    const int pageSize = db.scalar("PRAGMA page_size").toInt();
    const int pages = db.scalar("PRAGMA page_count").toInt();
    db.close();
    const QByteArray sound = contents(file("a.db"));
    ASSERT_EQ(sound.size(), qint64(pages) * pageSize);

    struct Case {
        const char* name;
        qint64 size;
    } const cases[] = {{"one page less", sound.size() - pageSize}, {"half", sound.size() / 2 + 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows each table keeps: those of the leaves that lie wholly within the cut file.
        const int kept = int(c.size / pageSize);
        std::map<QString, qint64> expected, total;
        {
            QFile f(file("a.db"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(sound);
        }
        {
            Database d = Workspace::defaultWorkspace().openDatabase(file("a.db"), dao::OpenMode::ReadOnly);
            dao::Recordset rs = d.openRecordset(
                "SELECT name, pageno, ncell FROM dbstat WHERE pagetype = 'leaf' AND name IN ('Dud', 'Tbn', 'Tek')");
            for (; !rs.eof(); rs.moveNext()) {
                total[rs["name"].toText()] += rs["ncell"].toLong();
                if (rs["pageno"].toLong() <= kept)
                    expected[rs["name"].toText()] += rs["ncell"].toLong();
            }
            rs.close();
            d.close();
        }
        ASSERT_EQ(total["Dud"], 3000);
        ASSERT_EQ(total["Tek"], 200);
        QFile::remove(file("a.db.damaged"));
        {
            QFile f(file("a.db"));
            ASSERT_TRUE(f.resize(c.size));
        }
        const QByteArray cut = contents(file("a.db"));

        const dao::RepairReport r = dao::repairDatabase(file("a.db"));
        EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
        EXPECT_EQ(contents(file("a.db.damaged")), cut);   // the original, kept as it was
        for (const char* table : {"Dud", "Tbn", "Tek"})
            EXPECT_EQ(count(file("a.db"), QStringLiteral("SELECT count(*) FROM %1").arg(table)), expected[table])
                << table;
        // Only rows of the file come back: every one as it was written.
        {
            Database d = Workspace::defaultWorkspace().openDatabase(file("a.db"));
            dao::Recordset rs = d.openRecordset("SELECT Dno, HinCode, Gaku FROM Dud");
            int wrong = 0;
            for (; !rs.eof(); rs.moveNext()) {
                const int dno = rs["Dno"].toLong();
                wrong += rs["HinCode"].toText() != QString(190, QChar(u'a' + dno % 26)) || rs["Gaku"].toCurrency() != Currency(dno);
            }
            EXPECT_EQ(wrong, 0);
            rs.close();
            d.close();
        }
        // The loss is told for each table that lost rows; the memo table's last leaf is gone, and
        // with it its keys: only what a leaf can hold bounds the rows it held.
        std::map<QString, dao::LostRows> lost;
        for (const dao::LostRows& l : r.lost)
            lost[l.table] = l;
        for (const char* table : {"Dud", "Tbn", "Tek"})
            EXPECT_EQ(lost.count(table) == 1, expected[table] < total[table]) << table;
        if (lost["Tek"].rows >= 0) {
            EXPECT_GE(lost["Tek"].rows, total["Tek"] - expected["Tek"]);
            EXPECT_TRUE(lost["Tek"].atMost);
        }
    }
}

TEST_F(MaintenanceTest, HeaderPageCountThatDiffersFromTheFileIsRepairedFromItsWholePages)
{
    fill();
    const int pageSize = db.scalar("PRAGMA page_size").toInt();
    const quint32 pages = db.scalar("PRAGMA page_count").toInt();
    db.close();
    const QByteArray sound = contents(file("a.db"));
    ASSERT_GT(pages, 100u);
    ASSERT_EQ(sound.size(), qint64(pages) * pageSize);

    const struct {
        const char* name;
        quint32 count;
    } cases[] = {{"far fewer", 10}, {"one page fewer", pages - 1}, {"more", pages + 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray damaged = withPageCount(sound, c.count, true);
        ASSERT_NO_FATAL_FAILURE(onlyFileWith(damaged));
        // Damaged at the open, even when the pages the schema needs lie within the count: the
        // engine would hand out page count + 1 afresh while a table still holds it.
        expectError(err::NotADatabase, [&] { count(file("a.db"), "SELECT count(*) FROM Tbn"); });

        const dao::RepairReport r = dao::repairDatabase(file("a.db"));
        EXPECT_TRUE(r.lost.empty());
        EXPECT_EQ(r.rowsCopied, 3001);
        EXPECT_EQ(contents(file("a.db.damaged")), damaged);
        EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
        EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Dud"), 3000);
        EXPECT_EQ(count(file("a.db"), "SELECT sum(Dno) FROM Dud"), 3000 * 3001 / 2);
        EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Tbn"), 1);
    }

    // A count the engine does not trust is no damage: it reads the file by its size.
    for (const quint32 n : {10u, pages + 5}) {
        SCOPED_TRACE(n);
        ASSERT_NO_FATAL_FAILURE(onlyFileWith(withPageCount(sound, n, false)));
        EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Dud"), 3000);
        EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
    }
}

// A connection of another program, of the engine itself: no rule of ours applies to it.
struct OtherProgram {
    sqlite3* db = nullptr;
    explicit OtherProgram(const QString& path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
    }
    ~OtherProgram() { sqlite3_close_v2(db); }
    void run(const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }
};

// Another program that writes in WAL mode and is killed before it closes the file: its
// committed rows are only in the WAL.
void killedInWalMode(const QString& path, const char* sql)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr)
            | sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo(path + "-wal").size() > 0);
}

const char* const kMoreRows =
    "WITH RECURSIVE n(i) AS (SELECT 3001 UNION ALL SELECT i + 1 FROM n WHERE i < 3500) "
    "INSERT INTO Dud (EigCode, Dno, Eda, HinCode) SELECT 1, i, 1, printf('%.190c', 'w') FROM n";

TEST_F(MaintenanceTest, SoundFilesTheEngineReadsWholeOpenAsTheyAre)
{
    fill();
    db.close();
    const QByteArray filled = contents(file("a.db"));
    auto expectOpens = [&](int rows, const std::function<void(Database&)>& more = {}) {
        try {
            Database d = Workspace::defaultWorkspace().openDatabase(file("a.db"));
            EXPECT_EQ(d.scalar("SELECT count(*) FROM Dud").toLong(), rows);
            EXPECT_EQ(d.scalar("SELECT count(*) FROM Tbn").toLong(), 1);
            if (more)
                more(d);
            d.close();
        } catch (const dao::DbError& e) {
            ADD_FAILURE() << e.number() << " " << e.description().toStdString();
        }
        EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
    };

    {
        SCOPED_TRACE("a WAL another program holds open, its rows committed");
        onlyFileWith(filled);
        OtherProgram other(file("a.db"));
        other.run("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
        other.run(kMoreRows);
        // Read and written through that program's WAL, which stays its own.
        expectOpens(3500, [](Database& d) { d.execute("INSERT INTO Tbn (Code) VALUES (2)"); });
        other.run("INSERT INTO Tbn (Code) VALUES (3)");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(other.db, "SELECT count(*) FROM Tbn", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 3);
        sqlite3_finalize(st);
    }
    {
        SCOPED_TRACE("a WAL left by a program killed before it closed the file");
        onlyFileWith(filled);
        killedInWalMode(file("a.db"), kMoreRows);
        expectOpens(3500);
        EXPECT_FALSE(QFileInfo::exists(file("a.db-wal")));   // folded in
    }
    {
        SCOPED_TRACE("a chunk size set by another program");
        onlyFileWith(filled);
        {
            OtherProgram other(file("a.db"));
            int chunk = 1 << 20;
            ASSERT_EQ(sqlite3_file_control(other.db, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk), SQLITE_OK);
            other.run(kMoreRows);
        }
        ASSERT_EQ(QFileInfo(file("a.db")).size(), 1 << 20);
        expectOpens(3500);
    }
    {
        SCOPED_TRACE("auto-vacuum stopped after a shrinking commit, before its truncate");
        onlyFileWith(filled);
        {
            OtherProgram other(file("a.db"));
            other.run("PRAGMA auto_vacuum=FULL; VACUUM");
        }
        const QByteArray before = contents(file("a.db"));
        {
            OtherProgram other(file("a.db"));
            other.run("DELETE FROM Dud WHERE Dno > 1000");
        }
        const QByteArray after = contents(file("a.db"));
        ASSERT_LT(after.size(), before.size());
        onlyFileWith(after + before.mid(after.size()));
        expectOpens(1000);
    }
}

TEST_F(MaintenanceTest, RepairReadsTheRowsOfAWalAndLeavesNoneBesideTheNewFile)
{
    fill();
    db.close();
    const int cells = damageMiddleLeaf(file("a.db"), "Dud");
    killedInWalMode(file("a.db"), "INSERT INTO Tek (Tekiyo) VALUES ('書いた'), ('消えない')");

    // While another program holds the file in WAL mode it is not ours to repair.
    {
        OtherProgram other(file("a.db"));
        other.run("SELECT count(*) FROM Tek");
        const QByteArray held = contents(file("a.db"));
        expectError(err::Locked, [&] { dao::repairDatabase(file("a.db")); });
        EXPECT_EQ(contents(file("a.db")), held);
        EXPECT_FALSE(QFileInfo::exists(file("a.db.damaged")));
    }

    const dao::RepairReport r = dao::repairDatabase(file("a.db"));
    EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Tek"), 2);
    EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Dud"), 3000 - cells);
    EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
    for (const char* end : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(file("a.db") + end)) << end;
}

// A WAL the repair could not fold in (its file damaged) is read through when the repair reads
// the pages itself: the rows only the WAL holds are there, those of an unfinished write are not.
TEST_F(MaintenanceTest, PagesAreReadThroughAWalLeftBesideTheFile)
{
    const quint32 root = db.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'Tek'").toLong();
    const int pageSize = db.scalar("PRAGMA page_size").toInt();
    db.execute("INSERT INTO Tek (Tekiyo) VALUES ('前から')");
    db.close();
    killedInWalMode(file("a.db"), "INSERT INTO Tek (Tekiyo) VALUES ('書いた'), ('消えない')");
    {
        // A frame of a write that never committed, at the WAL's end.
        QFile wal(file("a.db-wal"));
        ASSERT_TRUE(wal.open(QIODevice::ReadWrite));
        const QByteArray last = (wal.seek(wal.size() - pageSize - 24), wal.read(pageSize + 24));
        QByteArray torn = last;
        torn[7] = 0;   // no commit
        torn[24 + pageSize - 1] = char(torn[24 + pageSize - 1] ^ 1);
        wal.seek(wal.size());
        wal.write(torn);
    }
    dao::detail::PageFile pages(file("a.db"), pageSize);
    QStringList texts;
    for (const dao::detail::TreeLeaf& leaf : pages.tableTree(root).leaves)
        for (const dao::detail::PageCell& cell : pages.btree(leaf.page).cell) {
            QByteArray payload;
            std::vector<dao::detail::Field> fields;
            ASSERT_TRUE(pages.payload(cell, &payload) && dao::detail::decodeRecord(payload, fields));
            texts << QString::fromUtf8(fields.at(0).bytes);
        }
    EXPECT_EQ(texts, QStringList({"前から", "書いた", "消えない"}));
}

TEST_F(MaintenanceTest, LostRowsAreCountedExactlyWhereAnIndexCountsThemAndBoundedElsewhere)
{
    fill();
    {
        dao::Transaction t(db);
        for (int i = 1; i <= 1500; ++i)
            db.execute("INSERT INTO Tek (Tekiyo) VALUES (?)", {QString(150, QChar(u'a' + i % 26))});
        // Deleted rows leave gaps in the row ids of both tables.
        db.execute("DELETE FROM Dud WHERE Dno % 3 = 0");
        db.execute("DELETE FROM Tek WHERE rowid % 3 = 0");
        t.commit();
    }
    db.close();
    // Zeroed pages: not even their own count of rows is left.
    const int dud = damageMiddleLeaf(file("a.db"), "Dud", '\0');
    const int tek = damageMiddleLeaf(file("a.db"), "Tek", '\0');
    ASSERT_GT(dud, 5);
    ASSERT_GT(tek, 5);

    const dao::RepairReport r = dao::repairDatabase(file("a.db"));
    std::map<QString, dao::LostRows> lost;
    for (const dao::LostRows& l : r.lost)
        lost[l.table] = l;
    ASSERT_EQ(lost.size(), 2u);
    // Dud's key index holds a row id for each row it had.
    EXPECT_EQ(lost["Dud"].rows, dud);
    EXPECT_FALSE(lost["Dud"].atMost);
    // Tek has no index: the gap in its row ids bounds the loss.
    EXPECT_GE(lost["Tek"].rows, tek);
    EXPECT_LT(lost["Tek"].rows, 2 * tek);
    EXPECT_TRUE(lost["Tek"].atMost);
    EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Dud"), 2000 - dud);
    EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Tek"), 1000 - tek);
}

TEST_F(MaintenanceTest, FileWhoseTablesCannotBeReadIsLeftAsItWas)
{
    fill();
    db.close();
    const QByteArray sound = contents(file("a.db"));
    QByteArray noise(40000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"zero length", QByteArray()}, {"random bytes", noise}, {"schema page cut", sound.left(2048)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(file("a.db"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        try {
            dao::repairDatabase(file("a.db"));
            ADD_FAILURE() << "repaired";
        } catch (const dao::DbError& e) {
            EXPECT_EQ(e.number(), err::NotADatabase);
            EXPECT_TRUE(e.description().contains(file("a.db"))) << e.description().toStdString();
        }
        EXPECT_EQ(contents(file("a.db")), c.bytes);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.db"});
    }
    expectError(err::FileNotFound, [&] { dao::repairDatabase(file("none.db")); });
}

}

namespace {

// Dud rows of some 200 bytes on pages of 1,024 bytes: a tree of a root, interior pages and
// leaves. Rows 2001-2500 are deleted by another program: with its secure_delete off, free pages
// still hold them as they were; with it on, as this program writes, the pages it frees hold nothing.
class DeepTreeTest : public MaintenanceTest {
protected:
    void write(bool keepDeleted)
    {
        db.close();
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(file(f));
        dao::createDatabase(file("a.db"), QString::fromUtf8(kSmallSchema));
        OtherProgram other(file("a.db"));
        other.run(keepDeleted ? "PRAGMA secure_delete=OFF" : "PRAGMA secure_delete=ON");
        other.run("PRAGMA page_size=1024; VACUUM");
        other.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                  "INSERT INTO Dud (EigCode, Dno, Eda, HinCode, Gaku) "
                  "SELECT 1, i, 1, printf('%.190c', char(97 + i % 26)), i FROM n");
        other.run("DELETE FROM Dud WHERE Dno BETWEEN 2001 AND 2500");
    }
    // The table's pages of that type (dbstat's 'internal' or 'leaf'), in key order.
    std::vector<int> pagesOf(const char* table, const char* type)
    {
        std::vector<int> out;
        Database d = Workspace::defaultWorkspace().openDatabase(file("a.db"), dao::OpenMode::ReadOnly);
        dao::Recordset rs = d.openRecordset("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY path",
                                            {QString::fromLatin1(table), QString::fromLatin1(type)});
        for (; !rs.eof(); rs.moveNext())
            out.push_back(rs["pageno"].toLong());
        rs.close();
        d.close();
        return out;
    }
};

TEST_F(DeepTreeTest, EveryRowOfIntactLeavesIsKeptUnderADamagedRootOrInteriorPage)
{
    for (const bool keepDeleted : {true, false}) {
        SCOPED_TRACE(keepDeleted ? "freed pages keep deleted rows" : "freed pages zeroed");
        ASSERT_NO_FATAL_FAILURE(write(keepDeleted));
        const std::vector<int> interior = pagesOf("Dud", "internal");
        ASSERT_GE(interior.size(), 3u);   // the root, and interior pages under it
        const QByteArray sound = contents(file("a.db"));
        const struct {
            const char* name;
            int page;
            bool header;   // the file's header damaged too: the free list is not known
        } cases[] = {{"root", interior[0], false}, {"interior page", interior[interior.size() / 2], false},
                     {"root and file header", interior[0], true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_NO_FATAL_FAILURE(onlyFileWith(sound));
            overwrite(qint64(c.page - 1) * 1024, QByteArray(1024, '\0'));
            if (c.header)
                overwrite(0, QByteArray(100, '\x17'));
            expectError(err::NotADatabase, [&] { count(file("a.db"), "SELECT sum(Gaku) FROM Dud"); });

            const dao::RepairReport r = dao::repairDatabase(file("a.db"));
            EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
            // Each row once, as it was written; none of the deleted ones back.
            const qint64 kept = count(file("a.db"), "SELECT count(*) FROM Dud");
            EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Dud WHERE Dno BETWEEN 2001 AND 2500"), 0);
            EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Dud WHERE HinCode = printf('%.190c', char(97 + Dno % 26)) "
                                          "AND Gaku = Dno AND Eda = 1"),
                      kept);
            if (!c.header || !keepDeleted) {
                // The free list tells the freed pages, or none holds a row: every leaf off the
                // tree is one of its own.
                EXPECT_TRUE(r.lost.empty()) << (r.lost.empty() ? 0 : r.lost[0].rows);
                EXPECT_EQ(kept, 5500);
            } else {
                // Off every tree with the free list unknown, a leaf may be a freed one holding older
                // copies of rows the index lists by their keys alone: its rows are counted lost.
                ASSERT_EQ(r.lost.size(), 1u);
                EXPECT_TRUE(r.lost[0].rows < 0 || r.lost[0].rows >= 5500 - kept) << r.lost[0].rows;
            }
        }
    }
}

// Bytes flipped near one place of a small file: whatever the place, no table loses more rows
// than the repair tells.
TEST_F(MaintenanceTest, RepairNeverTellsFewerLostRowsThanByteFlipsTook)
{
    {
        dao::Transaction t(db);
        for (int i = 1; i <= 3000; ++i)
            db.execute("INSERT INTO Dur (EigCode, Dno, TorCode) VALUES (1, ?, ?)", {i, i % 97});
        for (int i = 1; i <= 600; ++i)
            db.execute("INSERT INTO Dud (EigCode, Dno, Eda, HinCode, Gaku) VALUES (1, ?, 1, ?, ?)",
                       {i, QString(190, QChar(u'a' + i % 26)), Currency(i)});
        for (int i = 1; i <= 300; ++i)
            db.execute("INSERT INTO Tek (Tekiyo) VALUES (?)", {QStringLiteral("%1").arg(i) + QString(60, u'x')});
        db.execute("DELETE FROM Dur WHERE Dno BETWEEN 1001 AND 1600");
        db.execute("DELETE FROM Tek WHERE rowid % 7 = 0");
        t.commit();
    }
    db.close();
    const QByteArray sound = contents(file("a.db"));
    // A row is known by its key (by its text in Tek, which has none).
    const std::map<QString, QString> keys{{"Dur", "EigCode || '-' || Dno"}, {"Dud", "EigCode || '-' || Dno || '-' || Eda"},
                                          {"Tek", "Tekiyo"}};
    auto rows = [&](const QString& table) {
        std::multiset<QString> out;
        Database d = Workspace::defaultWorkspace().openDatabase(file("a.db"));
        for (dao::Recordset rs = d.openRecordset(QStringLiteral("SELECT %1 AS k FROM %2").arg(keys.at(table), table));
             !rs.eof(); rs.moveNext())
            out.insert(rs["k"].toText());
        d.close();
        return out;
    };
    std::map<QString, std::multiset<QString>> before;
    for (const auto& [table, key] : keys)
        before[table] = rows(table);

    int repaired = 0;
    for (unsigned seed = 1; seed <= 48; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        QByteArray bytes = sound;
        const int place = int(rng() % bytes.size());
        for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i) {
            const int at = std::min(int(bytes.size()) - 1, place + int(rng() % 16));
            bytes[at] = char(bytes[at] ^ (1 + rng() % 255));
        }
        ASSERT_NO_FATAL_FAILURE(onlyFileWith(bytes));
        dao::RepairReport r;
        try {
            r = dao::repairDatabase(file("a.db"));
        } catch (const dao::DbError& e) {
            EXPECT_EQ(e.number(), err::NotADatabase);   // not repaired, and left as it was
            EXPECT_EQ(contents(file("a.db")), bytes);
            continue;
        }
        ++repaired;
        for (const auto& [table, key] : keys) {
            // Rows whose key is gone, less those whose key a flip changed (a row under a new key).
            std::multiset<QString> gone = before[table];
            int changed = 0;
            for (const QString& k : rows(table)) {
                const auto it = gone.find(k);
                if (it == gone.end())
                    ++changed;
                else
                    gone.erase(it);
            }
            const qint64 lost = std::max<qint64>(qint64(gone.size()) - changed, 0);
            const auto told = std::find_if(r.lost.begin(), r.lost.end(), [&](const dao::LostRows& l) { return l.table == table; });
            if (told == r.lost.end()) {
                EXPECT_EQ(lost, 0) << table.toStdString() << ": nothing told";
            } else if (told->rows >= 0) {
                EXPECT_GE(told->rows, lost) << table.toStdString();
            }
        }
    }
    EXPECT_GT(repaired, 40);
}

}
