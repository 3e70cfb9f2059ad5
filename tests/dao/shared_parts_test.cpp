// Files written whole into folders other people write too: what is made takes its place's mode
// and group, whatever the writer's umask and primary group, and two writers of one name at once
// each write a part of their own, the later rename taking the name.
#include "support/Elsewhere.h"
#include "support/Places.h"
#include "support/RenameHook.h"
#include "support/SyncHook.h"

#include "dao/DbError.h"
#include "dao/Maintenance.h"
#include "dao/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// A database to back up or compact, that every user may read and write.
QString sampleDatabase(const QString& path)
{
    dao::createDatabase(path, QStringLiteral("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3);"));
    ::chmod(QFile::encodeName(path).constData(), 0666);
    return path;
}

// The compaction of the database at path into its N.MDB copy: 0 where it was saved.
int compaction(const QString& path)
{
    try {
        dao::ExclusiveHold hold(path);
        hold.compactInto(QString(path).replace(QStringLiteral(".MDB"), QStringLiteral("N.MDB")));
    } catch (const dao::DbError& e) {
        std::fprintf(stderr, "compaction: %s | %s\n", qPrintable(e.description()), qPrintable(e.cause()));
        return 500 + e.systemError();
    }
    return 0;
}

// Another user's programs write here: a folder every user may enter, for a test run as root.
class SharedPlaceOfUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!otherUserAvailable(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    }
    QTemporaryDir dir;
    QString why;
};

// A user whose umask lets nobody else in and whose primary group is their own writes files and
// makes a folder: in a place others may write each takes the mode and group of the file it
// replaces, or of its folder, and a folder the setgid bit. A group the user is no member of is
// given nowhere and never stops the work: the file goes on with the user's own group, as a rename
// over the colleague's file would. A place only its owner may write is that person's: the umask
// holds there, and in a sticky folder everyone writes (such as /tmp), where each one's files are
// that one's: a folder made there that others may write keeps the sticky bit.
TEST_F(SharedPlaceOfUsers, WhatAUserMakesTakesItsPlacesModeAndGroupNotTheUmaskOrPrimaryGroup)
{
    const struct {
        const char* name;
        mode_t folderMode;
        gid_t folderGroup;
        std::optional<Made> earlier;   // the file replaced
        Made expected;
        Made sub;   // the folder made there
        uid_t owner = 0;
        mode_t umask = 077;
    } cases[] = {
        {"setgid shared folder, new file", 02775, kShared, {}, {0664, kShared}, {02775, kShared}},
        {"setgid shared folder, a file of another group replaced", 02775, kShared, Made{0660, 0}, {0660, kShared}, {02775, kShared}},
        {"plain shared folder, new file", 0775, kShared, {}, {0664, kShared}, {0775, kShared}},
        {"plain folder, the replaced file's mode and group", 0777, 0, Made{0640, kShared}, {0640, kShared}, {0777, kUserA}},
        {"sticky folder everyone writes", 01777, 0, {}, {0600, kUserA}, {0700, kUserA}},
        {"sticky folder everyone writes, a umask that shares", 01777, 0, {}, {0664, kUserA}, {01775, kUserA}, 0, 002},
        {"a group the user is not in, allowed no more than everyone", 0777, 0, Made{0666, kStranger}, {0666, kUserA}, {0777, kUserA}},
        {"a colleague's file of a group the user is not in, allowed more", 0777, 0, Made{0664, kStranger}, {0664, kUserA}, {0777, kUserA}},
        {"a folder only its owner may write", 0755, kUserA, {}, {0600, kUserA}, {0700, kUserA}, kUserA},
        {"a folder only its owner may write, the owner's earlier file", 0755, kUserA, Made{0644, kUserA}, {0600, kUserA}, {0700, kUserA}, kUserA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkdir(folder));
        prepare(folder, c.folderMode, c.folderGroup);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.owner, c.folderGroup), 0);
        const QString file = folder + "/file.txt";
        if (c.earlier) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier");
            f.close();
            prepare(file, c.earlier->mode, c.earlier->group);
        }
        const int rc = exitCodeOf(startAsUser(kUserA, kUserA, {kShared}, c.umask, [&] {
            dao::WholeFile f(file, dao::WholeFile::Place::Replace);
            if (!f.open() || !f.write("written") || !f.commit())
                return 10 + f.error();
            return dao::makeFolder(folder + "/sub") ? 0 : 4;
        }));
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(madeAs(file), c.expected);
        EXPECT_EQ(contentOf(file), QByteArray("written"));
        EXPECT_EQ(madeAs(folder + "/sub"), c.sub);
        EXPECT_EQ(partsIn(folder), QStringList());
    }
}

