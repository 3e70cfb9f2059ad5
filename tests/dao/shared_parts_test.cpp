// Files written whole into folders other people write too: what is made takes its place's mode
// and group, whatever the writer's umask and primary group, and two writers of one name at once
// each write a part of their own, the later rename taking the name.
#include "support/Elsewhere.h"
#include "support/RenameHook.h"

#include "dao/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr gid_t kShared = 4242;   // the group the users of the folder share
constexpr gid_t kStranger = 4243;   // a group the user is no member of

void prepare(const QString& path, mode_t mode, gid_t group)
{
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

QStringList partsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
}

// A user whose umask lets nobody else in and whose primary group is their own writes files and
// makes a folder: each takes the mode and group of the file it replaces, or of its folder, and a
// folder the setgid bit. A group the user is no member of is given nowhere, and refused only
// where it would matter.
TEST(SharedPlace, WhatAUserMakesTakesItsPlacesModeAndGroupNotTheUmaskOrPrimaryGroup)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const struct {
        const char* name;
        mode_t folderMode;
        gid_t folderGroup;
        std::optional<Made> earlier;   // the file replaced
        bool written;
        Made expected;
    } cases[] = {
        {"setgid shared folder, new file", 02775, kShared, {}, true, {0664, kShared}},
        {"setgid shared folder, a file of another group replaced", 02775, kShared, Made{0660, 0}, true, {0660, kShared}},
        {"plain shared folder, new file", 0775, kShared, {}, true, {0664, kShared}},
        {"plain folder, the replaced file's mode and group", 0777, 0, Made{0640, kShared}, true, {0640, kShared}},
        {"sticky folder everyone writes", 01777, 0, {}, true, {0644, kUserA}},
        {"a group the user is not in, allowed no more than everyone", 0777, 0, Made{0666, kStranger}, true, {0666, kUserA}},
        {"a group the user is not in, allowed more", 0777, 0, Made{0664, kStranger}, false, {0664, kStranger}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkdir(folder));
        prepare(folder, c.folderMode, c.folderGroup);
        const QString file = folder + "/file.txt";
        if (c.earlier) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier");
            f.close();
            prepare(file, c.earlier->mode, c.earlier->group);
        }
        const int rc = exitCodeOf(startAsUser(kUserA, kUserA, {kShared}, 077, [&] {
            dao::WholeFile f(file, dao::WholeFile::Place::Replace);
            const bool saved = f.open() && f.write("written") && f.commit();
            if (saved != c.written)
                return 2;
            if (!saved && (f.error() != EPERM || !dao::groupRefusal(file, file).contains(QStringLiteral("グループ「4243」"))))
                return 3;
            return dao::makeFolder(folder + "/sub") ? 0 : 4;
        }));
        EXPECT_EQ(rc, 0);
        const Made file_ = madeAs(file);
        EXPECT_EQ(file_.mode, c.expected.mode);
        EXPECT_EQ(file_.group, c.expected.group);
        EXPECT_EQ(contentOf(file), c.written ? QByteArray("written") : QByteArray("earlier"));
        const Made sub = madeAs(folder + "/sub");
        EXPECT_EQ(sub.mode, c.folderMode & 02777);
        EXPECT_EQ(sub.group, (c.folderMode & S_ISGID) || c.folderGroup == kShared ? c.folderGroup : kUserA);
        EXPECT_EQ(partsIn(folder), QStringList());
    }
}

