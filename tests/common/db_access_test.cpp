#include "DamagedPage.h"
#include "Elsewhere.h"
#include "FakeDialogs.h"
#include "TempWorkFolder.h"

#include "dao/Maintenance.h"
#include "dao/Repair.h"
#include "dao/SafeFiles.h"
#include "dao/Recordset.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "common/slipAtatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using dbAccess::gDB;
using dbAccess::gSlipDB;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Two thousand slip lines with long names: enough leaves that damage to one loses only some.
void fillDud(const dao::Database& slip)
{
    dao::Transaction t(slip);
    for (int i = 1; i <= 2000; ++i)
        slip.execute("INSERT INTO Dud (EigCode, Dno, Eda, HinNamae) VALUES (1, ?, 1, ?)",
                     {i, QString(60, QChar(u'あ' + i % 40))});
    t.commit();
}

TEST(DbAccess, YearFolderLayoutOpensAndLinksTheYearsFiles)
{
    TempWorkFolder folder(2004);
    folder.open();
    EXPECT_TRUE(Global::gNendoFile);
    EXPECT_EQ(Global::gNendo, 2004);
    EXPECT_EQ(gDB.path(), folder.filePath("2004/MASTER.MDB"));
    EXPECT_FALSE(gSlipDB.isOpen());   // closed after linking
    EXPECT_EQ(dbAccess::slipConnect(), ";DATABASE=" + folder.filePath("2004/SLIP.MDB"));
    EXPECT_EQ(gDB.attachedPath(slipAtatch::kSlipSchema), folder.filePath("2004/SLIP.MDB"));
    // The slip tables answer by their plain names through the main database.
    EXPECT_EQ(gDB.scalar("SELECT Namae FROM Eig WHERE Code = 1").toText(), "本社");
    gDB.execute("INSERT INTO Dur (EigCode, Dno, TorCode) VALUES (1, 1, 7)");
    dao::Database slip = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
    EXPECT_EQ(slip.scalar("SELECT TorCode FROM Dur").toLong(), 7);
    // Record sets on a slip table write into the slip file.
    dao::Recordset eig = gDB.openRecordset("SELECT * FROM Eig WHERE Code = ?", {1});
    eig.edit();
    eig.setField("DurNo", 42);
    eig.update();
    EXPECT_EQ(slip.scalar("SELECT DurNo FROM Eig WHERE Code = 1").toLong(), 42);
    slip.close();
    for (const char* name : {"Dud", "TtoD", "com", "Tto "})
        EXPECT_TRUE(dbAccess::TableExists(gDB, name)) << name;
    EXPECT_FALSE(dbAccess::TableExists(gDB, "Nothing"));
}

TEST(DbAccess, NendoFileIsFoundInAnyLetterCaseAndReadAsListInput)
{
    TempWorkFolder folder(2005);
    ASSERT_TRUE(QFile::rename(folder.filePath("NENDO"), folder.filePath("nendo")));
    writeFile(folder.filePath("nendo"), " 2005 \r\n2099\r\n");
    EXPECT_EQ(dbAccess::nendoFileName(), "nendo");
    dbAccess::OpenDB();
    EXPECT_TRUE(Global::gNendoFile);
    EXPECT_EQ(Global::gNendo, 2005);
    EXPECT_EQ(gDB.path(), folder.filePath("2005/MASTER.MDB"));

    const struct {
        QByteArray text;
        int year;
    } cases[] = {{"2004", 2004}, {"\r\n  2006,\"x\"", 2006}, {"", 0}, {"abc", 0}, {"2007.4", 2007}};
    for (const auto& c : cases) {
        writeFile(folder.filePath("nendo"), c.text);
        EXPECT_EQ(dbAccess::readNendoFile("nendo"), c.year) << c.text.constData();
    }
}

