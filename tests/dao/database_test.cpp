#include "DaoFixture.h"

#include "dao/Feed.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <thread>

using dao::Database;
using dao::Workspace;
namespace err = dao::err;

namespace {

class DatabaseTest : public DaoTest {};

TEST_F(DatabaseTest, OpeningNeverCreatesAFile)
{
    const QString missing = file("missing.db");
    try {
        Workspace::defaultWorkspace().openDatabase(missing);
        FAIL() << "opened a missing file";
    } catch (const dao::DbError& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
        EXPECT_EQ(e.source(), "DAO.Workspace");
        EXPECT_EQ(e.description(), "unable to open database file");
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    expectError(err::FileNotFound, [&] { db.attachFile(missing, "other"); });
    EXPECT_FALSE(QFileInfo::exists(missing));
    expectError(err::FileNotFound, [&] { db.linkTable("X", "Tbn", missing); });
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(DatabaseTest, DamagedOrEmptyFilesAreError3343)
{
    // A file whose schema's root was left an empty leaf: the engine reads it as a file of no
    // tables, though its pages hold them.
    QByteArray rootless;
    {
        QFile a(file("a.db"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        rootless = a.readAll();
    }
    const int pageSize = (quint8(rootless[16]) << 8) | quint8(rootless[17]);
    ASSERT_GT(rootless.size(), pageSize);
    QByteArray emptyLeaf(pageSize - 100, '\0');
    emptyLeaf[0] = char(13);
    emptyLeaf[5] = char((pageSize >> 8) & 0xff);
    emptyLeaf[6] = char(pageSize & 0xff);
    rootless.replace(100, emptyLeaf.size(), emptyLeaf);
    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {{"empty.db", QByteArray()}, {"garbage.db", QByteArray(8192, 'x')}, {"rootless.db", rootless}};
    for (const auto& c : cases) {
        QFile f(file(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        try {
            Workspace::defaultWorkspace().openDatabase(file(c.name));
            ADD_FAILURE() << c.name << " opened";
        } catch (const dao::DbError& e) {
            EXPECT_EQ(e.number(), err::NotADatabase) << c.name;
            EXPECT_TRUE(e.isDamaged());
        }
    }
    // Every table dropped: the pages they held are on the free list, and the file is sound.
    db.execute("DROP TABLE Tbn");
    db.execute("DROP TABLE Dud");
    db.execute("DROP TABLE Dur");
    db.execute("DROP TABLE Tek");
    db.close();
    db = Workspace::defaultWorkspace().openDatabase(file("a.db"));
    EXPECT_GT(db.scalar("PRAGMA page_count").toLong(), 1);

    // The same past the engine's lock-byte page (the page at the file's first gigabyte, which
    // no tree and no list ever holds): a sparse file of 64 KiB pages, every page but the first
    // and that one on the free list.
    {
        dao::createDatabase(file("big.db"), QStringLiteral("CREATE TABLE T (X)"));
        Database fresh = Workspace::defaultWorkspace().openDatabase(file("big.db"));
        fresh.execute("PRAGMA page_size = 65536");
        fresh.execute("VACUUM");
        fresh.execute("DROP TABLE T");
        fresh.close();
    }
    constexpr qint64 page = 65536, lockPage = 0x40000000 / page + 1, pages = lockPage + 1;
    QFile big(file("big.db"));
    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    QByteArray first = big.read(page);
    ASSERT_EQ(first.size(), page);
    ASSERT_EQ(quint8(first[16]) << 8 | quint8(first[17]), 1);   // 65536
    const auto put32 = [](QByteArray& b, qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (24 - 8 * i));
    };
    put32(first, 28, quint32(pages));       // pages in the file
    put32(first, 32, 2);                    // the free list's first trunk
    put32(first, 36, quint32(pages - 2));   // free pages: all but the first and the lock-byte page
    // Trunk 2 lists pages 4.. as leaves (all but the lock-byte page), trunk 3 none.
    QByteArray trunk(page, '\0');
    put32(trunk, 0, 3);
    quint32 leaves = 0;
    for (qint64 p = 4; p <= pages; ++p)
        if (p != lockPage)
            put32(trunk, 8 + 4 * leaves++, quint32(p));
    put32(trunk, 4, leaves);
    ASSERT_TRUE(big.resize(pages * page));
    ASSERT_TRUE(big.seek(0));
    ASSERT_EQ(big.write(first), page);
    ASSERT_EQ(big.write(trunk), page);
    big.close();
    Database opened = Workspace::defaultWorkspace().openDatabase(file("big.db"));
    EXPECT_EQ(opened.scalar("PRAGMA page_count").toLong(), pages);
    EXPECT_EQ(opened.scalar("PRAGMA integrity_check").toText(), "ok");
    opened.close();
}

TEST_F(DatabaseTest, WalFileIsSwitchedToTheRollbackJournal)
{
    db.execute("PRAGMA journal_mode=WAL");
    db.close();
    db = Workspace::defaultWorkspace().openDatabase(file("a.db"));
    EXPECT_EQ(db.scalar("PRAGMA journal_mode").toText(), "delete");
}

TEST_F(DatabaseTest, StatementsBindValuesAndRunOneAtATime)
{
    EXPECT_EQ(db.execute("INSERT INTO Tbn (Code, Namae) VALUES (?, ?)", {1, QStringLiteral("a'; DROP TABLE Tbn; --")}), 1);
    EXPECT_EQ(db.scalar("SELECT Namae FROM Tbn WHERE Code = ?", {1}).toText(), "a'; DROP TABLE Tbn; --");
    EXPECT_TRUE(db.scalar("SELECT Namae FROM Tbn WHERE Code = 99").isNull());
    expectError(err::TrailingText, [&] { db.execute("DELETE FROM Tbn; DELETE FROM Dud"); });
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Tbn").toLong(), 1);
    expectError(err::TooFewParameters, [&] { db.execute("DELETE FROM Tbn WHERE Code = ?"); });
    expectError(err::TooFewParameters, [&] { db.execute("DELETE FROM Tbn", {1}); });
    expectError(err::NoSuchTable, [&] { db.execute("DELETE FROM NoSuchTable"); });
    expectError(err::DuplicateKey, [&] { db.execute("INSERT INTO Tbn (Code) VALUES (1)"); });
    EXPECT_EQ(db.execute("UPDATE Tbn SET Namae = ? WHERE Code > ?", {QStringLiteral("b"), 0}), 1);
}

// A prepared statement's column reads as a record set's field would: by its storage, or as a
// field type (a money column's raw whole number or rounded real, a text's number) makes it.
TEST_F(DatabaseTest, AStatementsValuesAreARecordSetsFieldValues)
{
    const char* sql = "SELECT column1 FROM (VALUES (NULL), (7), (3000000000), (2.5), ('x'), (x'4142'))";
    dao::Recordset rs = db.openRecordset(QString::fromLatin1(sql));
    dao::Statement st(db, QString::fromLatin1(sql));
    st.bind();
    for (const dao::FieldType type : {dao::FieldType::Auto, dao::FieldType::Currency, dao::FieldType::Text}) {
        SCOPED_TRACE(int(type));
        rs.setFieldType(QStringLiteral("column1"), type);
        rs.moveFirst();
        st.bind();
        for (; !rs.eof(); rs.moveNext()) {
            ASSERT_TRUE(st.next());
            const Value a = rs.field(0), b = type == dao::FieldType::Auto ? st.value(0) : st.value(0, type);
            EXPECT_EQ(a.type(), b.type()) << a.toText().toStdString();
            EXPECT_EQ(a.isNull() ? QString() : a.toText(), b.isNull() ? QString() : b.toText());
        }
        EXPECT_FALSE(st.next());
    }
}

TEST_F(DatabaseTest, TransactionsAndNestedLevels)
{
    db.beginTrans();
    db.execute("INSERT INTO Tbn (Code) VALUES (1)");
    db.beginTrans();   // a nested level
    db.execute("INSERT INTO Tbn (Code) VALUES (2)");
    db.rollback();     // undoes only the inner level
    EXPECT_EQ(db.transactionLevel(), 1);
    db.commitTrans();
    EXPECT_EQ(db.scalar("SELECT group_concat(Code) FROM Tbn").toText(), "1");

    {
        dao::Transaction t(db);
        db.execute("INSERT INTO Tbn (Code) VALUES (3)");
        // left without commit: rolled back
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Tbn").toLong(), 1);
    EXPECT_EQ(db.transactionLevel(), 0);
    expectError(err::NoTransaction, [&] { db.commitTrans(); });

    // A failed step inside a transaction leaves the earlier ones to the caller's choice.
    try {
        dao::Transaction t(db);
        db.execute("INSERT INTO Tbn (Code) VALUES (4)");
        db.execute("INSERT INTO Tbn (Code) VALUES (1)");   // duplicate
        t.commit();
    } catch (const dao::DbError& e) {
        EXPECT_EQ(e.number(), err::DuplicateKey);
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Tbn WHERE Code = 4").toLong(), 0);
}

TEST_F(DatabaseTest, ALockElsewhereWaitsThenGivesUp)
{
    Database other = Workspace::defaultWorkspace().openDatabase(file("a.db"));
    other.beginTrans();
    other.execute("INSERT INTO Tbn (Code) VALUES (1)");

    db.setBusyTimeout(300);
    QElapsedTimer timer;
    timer.start();
    try {
        db.execute("INSERT INTO Tbn (Code) VALUES (2)");
        FAIL() << "wrote through another connection's lock";
    } catch (const dao::DbError& e) {
        EXPECT_TRUE(e.isLocked());
        EXPECT_EQ(e.number(), err::Locked);
        EXPECT_EQ(e.description(), "database is locked");
    }
    EXPECT_GE(timer.elapsed(), 250);   // it waited before giving up
    expectError(err::Locked, [&] { db.beginTrans(); });
    EXPECT_EQ(db.transactionLevel(), 0);

    // A lock released within the timeout is waited for.
    db.setBusyTimeout(5000);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.commitTrans();
    });
    timer.restart();
    EXPECT_EQ(db.execute("INSERT INTO Tbn (Code) VALUES (2)"), 1);
    release.join();
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Tbn").toLong(), 2);
    other.close();
}

TEST_F(DatabaseTest, AReadSnapshotSeesOneStateAndKeepsItsLockToTheEnd)
{
    Database other = Workspace::defaultWorkspace().openDatabase(file("a.db"));
    other.setBusyTimeout(100);
    const auto count = [&] { return db.scalar("SELECT count(*) FROM Tbn").toLong(); };
    const long before = count();
    {
        dao::ReadSnapshot snapshot(db);
        EXPECT_EQ(count(), before);
        // Another workstation cannot write under a run of reads.
        try {
            other.execute("INSERT INTO Tbn (Code) VALUES (90)");
            ADD_FAILURE() << "wrote under a read snapshot";
        } catch (const dao::DbError& e) {
            EXPECT_TRUE(e.isLocked());
        }
        EXPECT_EQ(count(), before);
    }
    EXPECT_EQ(other.execute("INSERT INTO Tbn (Code) VALUES (90)"), 1);
    EXPECT_EQ(count(), before + 1);

    // Inside a transaction it adds nothing, and the transaction goes on as it was.
    db.beginTrans();
    db.execute("INSERT INTO Tbn (Code) VALUES (91)");
    { dao::ReadSnapshot snapshot(db); }
    EXPECT_EQ(db.transactionLevel(), 1);
    db.rollback();
    EXPECT_EQ(count(), before + 1);
    other.close();
}

// Statements kept for reuse inside a snapshot: fresh bindings each time, two alive at once,
// and none outliving it (a later change of the table's shape is seen at once).
TEST_F(DatabaseTest, StatementsKeptForAReadSnapshotGoWithIt)
{
    db.execute("INSERT INTO Tbn (Code) VALUES (71)");
    db.execute("INSERT INTO Tbn (Code) VALUES (72)");
    const QString one = QStringLiteral("SELECT Code FROM Tbn WHERE Code = ?");
    {
        dao::ReadSnapshot snapshot(db);
        for (int code : {71, 72, 73, 71}) {
            dao::Recordset rs = db.openRecordset(one, {Value(code)});
            EXPECT_EQ(rs.recordCount(), code == 73 ? 0 : 1) << code;
            if (!rs.eof()) {
                EXPECT_EQ(rs.field(0).toLong(), code);
            }
        }
        dao::Statement a(db, one), b(db, one);
        a.bind({Value(71)});
        b.bind({Value(72)});
        std::optional<int64_t> x, y;
        ASSERT_TRUE(a.next() && b.next());
        ASSERT_TRUE(a.wholeOrNull(0, x) && b.wholeOrNull(0, y));
        EXPECT_EQ(x, 71);
        EXPECT_EQ(y, 72);
        EXPECT_EQ(db.openRecordset("SELECT * FROM Tbn").fieldCount(), db.openRecordset("Tbn").fieldCount());
    }
    const int before = db.openRecordset("SELECT * FROM Tbn").fieldCount();
    db.execute("ALTER TABLE Tbn ADD COLUMN Extra INTEGER");
    EXPECT_EQ(db.openRecordset("SELECT * FROM Tbn").fieldCount(), before + 1);

    // A file closed in the middle of one takes its kept statements along.
    Database other = dao::Workspace::defaultWorkspace().openDatabase(file("a.db"));
    {
        dao::ReadSnapshot snapshot(other);
        EXPECT_EQ(other.openRecordset(one, {Value(72)}).recordCount(), 1);
        other.close();
    }
    EXPECT_EQ(db.openRecordset(one, {Value(72)}).recordCount(), 1);
}

// Rows from memory read by one statement: every kind of cell, in order, joined to a table, with
// parameters after the feed; a feed is only read with its argument.
TEST_F(DatabaseTest, AFeedsRowsAreReadByOneStatement)
{
    db.execute("INSERT INTO Tbn (Code, Namae) VALUES (1, 'x'), (2, 'y')");
    dao::Feed rows(3);
    rows.add(int64_t(2));
    rows.add(std::string_view("得意先"));
    rows.add(Value(Currency::fromRaw(-7)));
    rows.add(int64_t(1));
    rows.addNull();
    rows.add(2.5);
    rows.add(int64_t(9));   // no table row to join
    rows.add(Value::null());
    rows.add(Value(QStringLiteral("ｶﾅ")));
    ASSERT_EQ(rows.rows(), 3u);
    db.execute("CREATE TEMP TABLE Fed (n INTEGER, t TEXT, v)");
    EXPECT_EQ(db.executeFeed("INSERT INTO temp.Fed SELECT c0, c1, c2 FROM feed(?1)", rows), 3);
    EXPECT_EQ(db.scalar("SELECT group_concat(quote(n) || ' ' || quote(t) || ' ' || quote(v), ' | ') FROM temp.Fed")
                  .toText(),
              "2 '得意先' -7 | 1 NULL 2.5 | 9 NULL 'ｶﾅ'");
    EXPECT_EQ(db.executeFeed("UPDATE Tbn SET Ryaku = f.c1 FROM feed(?1) f WHERE Tbn.Code = f.c0 AND f.c0 > ?2", rows,
                         {Value(1)}),
              1);
    EXPECT_EQ(db.scalar("SELECT group_concat(Code || '=' || IFNULL(Ryaku, '-')) FROM Tbn").toText(), "1=-,2=得意先");
    expectError(err::Reserved, [&] { db.execute("SELECT * FROM feed"); });
    EXPECT_THROW(dao::Feed(dao::Feed::MaxColumns + 1), std::invalid_argument);
}

TEST_F(DatabaseTest, LinksAndAttachedFiles)
{
    dao::createDatabase(file("b.db"), "CREATE TABLE Thi (HinCode TEXT, Qty INTEGER);"
                                      "CREATE TABLE Only (x INTEGER);");
    {
        Database b = Workspace::defaultWorkspace().openDatabase(file("b.db"));
        b.execute("INSERT INTO Thi VALUES ('A', 5)");
        b.close();
    }
    db.linkTable("ThiOld", "thi", file("b.db"));
    EXPECT_TRUE(db.isLink("THIOLD"));
    EXPECT_TRUE(db.tableExists(" thiold "));
    EXPECT_EQ(db.scalar("SELECT Qty FROM ThiOld WHERE HinCode = 'A'").toLong(), 5);
    // Writes through a record set on the link reach the other file.
    dao::Recordset rs = db.openRecordset("SELECT * FROM ThiOld");
    rs.edit();
    rs.setField("Qty", 6);
    rs.update();
    expectError(err::ObjectExists, [&] { db.linkTable("TBN", "Thi", file("b.db")); });
    expectError(err::ObjectNotFound, [&] { db.linkTable("Y", "Nothing", file("b.db")); });
    db.unlinkTable("ThiOld");
    EXPECT_FALSE(db.tableExists("ThiOld"));
    expectError(err::ItemNotFound, [&] { db.unlinkTable("ThiOld"); });

    db.attachFile(file("b.db"), "slip");
    EXPECT_EQ(db.scalar("SELECT Qty FROM Thi").toLong(), 6);
    EXPECT_TRUE(db.tableNames().contains("Only"));
    EXPECT_FALSE(db.mainTableNames().contains("Only"));
    db.beginTrans();
    expectError(err::Reserved, [&] { db.attachFile(file("b.db"), "again"); });
    db.rollback();
    db.detachFile("slip");
    EXPECT_FALSE(db.tableExists("Thi"));
}

TEST_F(DatabaseTest, WorkspaceCloseClosesItsDatabases)
{
    Workspace ws = Workspace::defaultWorkspace();
    Database other = ws.openDatabase(file("a.db"));
    ws.close();
    EXPECT_FALSE(other.isOpen());
    EXPECT_FALSE(db.isOpen());   // opened through the same default workspace
    EXPECT_TRUE(Workspace::defaultWorkspace().isOpen());   // a new default one
    expectError(err::ObjectClosed, [&] { ws.openDatabase(file("a.db")); });
}

}