// Two workstations save one name at once. The first is held at its rename; the second makes its
// part and writes half of it meanwhile, then the first renames: the name holds the first's whole
// file and the first says saved; the second then finishes, renames, and the name holds its whole
// file. Neither took the other's part; no part is left.
TEST(SharedPlace, TwoWritersOfOneNameEachPutTheirOwnWholeFileThereAndTheLaterRenameWins)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("report.pdf");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier report");
    }
    const QByteArray first(200000, 'a'), second(300000, 'b');
    Pipe atRename, goOn, atHalf, finish;
    const pid_t one = startHere([&] {
        setRenameHook([&](const QString&, const QString& to) {
            if (to == name) {
                atRename.send();
                goOn.receive();
            }
        });
        dao::WholeFile f(name, dao::WholeFile::Place::Replace);
        if (!f.open() || !f.write(first) || !f.commit())
            return 10 + f.error();
        return 0;
    });
    ASSERT_TRUE(atRename.receiveFrom(one));
    const pid_t two = startHere([&] {
        dao::WholeFile f(name, dao::WholeFile::Place::Replace);
        if (!f.open() || !f.write(second.left(second.size() / 2)))
            return 10 + f.error();
        atHalf.send();
        finish.receive();
        if (!f.write(second.mid(second.size() / 2)) || !f.commit())
            return 10 + f.error();
        return 0;
    });
    ASSERT_TRUE(atHalf.receiveFrom(two));
    goOn.send();
    EXPECT_EQ(exitCodeOf(one), 0);
    EXPECT_EQ(contentOf(name), first);
    finish.send();
    EXPECT_EQ(exitCodeOf(two), 0);
    EXPECT_EQ(contentOf(name), second);
    EXPECT_EQ(partsIn(dir.path()), QStringList());
}

// The same, truly at once: two workstations save one name over and over, released together.
// Every save is whole and said so; the name always ends holding one of them whole.
TEST(SharedPlace, TwoWritersOfOneNameAtOnceEachSaveWholeEveryTime)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("report.pdf");
    const QByteArray first(100000, 'a'), second(150000, 'b');
    Pipe go;
    const auto writer = [&](const QByteArray& bytes) {
        return [&, bytes] {
            go.receive();
            for (int i = 0; i < 40; ++i) {
                dao::WholeFile f(name, dao::WholeFile::Place::Replace);
                if (!f.open() || !f.write(bytes) || !f.commit())
                    return 10 + f.error();
                const QByteArray now = contentOf(name);
                if (now != first && now != second)
                    return 3;
            }
            return 0;
        };
    };
    const pid_t one = startHere(writer(first)), two = startHere(writer(second));
    go.send();
    go.send();
    EXPECT_EQ(exitCodeOf(one), 0);
    EXPECT_EQ(exitCodeOf(two), 0);
    const QByteArray last = contentOf(name);
    EXPECT_TRUE(last == first || last == second);
    EXPECT_EQ(partsIn(dir.path()), QStringList());
}

// Parts that writes cut off left behind go at the next write to that folder, with the journal the
// engine kept beside them; a part another program is writing stays, however long it was left
// untouched, and so does a fresh one.
TEST(SharedPlace, OnlyPartsNobodyIsWritingGoAsLeftBehind)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("SLIP20051.MDB");
    QString left, writing, fresh;
    const int leftFd = dao::createOwnPart(name, &left);
    ASSERT_GE(leftFd, 0);
    ::close(leftFd);   // its writer ended
    {
        QFile journal(left + "-journal");
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    }
    Pipe made, done;
    const pid_t other = startHere([&] {
        QString part;
        const int fd = dao::createOwnPart(name, &part);
        QFile note(dir.filePath("writing"));
        if (fd < 0 || !note.open(QIODevice::WriteOnly) || note.write(QFile::encodeName(part)) <= 0)
            return 2;
        note.close();
        made.send();
        done.receive();
        ::close(fd);
        return 0;
    });
    ASSERT_TRUE(made.receiveFrom(other));
    writing = QString::fromUtf8(contentOf(dir.filePath("writing")));
    const int freshFd = dao::createOwnPart(name, &fresh);
    ASSERT_GE(freshFd, 0);
    ::close(freshFd);
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const QString& p : {left, writing})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), old, 0), 0);
    dao::removeLeftParts(dir.path(), {QStringLiteral("SLIP20051.MDB.part")});
    done.send();
    EXPECT_EQ(exitCodeOf(other), 0);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_FALSE(QFileInfo::exists(left + "-journal"));
    EXPECT_TRUE(QFileInfo::exists(writing));
    EXPECT_TRUE(QFileInfo::exists(fresh));
}

}