TEST(DbAccess, PlainLayoutUsesTheWorkingFoldersMasterForEveryOpen)
{
    TempWorkFolder folder(2024, TempWorkFolder::Layout::Plain);
    dbAccess::OpenDB();
    EXPECT_FALSE(Global::gNendoFile);
    EXPECT_EQ(gDB.path(), folder.filePath("MASTER.MDB"));
    Global::gNendo = 2024;   // start-up takes it from Com.SKai
    EXPECT_EQ(dbAccess::slipDbPath(), "2024/SLIP.MDB");
    dbAccess::OpenSlipDB();
    slipAtatch::AttachSlipTables();
    gSlipDB.close();
    EXPECT_EQ(gDB.scalar("SELECT count(*) FROM Eig").toLong(), 1);

    // Reopening (target year, year-end) opens the same file, not MASTER/MASTER.MDB.
    gDB.close();
    dbAccess::OpenMasterDB();
    EXPECT_EQ(gDB.path(), folder.filePath("MASTER.MDB"));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("MASTER/MASTER.MDB")));
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DbAccess, UnreadableMainFileEndsWithTheMessageAndStaysAsItWas)
{
    TempWorkFolder folder(2024);
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    writeFile(folder.masterPath(), QByteArray(20000, 'x'));
    EXPECT_THROW(dbAccess::OpenDB(), ProgramEnded);
    ASSERT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 1);
    const QString text = dialogs.last().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("エラー番号  3343"))) << text.toStdString();
    EXPECT_TRUE(text.contains(folder.masterPath() + QStringLiteral(" を修復できませんでした。"))) << text.toStdString();
    // Nothing was made up in its place, and nothing was left beside it.
    EXPECT_EQ(contents(folder.masterPath()), QByteArray(20000, 'x'));
    EXPECT_EQ(QDir(folder.filePath("2024")).entryList(QDir::Files), (QStringList{"MASTER.MDB", "SLIP.MDB"}));
}

TEST(DbAccess, DamagedSlipHeaderIsRepairedWithEveryRowAndTheRepairTold)
{
    TempWorkFolder folder(2024);
    {
        dao::Database slip = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
        for (int i = 2; i <= 40; ++i)
            slip.execute("INSERT INTO Eig (Code, Namae) VALUES (?, ?)", {i, QStringLiteral("営業所%1").arg(i)});
        slip.close();
    }
    QFile f(folder.slipPath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("not a database!!");   // the header's mark
    f.close();
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    folder.open();
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("データベース ") + folder.slipPath()
                                            + QStringLiteral(" を修復しました。読み取れなかったデータはありません。\r元のファイルは ")
                                            + folder.slipPath() + QStringLiteral(".damaged に残しています。")});
    EXPECT_TRUE(QFileInfo::exists(folder.slipPath() + ".damaged"));
    EXPECT_EQ(gDB.scalar("SELECT count(*) FROM Eig").toLong(), 40);
    EXPECT_EQ(gDB.scalar("SELECT Namae FROM Eig WHERE Code = 40").toText(), QStringLiteral("営業所40"));
}

TEST(DbAccess, RepairThatLostRowsNamesTheTableTheCountAndTheKeptFile)
{
    TempWorkFolder folder(2024);
    {
        dao::Database slip = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
        fillDud(slip);
        slip.close();
    }
    const int cells = damageMiddleLeaf(folder.slipPath(), "Dud", '\0');
    ASSERT_GT(cells, 5);
    // Opening reads only the schema: the damage shows to the repair of the menu or, as
    // here, when the file's own check finds it.
    ASSERT_FALSE(dao::integrityCheck(folder.slipPath()).isEmpty());
    const dao::RepairReport r = dao::repairDatabase(folder.slipPath());
    const QString message = dbAccess::repairLossMessage(folder.slipPath(), r);
    EXPECT_EQ(message, QStringLiteral("データベース ") + folder.slipPath()
                           + QStringLiteral(" を修復しましたが、読み取れなかったデータがあります。\rDud：")
                           + QString::number(cells) + QStringLiteral("件\r元のファイルは ") + folder.slipPath()
                           + QStringLiteral(".damaged に残しています。"));
    dao::Database slip = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
    EXPECT_EQ(slip.scalar("SELECT count(*) FROM Dud").toLong(), 2000 - cells);
    slip.close();
}