// Folders shared by ACLs: users with private groups, the group's rights given by an ACL (and, on
// folders, a default ACL that passes them on). A user of the group writes a file, compacts a
// database and makes a folder there whatever owns the folder, with umask 077; the ACL passes on whole, never narrowed
// by a chmod, so the other user of the group writes the file after. A folder another user owns
// that names this user in an ACL takes this user's work too.
TEST_F(SharedPlaceOfUsers, InAFolderSharedByAnAclTheWorkGoesOnAndTheAclServesTheGroup)
{
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool groupAcl;   // false: this user named alone, no default
        uid_t writer, next;
    } cases[] = {
        {"root's folder shared by an ACL", 0, 0, 0770, true, kUserA, kUserB},
        {"a user's own folder shared by an ACL, the other user writes", kUserA, kUserA, 0770, true, kUserB, kUserA},
        {"root's setgid folder shared by an ACL", 0, 0, 02770, true, kUserA, kUserB},
        {"another user's folder naming this user", kOtherUser, kOtherGroup, 0770, false, kUserA, kUserA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        sampleDatabase(folder + "/MASTER.MDB");
        if (!(c.groupAcl ? shareByAcl(folder, kShared, &why) : allowUser(folder, kUserA, &why)))
            GTEST_SKIP() << why.toStdString();
        const QString file = folder + "/file.txt";
        const auto write = [&](uid_t user, const char* text) {
            return exitCodeOf(startAsUser(user, user, {kShared}, 077, [&] {
                dao::WholeFile f(file, dao::WholeFile::Place::Replace);
                if (!f.open() || !f.write(text) || !f.commit())
                    return 10 + f.error();
                QFile::remove(folder + "/MASTERN.MDB");
                if (const int failed = compaction(folder + "/MASTER.MDB"))
                    return failed;
                return QFileInfo(folder + "/sub").isDir() || dao::makeFolder(folder + "/sub") ? 0 : 4;
            }));
        };
        EXPECT_EQ(write(c.writer, "first"), 0);
        EXPECT_EQ(contentOf(file), QByteArray("first"));
        EXPECT_TRUE(QFileInfo(folder + "/sub").isDir());
        EXPECT_TRUE(dao::integrityCheck(folder + "/MASTERN.MDB").isEmpty());
        if (c.groupAcl) {
            EXPECT_EQ(aclOfGroup(file, kShared), QStringLiteral("rw-"));
            EXPECT_EQ(aclOfGroup(folder + "/MASTERN.MDB", kShared), QStringLiteral("rw-"));
            EXPECT_EQ(aclOfGroup(folder + "/sub", kShared), QStringLiteral("rwx"));
            EXPECT_EQ(madeAs(folder + "/sub").mode & S_ISGID, c.mode & S_ISGID);
        }
        EXPECT_EQ(write(c.next, "second"), 0);
        EXPECT_EQ(contentOf(file), QByteArray("second"));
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

// Parts that writes cut off left behind go at the next write to that folder, whatever its name,
// with the journal the engine kept beside them; a part another program is writing stays, however long it was left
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
    dao::WholeFile next(dir.filePath("MAST20052.MDB"), dao::WholeFile::Place::Replace);
    ASSERT_TRUE(next.open() && next.write("next") && next.commit());
    done.send();
    EXPECT_EQ(exitCodeOf(other), 0);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_FALSE(QFileInfo::exists(left + "-journal"));
    EXPECT_TRUE(QFileInfo::exists(writing));
    EXPECT_TRUE(QFileInfo::exists(fresh));
}

}

namespace {

// What an export, a workbook and a backup write, each twice (the second replacing the first):
// 0 where every write was saved, else which one failed and why (10 + the error number).
int exportsAndBackups(const QString& place, const QString& source)
{
    for (int round = 0; round < 2; ++round) {
        dao::WholeFile pdf(place + "/report.pdf", dao::WholeFile::Place::Replace);
        if (!pdf.open() || !pdf.write(QByteArray(5000, 'p')) || !pdf.commit())
            return 100 + pdf.error();
        const QString book = place + QStringLiteral("/book%1.xlsx").arg(round);
        if (!dao::copyToNewFile(place + "/report.pdf", book))
            return 200 + errno;
        const QString backup = place + "/backup";
        if (!QFileInfo(backup).isDir() && !dao::makeFolder(backup))
            return 300 + errno;
        try {
            dao::backupDatabase(source, backup + "/MAST20051.MDB");
        } catch (const dao::DbError& e) {
            std::fprintf(stderr, "backup: %s\n", qPrintable(e.description()));
            return 400 + e.systemError();
        }
    }
    return 0;
}

}

