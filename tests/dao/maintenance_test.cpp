#include "DaoFixture.h"

#include <QFile>
#include <QFileInfo>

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
    // Overwrites one page in the middle of the file with noise.
    void damageMiddle()
    {
        QFile f(file("a.db"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        ASSERT_GT(pages, 20);
        f.seek((pages / 2) * 4096);
        f.write(QByteArray(4096, '\x5a'));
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
    expectError(err::Reserved, [&] { db.compactInto(file("a2.db")); });
}

TEST_F(MaintenanceTest, RepairCopiesEveryReadableRowAndKeepsTheDamagedFile)
{
    fill();
    db.close();
    damageMiddle();
    EXPECT_FALSE(dao::integrityCheck(file("a.db")).isEmpty());
    try {
        count(file("a.db"), "SELECT sum(length(HinCode)) FROM Dud");
        FAIL() << "read through a damaged page";
    } catch (const dao::DbError& e) {
        EXPECT_EQ(e.number(), err::NotADatabase);
    }

    const dao::RepairReport r = dao::repairDatabase(file("a.db"));
    EXPECT_TRUE(r.schemaFromFile);
    EXPECT_EQ(r.damagedCopy, file("a.db.damaged"));
    EXPECT_TRUE(QFileInfo::exists(file("a.db.damaged")));
    EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
    const int kept = count(file("a.db"), "SELECT count(*) FROM Dud");
    EXPECT_GT(kept, 2800);   // only the rows of the damaged page are lost
    EXPECT_LT(kept, 3000);
    EXPECT_EQ(count(file("a.db"), "SELECT count(*) FROM Tbn"), 1);
    EXPECT_TRUE(r.incompleteTables.contains("Dud"));
    // The key survives: a second row with the same key is refused.
    Database repaired = Workspace::defaultWorkspace().openDatabase(file("a.db"));
    expectError(err::DuplicateKey, [&] { repaired.execute("INSERT INTO Tbn (Code) VALUES (1)"); });
    repaired.close();

    // A second repair keeps the first damaged copy.
    dao::repairDatabase(file("a.db"));
    EXPECT_TRUE(QFileInfo::exists(file("a.db.damaged2")));
}

TEST_F(MaintenanceTest, UnreadableFileGetsTheFallbackSchema)
{
    db.close();
    QFile f(file("a.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(10000, 'x'));
    f.close();
    const dao::RepairReport r = dao::repairDatabase(file("a.db"), "CREATE TABLE Com (Kaisya TEXT);");
    EXPECT_FALSE(r.schemaFromFile);
    EXPECT_EQ(r.tables, 1);
    Database d = Workspace::defaultWorkspace().openDatabase(file("a.db"));
    EXPECT_EQ(d.mainTableNames(), QStringList{"Com"});
    EXPECT_EQ(QFile(file("a.db.damaged")).size(), 10000);
    d.close();
    expectError(err::FileNotFound, [&] { dao::repairDatabase(file("none.db")); });
}

}
