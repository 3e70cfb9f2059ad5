#include "DaoFixture.h"
#include "support/DamagedPage.h"

#include <QDir>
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
    void overwrite(qint64 at, const QByteArray& bytes)
    {
        QFile f(file("a.db"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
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
    expectError(err::Reserved, [&] { db.compactInto(file("a2.db")); });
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
    } cases[] = {{"zero length", QByteArray()}, {"random bytes", noise}, {"cut to half", sound.left(sound.size() / 2)}};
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