// An exFAT USB stick mounted through FUSE keeps no owners, groups or modes: mounted as a desktop
// does (every file root's 0777) and as fstab gives it to a group (uid, gid, umask 002). Neither
// lets this user change a file's mode; exports, workbooks and backups go on with what it gives.
TEST_F(SharedPlaceOfUsers, OnAnExfatStickExportsWorkbooksAndBackupsAreSaved)
{
    const QString source = sampleDatabase(dir.filePath("MASTER.MDB"));
    for (const QString& options : {QString(), QStringLiteral("uid=%1,gid=%2,umask=002").arg(kUserA).arg(kShared)}) {
        SCOPED_TRACE(options.isEmpty() ? "the default mount" : options.toStdString());
        ExfatStick stick(options);
        if (!stick.available(&why))
            GTEST_SKIP() << why.toStdString();
        EXPECT_EQ(exitCodeOf(startAsUser(kUserB, kUserB, {kShared}, 022, [&] { return exportsAndBackups(stick.path(), source); })), 0);
        EXPECT_EQ(contentOf(stick.path() + "/report.pdf"), QByteArray(5000, 'p'));
        EXPECT_TRUE(dao::integrityCheck(stick.path() + "/backup/MAST20051.MDB").isEmpty());
        EXPECT_EQ(partsIn(stick.path()) + partsIn(stick.path() + "/backup"), QStringList());
    }
}

// A step cut off on a stick (a compaction killed, its note left in the folder's lock file, the
// stick mounted as a desktop does by default); the stick is next mounted for its user, as a desktop
// mounts it (uid, umask 022): every file shows narrower than 0666. The note is still the program's
// own: that user's program takes the lock shared and alone and tells the note to those who wait.
// What is not the program's is still refused there.
TEST_F(SharedPlaceOfUsers, OnAStickMountedForItsUserTheNoteACutOffStepLeftIsTheProgramsOwn)
{
    using Lock = dao::FolderLock;
    const QByteArray notANote("\x89PNG\r\n\x1a\n a picture, not a note");
    for (const QByteArray* other : {static_cast<const QByteArray*>(nullptr), &notANote}) {
        SCOPED_TRACE(other ? "a picture at the lock file's name" : "the note a cut-off step left");
        ExfatStick stick;
        if (!stick.available(&why))
            GTEST_SKIP() << why.toStdString();
        const QString lockFile = stick.path() + "/.soranex-files.lck";
        EXPECT_EQ(exitCodeOf(startHere([&] {
                      if (other) {
                          QFile f(lockFile);
                          return f.open(QIODevice::WriteOnly) && f.write(*other) == other->size() ? 0 : 2;
                      }
                      Lock step;
                      if (step.lockAlone(lockFile, 0) != Lock::Outcome::Taken)
                          return 3;
                      step.setNote(QStringLiteral("データ最適化"));
                      ::_exit(0);   // cut off: the note stays
                  })),
                  0);
        ASSERT_TRUE(stick.remount(QStringLiteral("uid=%1,gid=%1,umask=022").arg(kUserA)));
        ASSERT_NE(madeAs(lockFile).mode & 0666, mode_t(0666));
        const int rc = exitCodeOf(startAsUser(kUserA, kUserA, {}, 022, [&] {
            if (Lock::noteOf(lockFile) != (other ? QString() : QStringLiteral("データ最適化")))
                return 2;
            Lock l;
            if (l.lockShared(lockFile, 0) != Lock::Outcome::Taken)
                return 10 + int(l.failure().step);
            return l.lockAlone(lockFile, 0) == Lock::Outcome::Taken ? 0 : 30 + int(l.failure().step);
        }));
        EXPECT_EQ(rc, other ? 10 + int(Lock::Failure::Step::NotALockFile) : 0);
        if (other) {
            EXPECT_EQ(contentOf(lockFile), *other);
        }
    }
}

