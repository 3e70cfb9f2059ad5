// A working folder and the backup folder of the options serve every workstation and every user:
// what the data tool and the backup make there takes the folder's (or the replaced copy's) mode
// and group, and two workstations backing up into one folder at once each leave a whole copy and
// say so.
#include "support/Elsewhere.h"
#include "support/FakeDialogs.h"
#include "support/Places.h"
#include "support/RenameHook.h"
#include "support/TempWorkFolder.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "runtime/Clock.h"
#include "shell/Backup_frm.h"
#include "shell/DataFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/ScreenServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using dbAccess::gDB;

namespace {

constexpr gid_t kShared = 4242;   // the group the users of the folder share
constexpr gid_t kStranger = 4243;
const QDate kSunday(2006, 1, 1);

// Every file and folder below path (path included) given mode (folders: with the search bits)
// and group.
void shareTree(const QString& path, mode_t fileMode, mode_t folderMode, gid_t group)
{
    const QByteArray p = QFile::encodeName(path);
    const bool folder = QFileInfo(path).isDir();
    ASSERT_EQ(::chown(p.constData(), 0, group), 0);
    ASSERT_EQ(::chmod(p.constData(), folder ? folderMode : fileMode), 0);
    if (folder)
        for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            shareTree(path + "/" + name, fileMode, folderMode, group);
}

QStringList partsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden | QDir::System);
}

class SharedBackup : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        backupDir = folder.filePath("backup");
    }
    void TearDown() override
    {
        ui::FormRegistry::clear();
        ui::setHourglass(false);
        setRenameHook({});
    }

    // The backup's window, made before a program of a workstation is forked from this one: its
    // picture is painted by threads a forked program would not have.
    pid_t start(bool apart, const std::function<int()>& body)
    {
        ui::FormRegistry::load<Backup_frm>();
        return apart ? startElsewhere(body) : startHere(body);
    }
    pid_t startAs(uid_t user, const std::vector<gid_t>& groups, mode_t umask, const std::function<int()>& body)
    {
        ui::FormRegistry::load<Backup_frm>();
        return startAsUser(user, user, groups, umask, body);
    }

    // The program of a workstation: starts on the folder, names the backup folder in the options
    // and backs up on day, as the automatic backup at quit does. 0 where it says nothing (all
    // went well); what it said goes to the test's output.
    int backUp(const QDate& day, const std::function<void()>& before = {})
    {
        folder.open();
        gDB.execute(QStringLiteral("UPDATE UserOP SET contents = ? WHERE Code = 5"), {Value(backupDir)});
        if (before)
            before();
        Clock::Scoped clock(day);
        ScopedEndCatcher end;
        auto* f = ui::FormRegistry::load<Backup_frm>();
        try {
            f->Backup(0);
            return 2;
        } catch (const ProgramEnded&) {
        }
        const QStringList told = static_cast<FakeDialogs&>(dialogs::service()).alerts();
        for (const QString& t : told)
            std::fprintf(stderr, "told: %s\n", qPrintable(t));
        return told.isEmpty() ? 0 : 1;
    }
    // The same, 0 where it said `told` and nothing else.
    int backUpSaying(const QDate& day, const QString& told, const std::function<void()>& before = {})
    {
        backUp(day, before);
        return static_cast<FakeDialogs&>(dialogs::service()).alerts() == QStringList{told} ? 0 : 1;
    }
    QString copy(const char* name) const { return backupDir + "/" + name; }
    void expectWholeCopies() const
    {
        for (const char* name : {"MAST20051.MDB", "SLIP20051.MDB"}) {
            ASSERT_TRUE(QFileInfo(copy(name)).isFile()) << name;
            EXPECT_TRUE(dao::integrityCheck(copy(name)).isEmpty()) << name;
        }
        EXPECT_EQ(partsIn(backupDir), QStringList());
    }

    TempWorkFolder folder{2005};
    FakeDialogs dialogs;
    QString backupDir;
};