TEST(DbAccess, SlipFileCutShortIsSalvagedAtOpenAndTheLossTold)
{
    TempWorkFolder folder(2024);
    QString lastPageOf;
    qint64 pageSize = 0;
    {
        dao::Database slip = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
        fillDud(slip);
        lastPageOf = slip.scalar("SELECT name FROM dbstat WHERE pageno = (SELECT max(pageno) FROM dbstat)").toText();
        pageSize = slip.scalar("PRAGMA page_size").toLong();
        slip.close();
    }
    ASSERT_EQ(lastPageOf, QStringLiteral("Dud"));   // the file ends with the table's last leaf
    {
        QFile f(folder.slipPath());
        ASSERT_TRUE(f.resize(f.size() - pageSize));
    }
    const QByteArray cut = contents(folder.slipPath());
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    folder.open();
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 0);
    EXPECT_EQ(contents(folder.slipPath() + ".damaged"), cut);
    EXPECT_EQ(gDB.scalar("SELECT Namae FROM Eig WHERE Code = 1").toText(), QStringLiteral("本社"));
    // The page that went held the last rows of Dud: the others come back, the loss is told.
    const qint64 kept = gDB.scalar("SELECT count(*) FROM Dud").toLong();
    EXPECT_LT(kept, 2000);
    EXPECT_GT(kept, 1900);
    // Dud's key index still lists every row: the loss is counted.
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts()[0].endsWith(QStringLiteral("\rDud：%1件\r元のファイルは ").arg(2000 - kept) + folder.slipPath()
                                             + QStringLiteral(".damaged に残しています。")))
        << dialogs.alerts()[0].toStdString();
}

TEST(DbAccess, MissingSlipFileShowsTheMessageAndEndsWithoutCreatingIt)
{
    TempWorkFolder folder(2024);
    ASSERT_TRUE(QFile::remove(folder.slipPath()));
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    dbAccess::OpenDB();
    try {
        dbAccess::OpenSlipDB();
        FAIL() << "the program did not end";
    } catch (const ProgramEnded&) {
    }
    ASSERT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 1);
    const auto& call = dialogs.last();
    EXPECT_EQ(call.text.toStdString(), QStringLiteral("エラー番号  3024DAO.Workspace でエラーが発生しました。 \rファイルを開けません。"
                                        "\r2024/SLIP.MDB が見つかりません。").toStdString());
    EXPECT_EQ(call.first, QStringLiteral("エラー"));
    EXPECT_EQ(call.buttons, DialogService::Buttons::Ok);
    EXPECT_FALSE(QFileInfo::exists(folder.slipPath()));
    // The end closed the databases.
    EXPECT_FALSE(gDB.isOpen());
}

void openBoth()
{
    dbAccess::OpenDB();
    dbAccess::OpenSlipDB();
}