// Two users of a sticky folder everyone writes: each one's file is that one's. The second user's
// write of the first's name is refused by the folder, the first's file stays whole, nothing of the
// second's write is left, and the refusal says whose file it is.
TEST_F(SharedPlaceOfUsers, InAStickyFolderAnotherUsersFileStaysTheirsAndTheRefusalSaysWhose)
{
    const QString sticky = dir.filePath("drop");
    ASSERT_TRUE(QDir().mkdir(sticky));
    prepare(sticky, 01777, 0);
    const QString file = sticky + "/report.pdf";
    const passwd* entry = ::getpwuid(kUserA);
    const QString whose = entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("ユーザーID %1").arg(kUserA);
    const auto write = [&](uid_t user, const char* text) {
        return exitCodeOf(startAsUser(user, user, {}, 022, [&] {
            dao::WholeFile f(file, dao::WholeFile::Place::Replace);
            if (f.open() && f.write(text) && f.commit())
                return 0;
            std::fprintf(stderr, "told: %s\n", qPrintable(dao::systemCause(f.error(), true, file)));
            return dao::systemCause(f.error(), true, file)
                    == QStringLiteral("他のユーザー（%1）のファイルのため、置き換える権限がありません。").arg(whose)
                ? 1
                : 2;
        }));
    };
    EXPECT_EQ(write(kUserA, "first"), 0);
    EXPECT_EQ(madeAs(file), (Made{0644, kUserA}));
    EXPECT_EQ(write(kUserB, "second"), 1);
    EXPECT_EQ(contentOf(file), QByteArray("first"));
    EXPECT_EQ(partsIn(sticky), QStringList());
}

// A share that refuses to change a file's group (as CIFS and NFS do for files of other owners):
// a member of the folder's group exports, backs up and compacts there, with what the share gives.
TEST_F(SharedPlaceOfUsers, OnAShareThatRefusesChgrpExportsBackupsAndCompactionAreSaved)
{
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    prepare(shared, 0775, kShared);
    sampleDatabase(shared + "/MASTER.MDB");
    prepare(shared + "/MASTER.MDB", 0664, kShared);
    BindShare share(shared, {QStringLiteral("--chgrp-deny")});
    if (!share.available(&why))
        GTEST_SKIP() << why.toStdString();
    const int rc = exitCodeOf(startAsUser(kUserA, kUserA, {kShared}, 022, [&] {
        if (const int failed = exportsAndBackups(share.path(), share.path() + "/MASTER.MDB"))
            return failed;
        return compaction(share.path() + "/MASTER.MDB");
    }));
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(dao::integrityCheck(shared + "/MASTERN.MDB").isEmpty());
    EXPECT_EQ(madeAs(shared + "/MASTERN.MDB").mode, mode_t(0664));
    EXPECT_EQ(partsIn(shared), QStringList());
}

// Making a file is a write: where the folder lets this user make none, the cause told is the
// right to write, never to read.
TEST_F(SharedPlaceOfUsers, AFileThatCannotBeMadeIsToldAsAWrite)
{
    const QString target = dir.filePath("MASTERN.MDB");
    EXPECT_EQ(exitCodeOf(startAsUser(kUserA, kUserA, {}, 022, [&] {
                  try {
                      dao::makeEmptyFile(target);
                  } catch (const dao::DbError& e) {
                      std::fprintf(stderr, "told: %s %s\n", qPrintable(e.file()), qPrintable(e.cause()));
                      return e.cause() == QStringLiteral("書き込む権限がありません。") && e.file() == target ? 0 : 1;
                  }
                  return 2;
              })),
              0);
}

namespace {

// What a write cut off in process `writer` leaves at `name` in folder: a backup's part (of any
// name), a folder's part, and a written file's part; the names left go to `left`.
int leaveParts(const QString& folder, const QString& left)
{
    QString backup, written;
    if (dao::createOwnPart(folder + "/SLIP20053.MDB", &backup) < 0)
        return 2;
    {
        QFile journal(backup + "-journal");
        if (!journal.open(QIODevice::WriteOnly))
            return 3;
    }
    // A folder's part carries the same mark as a file's.
    const QString partFolder = folder + "/2025" + backup.mid((folder + "/SLIP20053.MDB").size());
    if (!QDir().mkdir(partFolder))
        return 4;
    dao::WholeFile nendo(folder + "/NENDO", dao::WholeFile::Place::Replace);
    if (!nendo.open() || !nendo.write("2025"))
        return 5;
    written = nendo.partPath();
    QFile note(left);
    if (!note.open(QIODevice::WriteOnly) || note.write(QFile::encodeName(QStringList{backup, partFolder, written}.join('\n'))) <= 0)
        return 6;
    note.close();
    ::_exit(0);   // cut off: nothing is cleaned up on the way out
}

QStringList namesIn(const QString& noteFile)
{
    QFile f(noteFile);
    return f.open(QIODevice::ReadOnly) ? QFile::decodeName(f.readAll()).split('\n') : QStringList();
}

}