// The folder of the options does not exist yet. A user whose umask lets nobody else in backs up
// first; then another user of the folder's group backs up, the week after (the same weekday's
// copies replaced). The folder the first made is shared as its parent is, and so are the copies.
TEST_F(SharedBackup, AFolderTheFirstBackupMakesServesEveryUserWhateverTheUmask)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    shareTree(folder.path(), 0664, 02775, kShared);
    EXPECT_EQ(exitCodeOf(startAs(kUserA, {kShared}, 077, [&] { return backUp(kSunday); })), 0);
    EXPECT_EQ(madeAs(backupDir), (Made{02775, kShared}));
    for (const char* name : {"MAST20051.MDB", "SLIP20051.MDB"})
        EXPECT_EQ(madeAs(copy(name)), (Made{0664, kShared})) << name;
    EXPECT_EQ(exitCodeOf(startAs(kUserB, {kShared}, 022, [&] { return backUp(kSunday.addDays(7)); })), 0);
    for (const char* name : {"MAST20051.MDB", "SLIP20051.MDB"})
        EXPECT_EQ(madeAs(copy(name)), (Made{0664, kShared})) << name;
    expectWholeCopies();
}

// Last week's copy was made by a colleague whose group is their own, in a folder everyone may
// write: this user cannot give that group, but may replace the copy (as `mv` over it would). The
// backup goes on: the new copies are whole and this user's, with the mode of the copies they
// replace, and nothing is said but that it is done.
TEST_F(SharedBackup, ACopyOfAColleaguesGroupIsReplacedWithItsMode)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(backUp(kSunday), 0);
    shareTree(folder.path(), 0666, 0777, 0);
    for (const char* name : {"MAST20051.MDB", "SLIP20051.MDB"}) {
        ASSERT_EQ(::chown(QFile::encodeName(copy(name)).constData(), kUserB, kStranger), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(copy(name)).constData(), 0664), 0);
    }
    EXPECT_EQ(exitCodeOf(startAs(kUserA, {}, 022, [&] { return backUp(kSunday.addDays(7)); })), 0);
    for (const char* name : {"MAST20051.MDB", "SLIP20051.MDB"}) {
        EXPECT_EQ(madeAs(copy(name)), (Made{0664, kUserA})) << name;
        EXPECT_EQ(QFileInfo(copy(name)).ownerId(), kUserA) << name;
    }
    expectWholeCopies();
}

// The year's slip file cannot be read by this user when the backup copies it: the person is told
// that file and the cause met reading it, not the copy and a right to write.
TEST_F(SharedBackup, AYearsFileThatCannotBeReadIsToldWithItsOwnCause)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    shareTree(folder.path(), 0666, 0777, 0);
    const QString slip = folder.filePath("2005/SLIP.MDB");
    ASSERT_EQ(::chown(QFile::encodeName(slip).constData(), kUserA, kUserA), 0);
    const QString expected = QStringLiteral("バックアップを保存できませんでした。\r") + copy("SLIP20051.MDB")
        + QStringLiteral("\r2005/SLIP.MDB を読み取れません。読み取る権限がありません。");
    EXPECT_EQ(exitCodeOf(startAs(kUserA, {}, 022,
                                 [&] { return backUpSaying(kSunday, expected, [&] { ::chmod(QFile::encodeName(slip).constData(), 0); }); })),
              0);
}