TEST(DbAccess, FatalOpenMessageNamesTheFileAndWhy)
{
    const QString head3024 = QStringLiteral("エラー番号  3024DAO.Workspace でエラーが発生しました。 \rファイルを開けません。\r");
    const QString head3051 = QStringLiteral("エラー番号  3051DAO.Workspace でエラーが発生しました。 \rファイルを開けません。\r");
    struct Case {
        const char* state;
        std::function<void(TempWorkFolder&)> make;
        QString message;
        QStringList absent;   // files that must not have been made
    };
    const Case cases[] = {
        {"main file missing", [](TempWorkFolder& f) { QFile::remove(f.masterPath()); },
         head3024 + "2024/MASTER.MDB が見つかりません。", {"2024/MASTER.MDB"}},
        {"slip file missing", [](TempWorkFolder& f) { QFile::remove(f.slipPath()); },
         head3024 + "2024/SLIP.MDB が見つかりません。", {"2024/SLIP.MDB"}},
        {"a folder in the main file's place",
         [](TempWorkFolder& f) {
             QFile::remove(f.masterPath());
             QDir().mkpath(f.masterPath());
         },
         head3051 + "2024/MASTER.MDB はフォルダです。", {}},
        {"a folder in the slip file's place",
         [](TempWorkFolder& f) {
             QFile::remove(f.slipPath());
             QDir().mkpath(f.slipPath());
         },
         head3051 + "2024/SLIP.MDB はフォルダです。", {}},
        {"NENDO missing", [](TempWorkFolder& f) { QFile::remove(f.filePath("NENDO")); },
         head3024 + "MASTER.MDB が見つかりません。\rNENDO ファイルがありません。", {"MASTER.MDB"}},
        {"NENDO garbled", [](TempWorkFolder& f) { writeFile(f.filePath("NENDO"), "二〇二四\r\n"); },
         head3024 + "0/MASTER.MDB が見つかりません。\rNENDO ファイルから年度を読み取れません。", {"0/MASTER.MDB"}},
        {"NENDO naming a year without a folder", [](TempWorkFolder& f) { writeFile(f.filePath("NENDO"), "2030\n"); },
         head3024 + "2030/MASTER.MDB が見つかりません。", {"2030/MASTER.MDB"}},
        {"compaction interrupted, its copy damaged",
         [](TempWorkFolder& f) {
             QFile::rename(f.masterPath(), f.filePath("2024/MASTER.BAK"));
             writeFile(f.filePath("2024/MASTERN.MDB"), QByteArray(8192, 'x'));
         },
         head3024 + "2024/MASTER.MDB が見つかりません。\rデータ最適化の途中で残ったファイルがあります：2024/MASTER.BAK、2024/MASTERN.MDB"
                    "\r2024/MASTERN.MDB が壊れています。",
         {"2024/MASTER.MDB"}},
        {"compaction interrupted, only the previous version left",
         [](TempWorkFolder& f) { QFile::rename(f.slipPath(), f.filePath("2024/SLIP.BAK")); },
         head3024 + "2024/SLIP.MDB が見つかりません。\rデータ最適化の途中で残ったファイルがあります：2024/SLIP.BAK",
         {"2024/SLIP.MDB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        TempWorkFolder folder(2024);
        c.make(folder);
        EXPECT_EQ(fatalMessage(openBoth).toStdString(), c.message.toStdString());
        for (const QString& f : c.absent)
            EXPECT_FALSE(QFileInfo::exists(folder.filePath(f))) << f.toStdString();
    }
}

TEST(DbAccess, FileWithoutReadPermissionIsNamedWithItsReason)
{
    // One table of causes: what is said of a file that cannot be opened is its state, or the cause
    // met reading it, the very words every other message gives for that error.
    EXPECT_EQ(dbAccess::reasonForSystemError(ENOENT), QStringLiteral("が見つかりません。"));
    EXPECT_EQ(dbAccess::reasonForSystemError(EISDIR), QStringLiteral("はフォルダです。"));
    for (const int error : {EACCES, EPERM, EIO, ELOOP, ENOSPC, EROFS, ENAMETOOLONG, EMFILE})
        EXPECT_EQ(dbAccess::reasonForSystemError(error), QStringLiteral("を開けません。") + dao::systemCause(error, false)) << error;
    EXPECT_EQ(dao::systemCause(EACCES, false), QStringLiteral("読み取る権限がありません。"));

    TempWorkFolder folder(2024);
    // Made by another user before: this one can take it shared by reading it.
    writeFile(folder.filePath(".soranex-files.lck"), {});
    for (const QString& dir : {folder.path(), folder.filePath("2024")})
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    // Made as the private temporary folder was: readable by every user only from now on.
    for (const QString& file : {folder.filePath("NENDO"), folder.slipPath()})
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.masterPath()).constData(), 0), 0);
    QString text;
    if (::geteuid() != 0) {
        text = fatalMessage(dbAccess::OpenDB);
    } else {
        // The superuser reads every file: the open runs in a child that gives that up.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const QByteArray out = fatalMessage(dbAccess::OpenDB).toUtf8();
            const bool written = ::write(fds[1], out.constData(), size_t(out.size())) == out.size();
            ::_exit(written ? 0 : 3);
        }
        ::close(fds[1]);
        QByteArray out;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            out.append(buf, n);
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        text = QString::fromUtf8(out);
    }
    EXPECT_EQ(text.toStdString(), QStringLiteral("エラー番号  3051DAO.Workspace でエラーが発生しました。 \r読み取る権限がありません。"
                                   "\r2024/MASTER.MDB を開けません。読み取る権限がありません。").toStdString());
}

