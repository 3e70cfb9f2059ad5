// Someone who may write in the working folder puts a link where the program is about to write a
// file of its own: a temporary copy, a compacted copy, a repaired file's damaged original, a new
// database, a backup. What the link leads to is never written, made, truncated or widened.
#include "DaoFixture.h"

#include "dao/DbError.h"
#include "dao/Repair.h"
#include "dao/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class PlantedLinkTest : public DaoTest {
protected:
    QTemporaryDir elsewhere;
    const QByteArray secretBytes = "thirty bytes of a private file";

    void SetUp() override
    {
        DaoTest::SetUp();
        QFile f(secret());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(secretBytes);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(secret()).constData(), 0600), 0);
    }
    QString secret() const { return elsewhere.filePath("private"); }
    QString nowhere() const { return elsewhere.filePath("absent"); }

    // Links at name: to another user's private file, or to a name nothing holds yet.
    void plant(const QString& name, bool toNowhere)
    {
        QFile::remove(name);
        ASSERT_EQ(::symlink(QFile::encodeName(toNowhere ? nowhere() : secret()).constData(),
                            QFile::encodeName(name).constData()),
                  0);
    }
    void expectUntouched()
    {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(secret()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        QFile f(secret());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), secretBytes);
        EXPECT_FALSE(QFileInfo::exists(nowhere())) << "a file was made where a link led";
    }
    static bool isLink(const QString& path) { return QFileInfo(path).isSymLink(); }
};

// The engine writes a copy into a name it is given: a link there is refused, whatever it leads to.
TEST_F(PlantedLinkTest, ACopyIsNeverWrittenThroughALinkAtItsName)
{
    const struct {
        const char* name;
        std::function<void(const QString&)> write;
    } writers[] = {
        {"a compaction's checked copy",
         [&](const QString& to) {
             db.close();
             dao::ExclusiveHold hold(file("a.db"));
             hold.compactInto(to);
         }},
        {"a compacted copy", [&](const QString& to) { dao::compactDatabase(file("a.db"), to); }},
        {"a new database", [&](const QString& to) { dao::createDatabase(to, QString::fromUtf8(kSmallSchema)); }},
    };
    for (const auto& w : writers) {
        for (const bool toNowhere : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (toNowhere ? ", a link leading nowhere" : ", a link to a private file"));
            plant(file("copy.db"), toNowhere);
            expectError(dao::err::ObjectExists, [&] { w.write(file("copy.db")); });
            EXPECT_TRUE(isLink(file("copy.db")));
            expectUntouched();
        }
    }
}

// Someone puts a link in the place of the file the program has just made, before the engine
// opens it: the engine refuses it, and what it leads to (an empty private file, or nothing) is
// neither written nor made.
TEST_F(PlantedLinkTest, ALinkPutInPlaceOfAFileJustMadeIsNeverWrittenThrough)
{
    const QString empty = elsewhere.filePath("empty");
    const struct {
        const char* name;
        std::function<void()> write;
    } writers[] = {
        {"a compaction's checked copy",
         [&] {
             db.close();
             dao::ExclusiveHold hold(file("a.db"));
             hold.compactInto(file("copy.db"));
         }},
        {"a compacted copy", [&] { dao::compactDatabase(file("a.db"), file("copy.db")); }},
        {"a new database", [&] { dao::createDatabase(file("copy.db"), QString::fromUtf8(kSmallSchema)); }},
        {"a repaired file", [&] {
             db.close();
             dao::repairDatabase(file("a.db"));
         }},
    };
    for (const auto& w : writers) {
        for (const bool toNowhere : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (toNowhere ? ", a link leading nowhere" : ", a link to an empty private file"));
            {
                QFile f(empty);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            }
            ASSERT_EQ(::chmod(QFile::encodeName(empty).constData(), 0600), 0);
            QStringList swapped;
            const auto previous = dao::setMadeFileHook([&](const QString& made) {
                if (!swapped.isEmpty())
                    return;
                swapped << made;
                QFile::remove(made);
                ASSERT_EQ(::symlink(QFile::encodeName(toNowhere ? nowhere() : empty).constData(),
                                    QFile::encodeName(made).constData()),
                          0);
            });
            EXPECT_THROW(w.write(), dao::DbError);
            dao::setMadeFileHook(previous);
            ASSERT_EQ(swapped.size(), 1);
            QFile::remove(swapped.first());
            EXPECT_EQ(QFileInfo(empty).size(), 0) << "written through the link";
            EXPECT_FALSE(QFileInfo::exists(nowhere())) << "a file was made where a link led";
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(empty).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            expectUntouched();
        }
    }
}