// Every part a cut-off write left in a place (a backup's copy of another weekday's name, a
// folder's part, NENDO's part) goes at the next write there once its process is gone, with the
// engine's journal: no name has to be written again, and no minute has to pass.
TEST(SharedPlace, EveryPartAWriteCutOffLeftGoesAtTheNextWriteThere)
{
    QTemporaryDir dir;
    const QString note = dir.filePath("left.txt");
    EXPECT_EQ(exitCodeOf(startHere([&] { return leaveParts(dir.path(), note); })), 0);
    const QStringList left = namesIn(note);
    ASSERT_EQ(left.size(), 3);
    for (const QString& p : left)
        ASSERT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    dao::WholeFile next(dir.filePath("report.pdf"), dao::WholeFile::Place::Replace);
    ASSERT_TRUE(next.open() && next.write("next") && next.commit());
    for (const QString& p : left)
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    EXPECT_FALSE(QFileInfo::exists(left.first() + "-journal"));
}

// Parts another workstation left: where byte locks reach every machine (a local disk, a share that
// passes them on) one its writer no longer holds goes once the place's own clock says it was left
// for a minute. On a share whose locks stay on each machine this one cannot tell whether its
// writer still writes it, whatever the times say: it stays for that machine to clean.
TEST(SharedPlace, AnotherMachinesPartGoesOnlyWhereItsLockCouldBeSeen)
{
    QString why;
    if (!elsewhereAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    for (const bool locksStayLocal : {false, true}) {
        SCOPED_TRACE(locksStayLocal ? "a share whose locks stay on each machine" : "a place locks reach");
        QTemporaryDir dir;
        const QString note = dir.filePath("left.txt");
        // Its writer is busy on another machine, whose clock is an hour behind the place's.
        EXPECT_EQ(exitCodeOf(startElsewhere([&] {
                      QString part;
                      const int fd = dao::createOwnPart(dir.filePath("SLIP20051.MDB"), &part);
                      QFile f(note);
                      if (fd < 0 || !f.open(QIODevice::WriteOnly) || f.write(QFile::encodeName(part)) <= 0)
                          return 2;
                      const timespec behind[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
                      return ::futimens(fd, behind) == 0 ? 0 : 3;
                  })),
                  0);
        const QString part = namesIn(note).value(0);
        ASSERT_TRUE(QFileInfo::exists(part));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &st), 0);
        dao::FolderLock::SystemCalls calls;
        if (locksStayLocal)
            calls.mountInfo = [&] {
                return QByteArray("40 30 ") + QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev))
                    + " / /srv rw,relatime - nfs host:/a rw,vers=3,nolock\n";
            };
        const auto previous = dao::FolderLock::setSystemCalls(calls);
        dao::WholeFile next(dir.filePath("MAST20051.MDB"), dao::WholeFile::Place::Replace);
        const bool saved = next.open() && next.write("next") && next.commit();
        dao::FolderLock::setSystemCalls(previous);
        ASSERT_TRUE(saved);
        EXPECT_EQ(QFileInfo::exists(part), locksStayLocal);
    }
}

// The rename put the whole file in place and only the folder's entry could not be synced after:
// the file is saved, and said so. A backup's copy likewise.
TEST(SharedPlace, AFileWhoseRenameLandedIsSavedThoughTheFolderCannotBeSynced)
{
    QTemporaryDir dir;
    const QString source = sampleDatabase(dir.filePath("MASTER.MDB"));
    ScopedSyncFailure failing(ScopedSyncFailure::Folders, EIO);
    dao::WholeFile f(dir.filePath("report.pdf"), dao::WholeFile::Place::Replace);
    EXPECT_TRUE(f.open() && f.write("whole") && f.commit());
    EXPECT_EQ(f.error(), 0);
    EXPECT_EQ(contentOf(dir.filePath("report.pdf")), QByteArray("whole"));
    EXPECT_NO_THROW(dao::backupDatabase(source, dir.filePath("MAST20051.MDB")));
    EXPECT_TRUE(dao::integrityCheck(dir.filePath("MAST20051.MDB")).isEmpty());
}