TEST(DbAccess, InterruptedCompactionWhoseCopyIsSoundIsTakenUp)
{
    TempWorkFolder folder(2024);
    {
        dao::Database slip = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
        slip.execute("INSERT INTO Eig (Code, Namae) VALUES (2, '支店')");
        slip.close();
    }
    // The state between the compaction's two renames, for both files.
    for (const QString& base : {QStringLiteral("2024/MASTER"), QStringLiteral("2024/SLIP")}) {
        ASSERT_TRUE(QFile::copy(folder.filePath(base + ".MDB"), folder.filePath(base + "N.MDB")));
        ASSERT_TRUE(QFile::rename(folder.filePath(base + ".MDB"), folder.filePath(base + ".BAK")));
    }
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    folder.open();
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(gDB.scalar("SELECT count(*) FROM Eig").toLong(), 2);
    EXPECT_EQ(QDir(folder.filePath("2024")).entryList(QDir::Files),
              (QStringList{"MASTER.BAK", "MASTER.MDB", "SLIP.BAK", "SLIP.MDB"}));
}

// No file of the folder opens without the folder's lock: where it cannot be had, the program
// says why in a window of its own and ends, and nothing is touched. A damaged file that cannot
// be repaired for want of the lock is not called "in use".
TEST(DbAccess, ALockThatCannotBeHadOpensNothingAndSaysWhy)
{
    const QString file = QStringLiteral("作業フォルダーのロックファイル .soranex-files.lck ");
    const auto why = [](int error, bool writing) { return QStringLiteral("。") + dao::systemCause(error, writing); };
    const struct {
        const char* name;
        int openError, readError, lockError;
        bool damagedSlip;
        QString told;
    } cases[] = {
        {"a file system that keeps no locks", 0, 0, ENOLCK, false, file + "をロックできません" + why(ENOLCK, true)},
        {"no locks, and a damaged file", 0, 0, ENOLCK, true, file + "をロックできません" + why(ENOLCK, true)},
        {"a lock file this user may not read", EACCES, EACCES, 0, false, file + "を開けません" + why(EACCES, false)},
        // Shared needs only reading; the repair needs the lock alone.
        {"a lock file this user may only read, and a damaged file", EACCES, 0, 0, true,
         file + "に書き込めません" + why(EACCES, true) + "\r2024/SLIP.MDB が壊れています。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder folder(2024);
        writeFile(folder.filePath(".soranex-files.lck"), {});
        if (c.damagedSlip) {
            QFile f(folder.slipPath());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write("not a database!!");
        }
        const QByteArray slipBefore = [&] {
            QFile f(folder.slipPath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        dao::FolderLock::setSystemCalls(failingLockCalls(c.openError, c.readError, c.lockError));
        FakeDialogs dialogs;
        ScopedEndCatcher end;
        EXPECT_THROW(folder.open(), ProgramEnded);
        dao::FolderLock::setSystemCalls({});
        EXPECT_FALSE(gDB.isOpen());
        ASSERT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 1);
        const QString shown = dialogs.texts(FakeDialogs::Kind::SystemMessage).value(0);
        EXPECT_TRUE(shown.startsWith(c.told)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("使用中"))) << shown.toStdString();
        EXPECT_TRUE(dialogs.alerts().isEmpty());
        QFile f(folder.slipPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), slipBefore);
        EXPECT_FALSE(QFileInfo::exists(folder.slipPath() + ".damaged"));
        dbAccess::CloseAll();
    }
}

// A repair judged before the lock was alone looks again under it: a file another program
// repaired while this one waited for the lock is not repaired a second time.
TEST(DbAccess, AFileRepairedElsewhereWhileThisProgramWaitedIsNotRepairedAgain)
{
    TempWorkFolder folder(2024);
    {
        QFile f(folder.masterPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("not a database!!");
    }
    // Another program has the files open; it repairs the file and goes while this one waits.
    const QString lockFile = folder.filePath(".soranex-files.lck");
    dao::FolderLock other;
    ASSERT_EQ(other.lockShared(lockFile, 0), dao::FolderLock::Outcome::Taken);
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    dialogs.onCall = [&](const FakeDialogs::Call& c) {
        if (c.kind != FakeDialogs::Kind::ShowMessage || other.mode() == dao::FolderLock::Mode::None)
            return;
        if (other.lockAlone(lockFile, 0) != dao::FolderLock::Outcome::Taken)
            return;
        dao::repairDatabase(folder.masterPath(), dbAccess::programSchemaOf(folder.masterPath()));
        other.unlock();
    };
    const int busy = dao::defaultBusyTimeout();
    dao::setDefaultBusyTimeout(3000);
    ASSERT_NO_THROW(folder.open());
    dao::setDefaultBusyTimeout(busy);
    EXPECT_EQ(other.mode(), dao::FolderLock::Mode::None);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 0);
    EXPECT_TRUE(gDB.isOpen());
    // The original kept by the one repair is the damaged file, not the repaired one.
    QFile kept(folder.masterPath() + ".damaged");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.read(16).startsWith("not a database"));
    dbAccess::CloseAll();
}