// Two workstations quit with the automatic backup into the same folder. The first is held at the
// instant it puts today's slip copy in place, and the second backs up whole meanwhile; then the
// first goes on. Neither takes the other's copy in the making: both say nothing (all went well),
// and the copies are whole.
TEST_F(SharedBackup, TwoWorkstationsBackingUpAtOnceEachLeaveAWholeCopy)
{
    QString why;
    const bool apart = elsewhereAvailable(&why);
    ASSERT_EQ(backUp(kSunday), 0);   // last week's copies: "where there was a copy before"
    Pipe atRename, goOn;
    const pid_t first = start(apart, [&] {
        setRenameHook([&](const QString&, const QString& to) {
            if (to == copy("SLIP20051.MDB")) {
                atRename.send();
                goOn.receive();
            }
        });
        return backUp(kSunday.addDays(7), [] { gDB.execute("UPDATE Com SET Kaisya = '一台目'"); });
    });
    ASSERT_TRUE(atRename.receiveFrom(first));
    const pid_t second = start(apart, [&] { return backUp(kSunday.addDays(7)); });
    EXPECT_EQ(exitCodeOf(second), 0);
    goOn.send();
    EXPECT_EQ(exitCodeOf(first), 0);
    expectWholeCopies();
}

// The same, truly at once: both released at the same instant, a few times over.
TEST_F(SharedBackup, TwoWorkstationsStartedTogetherEachLeaveAWholeCopy)
{
    QString why;
    const bool apart = elsewhereAvailable(&why);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Pipe go;
        const auto body = [&] {
            go.receive();
            return backUp(kSunday.addDays(7 * round));
        };
        const pid_t one = start(apart, body), two = start(apart, body);
        go.send();
        go.send();
        EXPECT_EQ(exitCodeOf(one), 0);
        EXPECT_EQ(exitCodeOf(two), 0);
        expectWholeCopies();
    }
}

