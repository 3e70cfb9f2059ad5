// The year-end in a working folder a group of users shares (folders setgid for the group, files
// writable by it, every user with a private primary group): the new year is the group's as the
// old one was, whoever ran the update and whatever their umask.
#include "Elsewhere.h"
#include "FakeDialogs.h"
#include "Places.h"
#include "TempWorkFolder.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "dao/DbError.h"
#include "posting/YearEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr gid_t kShared = 4242;

void shareTree(const QString& path, gid_t group)
{
    const QByteArray p = QFile::encodeName(path);
    const bool folder = QFileInfo(path).isDir();
    ASSERT_EQ(::chown(p.constData(), 0, group), 0);
    ASSERT_EQ(::chmod(p.constData(), folder ? 02775 : 0664), 0);
    if (folder)
        for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            shareTree(path + "/" + name, group);
}

int runYearEnd(TempWorkFolder& folder)
{
    folder.open();
    yearend::Hooks hooks;
    QStringList told;
    hooks.alert = [&](const QString& t) { told << t; };
    hooks.terminate = [] {};
    const yearend::Result r = yearend::run(hooks);
    for (const QString& t : told)
        std::fprintf(stderr, "told: %s\n", qPrintable(t));
    return r == yearend::Result::Done ? 0 : 1;
}

// The other user saves a slip and changes the company in the new year.
int saveInTheNewYear(TempWorkFolder& folder)
{
    try {
        folder.open();
        if (Global::gNendo != 2025)
            return 2;
        dbAccess::gDB.execute("INSERT INTO Dur (Dno, Hizuke, TorCode, NouCode, Kubun, EigCode) "
                              "VALUES (1, '2025-04-01', 1, 0, 0, 1)");
        dbAccess::gDB.execute("UPDATE Com SET Kaisya = '新年度商事'");
    } catch (const dao::DbError& e) {
        std::fprintf(stderr, "failed: %d %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
    return 0;
}

// User A, whose umask lets nobody else in, runs the year-end; user B of the same group then saves
// a slip and changes the company in the new year. Before, the new year's folder lost its setgid
// bit and its files were A's private group's: B's save failed with 3027.
TEST(YearEndSharedGroup, TheNewYearStaysTheGroupsWhoeverRanTheUpdate)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    FakeDialogs dialogs;
    TempWorkFolder folder{2024};
    shareTree(folder.path(), kShared);
    ASSERT_EQ(exitCodeOf(startAsUser(kUserA, kUserA, {kShared}, 077, [&] { return runYearEnd(folder); })), 0);
    EXPECT_EQ(madeAs(folder.filePath("2025")), (Made{02775, kShared}));
    for (const char* f : {"2025/MASTER.MDB", "2025/SLIP.MDB", "NENDO"})
        EXPECT_EQ(madeAs(folder.filePath(f)), (Made{0664, kShared})) << f;
    EXPECT_EQ(exitCodeOf(startAsUser(kUserB, kUserB, {kShared}, 022, [&] { return saveInTheNewYear(folder); })), 0);
}

// The same with the group's rights given by ACLs (a default ACL on every folder) and every user in
// a private group, whoever owns the folder: the year-end runs (a group the user is no member of
// is given nowhere) and the new year's folder and files pass the ACL on, so the other user saves.
TEST(YearEndSharedGroup, InAFolderSharedByAnAclTheYearEndRunsAndTheOtherUserSaves)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        uid_t runs, saves;
    } cases[] = {
        {"root's folder", 0, 0, 0770, kUserA, kUserB},
        {"user A's folder, B runs the year-end", kUserA, kUserA, 0770, kUserB, kUserA},
        {"root's setgid folder", 0, 0, 02770, kUserA, kUserB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDialogs dialogs;
        TempWorkFolder folder{2024};
        for (const QString& f : {QString(), QStringLiteral("/2024"), QStringLiteral("/NENDO"), QStringLiteral("/2024/MASTER.MDB"),
                                 QStringLiteral("/2024/SLIP.MDB")}) {
            const QByteArray p = QFile::encodeName(folder.path() + f);
            ASSERT_EQ(::chown(p.constData(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(p.constData(), QFileInfo(folder.path() + f).isDir() ? c.mode : 0660), 0);
        }
        if (!shareByAcl(folder.path(), kShared, &why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_EQ(exitCodeOf(startAsUser(c.runs, c.runs, {kShared}, 077, [&] { return runYearEnd(folder); })), 0);
        EXPECT_EQ(aclOfGroup(folder.filePath("2025"), kShared), QStringLiteral("rwx"));
        EXPECT_EQ(madeAs(folder.filePath("2025")).mode & S_ISGID, c.mode & S_ISGID);
        for (const char* f : {"2025/MASTER.MDB", "2025/SLIP.MDB", "NENDO"})
            EXPECT_EQ(aclOfGroup(folder.filePath(f), kShared), QStringLiteral("rw-")) << f;
        EXPECT_EQ(exitCodeOf(startAsUser(c.saves, c.saves, {kShared}, 022, [&] { return saveInTheNewYear(folder); })), 0);
    }
}

}