// A program waiting for a step elsewhere can be told to stop: the wait ends, and so does the
// program, with nothing more asked.
TEST(DbAccess, AWaitForAStepElsewhereCanBeGivenUp)
{
    TempWorkFolder folder(2024);
    dao::FolderLock step;   // a compaction elsewhere, that does not end soon
    ASSERT_EQ(step.lockAlone(folder.filePath(".soranex-files.lck"), 0), dao::FolderLock::Outcome::Taken);
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    int asked = 0;
    dialogs.stopWaiting = [&] { return ++asked == 3; };
    // Without a way to stop, the step ends after some seconds and the program opens the files.
    dialogs.onCall = [&](const FakeDialogs::Call& c) {
        if (c.kind == FakeDialogs::Kind::ShowMessage && dialogs.count(FakeDialogs::Kind::ShowMessage) == 3)
            step.unlock();
    };
    EXPECT_THROW(folder.open(), ProgramEnded);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(gDB.isOpen());
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 0);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_TRUE(dialogs.currentMessage().isEmpty());
    // The lock went with it: a step can take it alone at once.
    EXPECT_EQ(step.lockAlone(folder.filePath(".soranex-files.lck"), 0), dao::FolderLock::Outcome::Taken);
}

TEST(DbAccess, MissingYearFolderMasterEndsTheProgram)
{
    TempWorkFolder folder(2024);
    writeFile(folder.filePath("NENDO"), "2030\n");
    FakeDialogs dialogs;
    ScopedEndCatcher end;
    EXPECT_THROW(dbAccess::OpenDB(), ProgramEnded);
    EXPECT_EQ(Global::gNendo, 2030);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("エラー番号  3024")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("2030/MASTER.MDB")));
}

TEST(DbAccess, SameNamedLocalTableIsReplacedByTheSlipTable)
{
    TempWorkFolder folder(2024);
    {
        dao::Database master = dao::Workspace::defaultWorkspace().openDatabase(folder.masterPath());
        master.execute("CREATE TABLE DUR (x INTEGER)");
        master.execute("INSERT INTO DUR VALUES (1)");
        master.execute("CREATE TABLE MSysThing (x INTEGER)");
        master.close();
        dao::Database slip = dao::Workspace::defaultWorkspace().openDatabase(folder.slipPath());
        slip.execute("CREATE TABLE msysthing (y INTEGER)");
        slip.close();
    }
    folder.open();
    EXPECT_FALSE(gDB.mainTableNames().contains("DUR"));
    EXPECT_EQ(gDB.scalar("SELECT count(*) FROM Dur").toLong(), 0);   // the slip file's table
    gDB.openRecordset("SELECT EigCode, Dno, TorCode FROM dur");      // its columns
    // A system table of the main file stays.
    EXPECT_TRUE(gDB.mainTableNames().contains("MSysThing"));

    // Relinking (target-year change) replaces the attachment without harm.
    dbAccess::OpenSlipDB();
    slipAtatch::AttachSlipTables();
    gSlipDB.close();
    EXPECT_EQ(gDB.scalar("SELECT count(*) FROM Eig").toLong(), 1);
}