// A backup replaces an older copy of its name, but a link there is no older copy: it stays, and
// nothing is written where it leads. Links at names like a temporary one are no part of this
// backup's: they stay as they are, and the copy is made in a part of its own.
TEST_F(PlantedLinkTest, ABackupNeverReplacesOrWritesThroughALink)
{
    const auto parts = [&] {
        return QDir(dir.path()).entryList({QStringLiteral("backup.db.*")}, QDir::AllEntries | QDir::System);
    };
    for (const bool toNowhere : {false, true}) {
        SCOPED_TRACE(toNowhere ? "a link leading nowhere" : "a link to a private file");
        plant(file("backup.db"), toNowhere);
        expectError(dao::err::CannotOpen, [&] { dao::backupDatabase(file("a.db"), file("backup.db")); });
        EXPECT_TRUE(isLink(file("backup.db")));
        EXPECT_EQ(parts(), QStringList());
        expectUntouched();
        QFile::remove(file("backup.db"));

        plant(file("backup.db.part"), toNowhere);
        plant(file("backup.db.part-journal"), toNowhere);
        dao::backupDatabase(file("a.db"), file("backup.db"));
        EXPECT_FALSE(isLink(file("backup.db")));
        EXPECT_TRUE(dao::integrityCheck(file("backup.db")).isEmpty());
        EXPECT_TRUE(isLink(file("backup.db.part")));
        EXPECT_TRUE(isLink(file("backup.db.part-journal")));
        EXPECT_EQ(parts(), (QStringList{"backup.db.part", "backup.db.part-journal"}));
        expectUntouched();
        for (const char* name : {"backup.db", "backup.db.part", "backup.db.part-journal"})
            QFile::remove(file(name));
    }
}

// The repair moves the damaged original aside under a free name: a link leading nowhere holds its
// name too, and the original is never copied through it.
TEST_F(PlantedLinkTest, TheRepairsDamagedCopyIsNeverWrittenThroughALink)
{
    db.execute("INSERT INTO Tbn (Code, Namae) VALUES (1, '分類')");
    db.close();
    plant(file("a.db.damaged"), true);
    const dao::RepairReport r = dao::repairDatabase(file("a.db"));
    EXPECT_EQ(r.damagedCopy, file("a.db.damaged2"));
    EXPECT_TRUE(isLink(file("a.db.damaged")));
    EXPECT_TRUE(QFileInfo(file("a.db.damaged2")).isFile());
    EXPECT_TRUE(dao::integrityCheck(file("a.db")).isEmpty());
    expectUntouched();
}

// A repair cut off after its fresh file was made: only the program's own fresh file is put in
// place; a link of that name is no repaired file and leaves the folder as it is.
TEST_F(PlantedLinkTest, AnInterruptedRepairTakesNoLinkForItsFreshFile)
{
    db.close();
    ASSERT_TRUE(QFile::rename(file("a.db"), file("a.db.damaged")));
    ASSERT_TRUE(QFile::copy(file("a.db.damaged"), elsewhere.filePath("sound.db")));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.filePath("sound.db")).constData(),
                        QFile::encodeName(file("a.db.repairing")).constData()),
              0);
    dao::finishInterruptedRepair(file("a.db"));
    EXPECT_FALSE(isLink(file("a.db")));
    EXPECT_TRUE(isLink(file("a.db.repairing")));
}

}