// A small disk of its own (tmpfs, mounted by root) at a temporary folder for the test's lifetime.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes)
    {
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                           QByteArray("size=" + QByteArray::number(bytes)).constData())
            == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    // Fills the disk until only `left` bytes are free.
    void fill(qint64 left) const
    {
        struct statvfs st {};
        ASSERT_EQ(::statvfs(QFile::encodeName(dir_.path()).constData(), &st), 0);
        QFile filler(dir_.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        ASSERT_TRUE(filler.resize(0));
        const qint64 room = qint64(st.f_bavail) * qint64(st.f_frsize) - left;
        ASSERT_GT(room, 0);
        ASSERT_EQ(filler.write(QByteArray(room, 'x')), room);
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// The backup folder's disk fills while next week's copies are written: last week's copies stay
// whole, no part of the new ones is left, and the person is told which copy and why.
TEST_F(SharedBackup, ACopyARealFullDiskCannotHoldLeavesLastWeeksCopyWholeAndSaysWhy)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    SmallDisk disk(4 << 20);
    ASSERT_TRUE(disk.mounted());
    backupDir = disk.path() + "/backup";
    ASSERT_EQ(backUp(kSunday), 0);
    const auto bytes = [&](const char* name) {
        QFile f(copy(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray master = bytes("MAST20051.MDB"), slip = bytes("SLIP20051.MDB");
    disk.fill(master.size() / 2);
    dialogs.clear();
    EXPECT_EQ(backUp(kSunday.addDays(7)), 1);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("バックアップを保存できませんでした。\r") + copy("MAST20051.MDB")
                                            + QStringLiteral("\rディスクの空きが足りません。")});
    EXPECT_EQ(bytes("MAST20051.MDB"), master);
    EXPECT_EQ(bytes("SLIP20051.MDB"), slip);
    EXPECT_EQ(partsIn(backupDir), QStringList());
}

// The backup folder is on a USB stick that is not there: its mount folder missing under the
// user's media folder (root's 0750, an ACL letting the user in to read), or the stick's FUSE
// program ended (pulled out under it). Either is a device that is off or a path that is wrong.
TEST_F(SharedBackup, ABackupToAStickThatIsNotThereSaysTheDeviceIsOffOrThePathWrong)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    shareTree(folder.path(), 0666, 0777, 0);
    const QString media = folder.filePath("media");
    ASSERT_TRUE(QDir().mkpath(media + "/user"));
    ASSERT_EQ(::chmod(QFile::encodeName(media).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(media + "/user").constData(), 0750), 0);
    if (!allowUser(media + "/user", kUserA, &why, QStringLiteral("r-x")))
        GTEST_SKIP() << why.toStdString();
    ExfatStick stick;
    if (!stick.available(&why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(stick.endProgram());
    const QString deviceOff = QStringLiteral("バックアップ機器の電源が入っていないか,\nパスの設定が異なります。");
    for (const QString& place : {media + "/user/STICK", stick.path(), stick.path() + "/backup"}) {
        SCOPED_TRACE(place.toStdString());
        backupDir = place;
        EXPECT_EQ(exitCodeOf(startAs(kUserA, {}, 022, [&] { return backUpSaying(kSunday, deviceOff); })), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(media + "/user/STICK"));
}

// Backups into a sticky folder everyone writes (such as /tmp): the folder the first backup makes
// there and the copies are their maker's, as the umask gives them, not everyone's. Where the
// copies of that weekday are another user's, the second user's backup is refused by the folder:
// the copies stay whole and the person is told whose they are.
TEST_F(SharedBackup, InAStickyFolderTheCopiesAreTheirMakersAndAnotherUsersAreToldAsTheirs)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    shareTree(folder.path(), 0666, 0777, 0);
    const QString sticky = folder.filePath("drop");
    ASSERT_TRUE(QDir().mkdir(sticky));
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    backupDir = sticky + "/backup";
    EXPECT_EQ(exitCodeOf(startAs(kUserA, {}, 022, [&] { return backUp(kSunday); })), 0);
    EXPECT_EQ(madeAs(backupDir), (Made{0755, kUserA}));
    for (const char* name : {"MAST20051.MDB", "SLIP20051.MDB"})
        EXPECT_EQ(madeAs(copy(name)), (Made{0644, kUserA})) << name;

    backupDir = sticky;
    EXPECT_EQ(exitCodeOf(startAs(kUserA, {}, 022, [&] { return backUp(kSunday); })), 0);
    const auto bytes = [&](const char* name) {
        QFile f(copy(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray master = bytes("MAST20051.MDB");
    const passwd* entry = ::getpwuid(kUserA);
    const QString whose = entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("ユーザーID %1").arg(kUserA);
    const QString expected = QStringLiteral("バックアップを保存できませんでした。\r") + copy("MAST20051.MDB")
        + QStringLiteral("\r他のユーザー（%1）のファイルのため、置き換える権限がありません。").arg(whose);
    EXPECT_EQ(exitCodeOf(startAs(kUserB, {}, 022, [&] { return backUpSaying(kSunday, expected); })), 0);
    EXPECT_EQ(bytes("MAST20051.MDB"), master);
    for (const char* name : {"MAST20051.MDB", "SLIP20051.MDB"})
        EXPECT_EQ(QFileInfo(copy(name)).ownerId(), kUserA) << name;
    expectWholeCopies();
}

// The data tool makes a working folder inside a folder a group shares, run by a user whose umask
// lets nobody else in: the year folder, the database files and NENDO are the group's, as the
// folder is.
TEST(SharedDataFolder, TheDataToolsFolderAndFilesTakeTheSharedFoldersModeAndGroup)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    shareTree(shared, 0664, 02775, kShared);
    const QString work = shared + "/shop";
    EXPECT_EQ(exitCodeOf(startAsUser(kUserA, kUserA, {kShared}, 077, [&] {
                  DataFolder::Options options;
                  options.year = 2024;
                  DataFolder::create(work, options);
                  return 0;
              })),
              0);
    for (const char* f : {"", "/2024"})
        EXPECT_EQ(madeAs(work + f), (Made{02775, kShared})) << f;
    for (const char* f : {"/2024/MASTER.MDB", "/2024/SLIP.MDB", "/NENDO"})
        EXPECT_EQ(madeAs(work + f), (Made{0664, kShared})) << f;
}

}