TEST(DbAccess, AttachAndDetachTableOnTheSlipDatabase)
{
    TempWorkFolder folder(2024);
    QDir().mkpath(folder.filePath("2023"));
    QFile::copy(folder.slipPath(), folder.filePath("2023/SLIP.MDB"));
    FakeDialogs dialogs;
    dbAccess::OpenDB();
    dbAccess::OpenSlipDB();
    const QString old = ";DATABASE=" + folder.filePath("2023/SLIP.MDB");
    EXPECT_TRUE(dbAccess::AttachTable(gSlipDB, "ThiOld", "Thi", old));
    EXPECT_TRUE(dbAccess::TableExists(gSlipDB, "THIOLD"));
    EXPECT_EQ(gSlipDB.scalar("SELECT count(*) FROM ThiOld").toLong(), 0);

    // A name that exists: the alert, False, the existing link stays.
    EXPECT_FALSE(dbAccess::AttachTable(gSlipDB, "thiold", "Tto", old));
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("アタッチに失敗しました。")});
    EXPECT_FALSE(dbAccess::AttachTable(gSlipDB, "Eig", "Eig", old));
    EXPECT_TRUE(dbAccess::TableExists(gSlipDB, "Eig"));

    dbAccess::DetachTable(gSlipDB, "ThiOld");
    EXPECT_FALSE(dbAccess::TableExists(gSlipDB, "ThiOld"));
    try {
        dbAccess::DetachTable(gSlipDB, "ThiOld");
        FAIL() << "detached a missing table";
    } catch (const dao::DbError& e) {
        EXPECT_EQ(e.number(), dao::err::ItemNotFound);
    }
}

TEST(DbAccess, ProgramEndClosesTheDatabases)
{
    TempWorkFolder folder(2024);
    folder.open();
    dbAccess::OpenSlipDB();
    ScopedEndCatcher end;
    EXPECT_THROW(program::endProgram(0), ProgramEnded);
    EXPECT_FALSE(gDB.isOpen());
    EXPECT_FALSE(gSlipDB.isOpen());
    EXPECT_FALSE(dbAccess::gWorkspace.isOpen());
}

}

namespace {

// A change cut off in the middle: the rollback journal it leaves is hot (the next open must
// roll it back, which needs writing), or its WAL stays without the index beside it.
void leaveUnfinished(const QString& file, bool wal, bool withIndex)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file);
        if (wal) {
            db.execute("PRAGMA journal_mode=WAL");
            db.execute("INSERT INTO Tek (Tekiyo) VALUES ('wal')");
        } else {
            db.execute("PRAGMA cache_size=1");
            db.execute("BEGIN");
            db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO Tek (Tekiyo) SELECT printf('%0300d', i) FROM n");
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (wal && !withIndex)
        QFile::remove(file + "-shm");
}

}

// A read-only folder (a read-only share, a medium) holding what a cut-off change left: the
// refusal names the folder's being read-only, not a disk fault.
TEST(DbAccess, ReadOnlyFolderWithUnfinishedChangesIsToldAsReadOnly)
{
    QString why;
    if (!elsewhereAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    const struct {
        const char* name;
        bool wal, withIndex;
    } cases[] = {{"hot journal", false, false}, {"WAL", true, false}, {"WAL and its index", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wal = c.wal;
        TempWorkFolder folder(2024);
        leaveUnfinished(folder.masterPath(), wal, c.withIndex);
        ASSERT_TRUE(QFileInfo::exists(folder.masterPath() + (wal ? "-wal" : "-journal")));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const QByteArray path = QFile::encodeName(folder.path());
        const pid_t pid = startElsewhere([&] {
            // The folder as a read-only mount, entered again through it.
            if (::mount(path.constData(), path.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0
                || ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0
                || ::chdir(path.constData()) != 0)
                return 5;
            FakeDialogs& dialogs = static_cast<FakeDialogs&>(dialogs::service());
            try {
                folder.open();
            } catch (const ProgramEnded&) {
            }
            const QByteArray text = dialogs.texts(FakeDialogs::Kind::SystemMessage).join("|").toUtf8();
            if (::write(fds[1], text.constData(), size_t(text.size())) < 0)
                return 6;
            return 0;
        });
        ::close(fds[1]);
        QByteArray text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, n);
        ::close(fds[0]);
        ASSERT_EQ(exitCodeOf(pid), 0);
        const QString shown = QString::fromUtf8(text);
        EXPECT_TRUE(shown.contains(QStringLiteral("読み取り専用"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("3043"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("disk I/O"))) << shown.toStdString();
    }
}
