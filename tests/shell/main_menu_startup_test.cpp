// The start-up: second copy, databases, global state, password, menu, tax switch.
#include "DamagedPage.h"
#include "LikelyDamage.h"
#include "Elsewhere.h"
#include "MenuFixture.h"
#include "TableRows.h"

#include "runtime/Clock.h"
#include "shell/DataFolder.h"
#include "common/Global.h"
#include "shell/Password.h"
#include "common/dbAccess.h"
#include "common/Schema.h"
#include "dao/Maintenance.h"
#include "dao/Recordset.h"
#include "dao/SafeFiles.h"
#include "posting/YearEnd.h"
#include "ui/Lintel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <sqlite3.h>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

using namespace Global;

namespace {

using Kind = FakeDialogs::Kind;

class Startup : public MenuFixture {
protected:
    // Starts the program with the dialogs so far forgotten: the menu shows, and no system
    // message came on the way. Callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void startToTheMenu()
    {
        dialogs.clear();
        main_menu* m = nullptr;
        ASSERT_NO_THROW(m = start());
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->isVisible());
        EXPECT_EQ(dialogs.count(Kind::SystemMessage), 0);
    }
};

TEST_F(Startup, FreshFolderFillsTheGlobalStateAndShowsTheMenu)
{
    const QDateTime now(QDate(2024, 5, 10), QTime(9, 30, 15));
    Clock::Scoped clock(now);
    main_menu* m = start();

    ASSERT_EQ(dialogs.count(Kind::Request), 1);
    const FakeDialogs::Call& prompt = dialogs.calls().front();
    EXPECT_EQ(prompt.kind, Kind::Request);
    EXPECT_EQ(prompt.text, QStringLiteral("パスワードを入力してください。"));
    EXPECT_EQ(prompt.defaultAnswer, QString());
    EXPECT_TRUE(prompt.masked);
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->caption(), QStringLiteral(" メニュー"));   // scaled once
    EXPECT_EQ(gNendo, 2024);
    EXPECT_TRUE(gNendoFile);
    EXPECT_EQ(gFirstMonth, 4);
    EXPECT_EQ(gLastMonth, 3);
    EXPECT_EQ(gSime, 31);
    EXPECT_EQ(gWareki, 2);
    EXPECT_EQ(gZeiritu, Currency(8));
    EXPECT_EQ(gNewZeiritu, Currency(10));
    EXPECT_EQ(gZeiChangeDate, QDate(2019, 9, 30));
    EXPECT_EQ(gEigCode, 1);
    EXPECT_EQ(gEigName, QStringLiteral("本社"));
    EXPECT_EQ(gScale, Currency(1));
    EXPECT_FALSE(gPreviewMode);
    EXPECT_EQ(gSlipPrnSel, 0);
    EXPECT_EQ(gSeikyuPrnSel, 0);
    EXPECT_FALSE(gTaiwanMode);
    EXPECT_FALSE(gQebMode);
    EXPECT_EQ(gSlipDate, now);
    EXPECT_EQ(gCashDate, now);
    EXPECT_EQ(gMode, QString());
    EXPECT_EQ(gCaller, QString());

    EXPECT_EQ(m->Title->caption(), QStringLiteral("株式会社サンプル商事 業務メニュー"));
    EXPECT_EQ(m->nendo->text(), QStringLiteral("2024"));
    EXPECT_FALSE(m->EigLabel->isVisible());
    EXPECT_FALSE(m->EigListBox->isVisible());
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Opening_frm>());

    // The databases stay open with the slip tables reachable; the slip file itself is closed.
    ASSERT_TRUE(dbAccess::gDB.isOpen());
    EXPECT_FALSE(dbAccess::gSlipDB.isOpen());
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Eig")).toLong(), 1);

    // The menu as seeded, in its opening state.
    QStringList first;
    for (const auto& e : DataFolder::menuEntries())
        if (e.category == 0)
            first << e.caption;
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(m->RightBtn(0)->caption(), first[0]);
    EXPECT_TRUE(m->RightBtn(0)->isMarked());
    EXPECT_TRUE(m->LeftBtn(0)->isMarked());
    for (int i = 1; i < 7; ++i)
        EXPECT_FALSE(m->LeftBtn(i)->isMarked()) << i;
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(m->RightBtn(i)->isVisible(), i < first.size()) << i;
    for (const auto& e : DataFolder::menuEntries())
        EXPECT_TRUE(m->ExistMenu(e.caption)) << e.caption.toStdString();
}

TEST_F(Startup, StepsRunInOrderAndAFirstRunAddsTheTaxSwitch)
{
    master(QStringLiteral("DELETE FROM UserOP WHERE Code IN (725, 726)"));
    bool asked = false;
    dialogs.onCall = [&](const FakeDialogs::Call& c) {
        if (c.kind != Kind::Request)
            return;
        asked = true;
        // Databases, company, offices and switches are read before the password is asked;
        // the menu, the tax switch and the menu window come after it.
        EXPECT_TRUE(dbAccess::gDB.isOpen());
        EXPECT_EQ(gNendo, 2024);
        EXPECT_EQ(gEigCode, 1);
        EXPECT_EQ(gScale, Currency(1));
        EXPECT_EQ(gZeiritu, Currency(8));
        EXPECT_TRUE(gSlipDate.isValid());
        Opening_frm* splash = ui::FormRegistry::find<Opening_frm>();
        ASSERT_NE(splash, nullptr);
        EXPECT_TRUE(splash->isVisible());
        EXPECT_EQ(splash->caption(), QStringLiteral("Welcome"));
        EXPECT_FALSE(ui::FormRegistry::isLoaded<main_menu>());
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<main_menu*>(w) && w->isVisible());
        EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM UserOP WHERE Code = 725")).toLong(), 0);
    };
    main_menu* m = start();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(m->isVisible());
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Opening_frm>());

    EXPECT_EQ(gZeiChangeDate, QDate(1997, 3, 31));
    EXPECT_EQ(gZeiritu, Currency(3));
    EXPECT_EQ(gNewZeiritu, Currency(5));
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT contents FROM UserOP WHERE Code = 725")).toText(),
              QStringLiteral("19970331"));
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT contents FROM UserOP WHERE Code = 726")).toText(),
              QStringLiteral("5"));
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT Zeiritu FROM Com")).toCurrency(), Currency(3));
}

TEST_F(Startup, FirstRunWithALeftoverRateRow)
{
    master(QStringLiteral("DELETE FROM UserOP WHERE Code = 725"));
    master(QStringLiteral("UPDATE UserOP SET contents = '8' WHERE Code = 726"));
    start();
    EXPECT_EQ(gNewZeiritu, Currency(5));
    EXPECT_EQ(masterValue(QStringLiteral("SELECT contents FROM UserOP WHERE Code = 726")).toText(),
              QStringLiteral("5"));
    EXPECT_EQ(masterValue(QStringLiteral("SELECT COUNT(*) FROM UserOP WHERE Code = 726")).toLong(), 1);
}

TEST_F(Startup, TaxSwitchRows)
{
    struct Case {
        const char* r725;   // nullptr: row 725 kept as seeded
        const char* r726;   // nullptr: row 726 deleted
        QDate date;
        Currency rate;
    };
    const Case cases[] = {
        {"20191001", "10", QDate(2019, 10, 1), Currency(10)},
        {"20191001", "8.5", QDate(2019, 10, 1), Currency::fromRaw(85000)},
        {"20191001", nullptr, QDate(2019, 10, 1), Currency(5)},
        {"20191001", "", QDate(2019, 10, 1), Currency(5)},
        {"20191001", "abc", QDate(2019, 10, 1), Currency(5)},
        {"2019", "10", QDate(1997, 3, 31), Currency(10)},
        {"20191340", "10", QDate(1997, 3, 31), Currency(10)},
        {"", "10", QDate(1997, 3, 31), Currency(10)},
        {"2019/10/01", "10", QDate(1997, 3, 31), Currency(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.r725) + " / " + (c.r726 ? c.r726 : "(none)"));
        useFolder();
        master(QStringLiteral("UPDATE UserOP SET contents = ? WHERE Code = 725"), {Value(QString::fromUtf8(c.r725))});
        if (c.r726)
            master(QStringLiteral("UPDATE UserOP SET contents = ? WHERE Code = 726"), {Value(QString::fromUtf8(c.r726))});
        else
            master(QStringLiteral("DELETE FROM UserOP WHERE Code = 726"));
        ASSERT_NO_THROW(start());
        EXPECT_EQ(gZeiChangeDate, c.date);
        EXPECT_EQ(gNewZeiritu, c.rate);
        // Only a missing row 725 is a first run: nothing is written otherwise.
        EXPECT_EQ(gZeiritu, Currency(8));
        EXPECT_EQ(masterValue(QStringLiteral("SELECT contents FROM UserOP WHERE Code = 725")).toText(),
                  QString::fromUtf8(c.r725));
    }
}

TEST_F(Startup, Offices)
{
    // none
    slip(QStringLiteral("DELETE FROM Eig"));
    main_menu* m = start();
    EXPECT_EQ(gEigCode, 0);
    EXPECT_EQ(gEigName, QString());
    EXPECT_FALSE(m->EigLabel->isVisible());
    EXPECT_FALSE(m->EigListBox->isVisible());

    // one: current, labels hidden, Space changes nothing
    useFolder();
    slip(QStringLiteral("UPDATE Eig SET Code = 7, Namae = NULL"));
    m = start();
    EXPECT_EQ(gEigCode, 7);
    EXPECT_EQ(gEigName, QString());
    EXPECT_FALSE(m->EigListBox->isVisible());
    ASSERT_TRUE(guitest::showAndActivate(m));
    guitest::sendKey(ui::key::Space, 0, m);
    EXPECT_EQ(gEigCode, 7);

    // three: the lowest code is current and shown; Space steps through them in code order
    useFolder();
    slip(QStringLiteral("DELETE FROM Eig"));
    for (auto [code, name] : {std::pair{5, "南支店"}, std::pair{2, "本店"}, std::pair{9, "北支店"}})
        slip(QStringLiteral("INSERT INTO Eig (Code, Namae) VALUES (?, ?)"), {Value(code), Value(QString::fromUtf8(name))});
    m = start();
    EXPECT_EQ(gEigCode, 2);
    EXPECT_EQ(gEigName, QStringLiteral("本店"));
    EXPECT_TRUE(m->EigLabel->isVisible());
    EXPECT_TRUE(m->EigListBox->isVisible());
    EXPECT_EQ(m->EigListBox->text(), QStringLiteral("本店"));
    ASSERT_TRUE(guitest::showAndActivate(m));
    const std::pair<int, const char*> steps[] = {{5, "南支店"}, {9, "北支店"}, {2, "本店"}};
    for (auto [code, name] : steps) {
        guitest::sendKey(ui::key::Space, 0, m);
        EXPECT_EQ(gEigCode, code);
        EXPECT_EQ(m->EigListBox->text(), QString::fromUtf8(name));
    }
}

TEST_F(Startup, CompanyRecord)
{
    struct Case {
        const char* set;       // assignments for UPDATE Com SET ...
        int firstMonth, lastMonth, sime, wareki;
        const char* title;
    };
    const Case cases[] = {
        {"sTuki = 4", 4, 3, 31, 2, "株式会社サンプル商事 業務メニュー"},
        {"sTuki = 1", 1, 12, 31, 2, "株式会社サンプル商事 業務メニュー"},
        {"sTuki = 12, Sime = 20, Hiz = 1", 12, 11, 20, 1, "株式会社サンプル商事 業務メニュー"},
        {"Kaisya = NULL", 4, 3, 31, 2, " 業務メニュー"},
        // Empty fields do not stop the start-up.
        {"sTuki = NULL, Sime = NULL, Hiz = NULL, Zeiritu = NULL", 4, 3, 31, 0, "株式会社サンプル商事 業務メニュー"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        useFolder();
        master(QStringLiteral("UPDATE Com SET ") + QString::fromUtf8(c.set));
        main_menu* m = nullptr;
        ASSERT_NO_THROW(m = start());
        EXPECT_EQ(gFirstMonth, c.firstMonth);
        EXPECT_EQ(gLastMonth, c.lastMonth);
        EXPECT_EQ(gSime, c.sime);
        EXPECT_EQ(gWareki, c.wareki);
        EXPECT_EQ(m->Title->caption(), QString::fromUtf8(c.title));
    }
    EXPECT_EQ(gZeiritu, Currency(0));   // Null reads 0
}

TEST_F(Startup, FiscalYearComesFromTheCompanyRecord)
{
    // Without NENDO the year is the start of the fiscal period, trimmed before its first four
    // characters are read.
    useFolder(2004, TempWorkFolder::Layout::Plain);
    master(QStringLiteral("UPDATE Com SET SKai = ' 20040401'"));
    main_menu* m = start();
    EXPECT_FALSE(gNendoFile);
    EXPECT_EQ(gNendo, 2004);
    EXPECT_EQ(m->nendo->text(), QStringLiteral("2004"));
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Eig")).toLong(), 1);
}

TEST_F(Startup, MissingCompanyRowStillStarts)
{
    master(QStringLiteral("DELETE FROM Com"));
    main_menu* m = nullptr;
    ASSERT_NO_THROW(m = start());
    EXPECT_EQ(gNendo, 2024);   // from NENDO
    EXPECT_EQ(gFirstMonth, 4);
    EXPECT_EQ(m->Title->caption(), QStringLiteral(" 業務メニュー"));
}

TEST_F(Startup, SettingsSwitches)
{
    struct Case {
        int code;
        const char* contents;   // nullptr: the row is deleted
        std::function<void()> check;
    };
    const Case cases[] = {
        {1, nullptr, [] { EXPECT_EQ(gScale, Currency(1)); }},
        {1, "0", [] { EXPECT_EQ(gScale, Currency(1)); }},
        {1, "1.2", [] { EXPECT_EQ(gScale, Currency::fromRaw(12000)); }},
        {1, " ", [] { EXPECT_EQ(gScale, Currency(1)); }},
        {1, "abc", [] { EXPECT_EQ(gScale, Currency(1)); }},
        {1, "-1", [] { EXPECT_EQ(gScale, Currency(1)); }},
        {1, "50", [] { EXPECT_EQ(gScale, Currency(2)); }},
        {2, "1", [] { EXPECT_TRUE(gPreviewMode); }},
        {2, "0", [] { EXPECT_FALSE(gPreviewMode); }},
        {2, "yes", [] { EXPECT_FALSE(gPreviewMode); }},
        {2, nullptr, [] { EXPECT_FALSE(gPreviewMode); }},
        {301, "2", [] { EXPECT_EQ(gSlipPrnSel, 2); }},
        {301, " ", [] { EXPECT_EQ(gSlipPrnSel, 0); }},
        {301, "abc", [] { EXPECT_EQ(gSlipPrnSel, 0); }},
        {301, "99999", [] { EXPECT_EQ(gSlipPrnSel, 32767); }},
        {302, "3", [] { EXPECT_EQ(gSeikyuPrnSel, 3); }},
        {302, "x", [] { EXPECT_EQ(gSeikyuPrnSel, 0); }},
        {823, "Taiwan", [] { EXPECT_TRUE(gTaiwanMode); }},
        {823, "taiwan", [] { EXPECT_FALSE(gTaiwanMode); }},
        {184, "Qeb", [] { EXPECT_TRUE(gQebMode); }},
        {184, "QEB", [] { EXPECT_FALSE(gQebMode); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + ": " + (c.contents ? c.contents : "(none)"));
        useFolder();
        master(QStringLiteral("DELETE FROM zSysFunc WHERE Code = ?"), {Value(c.code)});
        if (c.contents)
            master(QStringLiteral("INSERT INTO zSysFunc (Code, contents) VALUES (?, ?)"),
                   {Value(c.code), Value(QString::fromUtf8(c.contents))});
        ASSERT_NO_THROW(start());
        c.check();
    }
}

TEST_F(Startup, EmptySettingsTableGivesAnEmptyMenu)
{
    master(QStringLiteral("DELETE FROM zSysFunc"));
    main_menu* m = start();
    EXPECT_EQ(gScale, Currency(1));   // left at 0, made 1 by the scaling
    EXPECT_EQ(gPassword, QString());
    for (int i = 0; i < 13; ++i)
        EXPECT_FALSE(m->RightBtn(i)->isVisible()) << i;
    ASSERT_TRUE(guitest::showAndActivate(m));
    dialogs.clear();
    for (int k : {ui::key::Down, ui::key::Up, ui::key::Enter, ui::key::Left, ui::key::Down, ui::key::Right,
                  ui::key::Up, ui::key::Enter})
        guitest::sendKey(k, 0, m);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(m->model().curLeft(), 1);
    EXPECT_EQ(m->model().curRight(), 0);
}

// --- damaged files ----------------------------------------------------------------------

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Zeroes a page of a file nobody has open, as dd would; returns the damaged file's bytes.
QByteArray zeroPage(const QString& file, qint64 page, int from = 0)
{
    int pageSize = 0;
    {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
        pageSize = db.scalar("PRAGMA page_size").toInt();
        db.close();
    }
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek((page - 1) * pageSize + from);
    f.write(QByteArray(pageSize - from, '\0'));
    f.close();
    return contents(file);
}

// The first page of a table: the file still opens, its first read fails. Emptied instead (a
// write that never reached the disk), the table reads as empty and only its indexes still know
// its rows: the start-up's first write of a row they list collides with no row.
QByteArray damageRootPage(const QString& file, const QString& name, bool emptied = false)
{
    qint64 root = 0;
    int pageSize = 0;
    {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
        root = db.scalar("SELECT rootpage FROM sqlite_master WHERE name = ?", {name}).toLong();
        pageSize = db.scalar("PRAGMA page_size").toInt();
        db.close();
    }
    EXPECT_GT(root, 1) << name.toStdString();
    if (!emptied)
        return zeroPage(file, root);
    QByteArray leaf(pageSize, '\0');
    leaf[0] = char(13);
    leaf[5] = char((pageSize >> 8) & 0xff);
    leaf[6] = char(pageSize & 0xff);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek((root - 1) * pageSize);
    f.write(leaf);
    f.close();
    return contents(file);
}

TEST_F(Startup, DamagedPageOfAStartupTableIsRepairedAndTheStartGoesOn)
{
    struct Case {
        const char* name;   // the table whose first page is zeroed
        bool slipFile;
        bool emptied;       // the page left an empty leaf instead
        const char* lost;   // what the repair tells of the table it could not read whole: its
                            // index counts the rows lost where it has one, else the one page lost
                            // bounds them (a 4 KiB leaf holds at most 4088 / (5 + columns) rows:
                            // 90 of the company's 40 columns, 584 of the settings' 2); then the
                            // settings the program put back in place of lost ones
        std::function<void(main_menu*)> check;
    };
    const Case cases[] = {
        {"Com", false, false, "Com：最大90件",
         [](main_menu* m) {
             EXPECT_EQ(m->Title->caption(), QStringLiteral(" 業務メニュー"));
             EXPECT_EQ(gNendo, 2024);
         }},
        {"zSysFunc", false, false,
         "zSysFunc：最大584件\rメニューが読み取れなかったため、初期状態のメニューに戻しました。"
         "\rオプション（画面スケール、印刷の設定）が読み取れなかったため、初期値に戻しました。"
         "\rパスワードが読み取れなかったため、パスワードは設定されていません。",
         [](main_menu* m) {
             // The program's own rows for a fresh file: every entry of the menu, no password.
             for (const auto& e : DataFolder::menuEntries())
                 EXPECT_TRUE(m->ExistMenu(e.caption)) << e.caption.toStdString();
             EXPECT_TRUE(m->RightBtn(0)->isVisible());
             EXPECT_EQ(gPassword, QString());
             EXPECT_EQ(gScale, Currency(1));
         }},
        {"UserOP", false, false, "UserOP：4件",
         [](main_menu*) {
             // Its switch rows were lost: made again as on a first run.
             EXPECT_EQ(gZeiChangeDate, QDate(1997, 3, 31));
             EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT count(*) FROM UserOP")).toLong(), 2);
         }},
        {"UserOP", false, true, "UserOP：4件",
         [](main_menu*) {
             EXPECT_EQ(gZeiChangeDate, QDate(1997, 3, 31));
             EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT count(*) FROM UserOP")).toLong(), 2);
         }},
        {"Eig", true, false, "Eig：1件", [](main_menu*) { EXPECT_EQ(gEigCode, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.emptied ? " emptied" : " zeroed"));
        useFolder();
        const QString file = c.slipFile ? folder->slipPath() : folder->masterPath();
        const QByteArray damaged = damageRootPage(file, QString::fromUtf8(c.name), c.emptied);
        dialogs.clear();
        main_menu* m = nullptr;
        ASSERT_NO_THROW(m = start());
        EXPECT_FALSE(program::isEnding());
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->isVisible());
        EXPECT_EQ(dialogs.count(Kind::Request), 1);   // the password is asked once
        EXPECT_EQ(dialogs.count(Kind::SystemMessage), 0);
        // Repaired once, the damaged file kept beside it as it was.
        EXPECT_EQ(contents(file + ".damaged"), damaged);
        EXPECT_FALSE(QFileInfo::exists(file + ".damaged2"));
        EXPECT_TRUE(dao::integrityCheck(file).isEmpty());
        EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("データベース ") + file
                                                + QStringLiteral(" を修復しましたが、読み取れなかったデータがあります。\r")
                                                + QString::fromUtf8(c.lost) + QStringLiteral("\r元のファイルは ")
                                                + file + QStringLiteral(".damaged に残しています。")});
        c.check(m);
    }
}

// The main file filled as an office fills it, then damaged as a disk or an interrupted copy
// most often damages it: the start reaches the menu with every entry and the company's name,
// the password asked as before, whatever the damage cost.
TEST_F(Startup, AMainFileWithALikelyDamageStartsToAWorkingMenu)
{
    fillAsAnOffice(folder->masterPath(), folder->slipPath());
    master(QStringLiteral("UPDATE zSysFunc SET contents = ? WHERE Code = 123"), {Value(Password::makeDigest(QStringLiteral("himitsu")))});
    const QByteArray sound = contents(folder->masterPath());
    const DamageTarget target = targetOf(folder->masterPath(), QStringLiteral("Hin"));
    for (const LikelyDamage& d : likelyDamages()) {
        SCOPED_TRACE(d.name);
        useFolder();
        QByteArray bytes = sound;
        std::set<quint32> hit;
        d.apply(bytes, target, hit);
        ASSERT_FALSE(HasFatalFailure());
        {
            QFile f(folder->masterPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        dialogs.clear();
        main_menu* m = nullptr;
        // Where the repair could not read the settings back (their table and one of its shape lost
        // with the schema's entries that told them apart), the program's own rows hold no password:
        // the person is told so, and enters none.
        bool passwordLost = false;
        dialogs.onCall = [&](const FakeDialogs::Call& c) {
            if (c.kind == Kind::Alert && c.text.contains(QStringLiteral("パスワードは設定されていません")))
                passwordLost = true;
            if (c.kind == Kind::Request)
                dialogs.answerRequest(passwordLost ? QString() : QStringLiteral("himitsu"));
        };
        ASSERT_NO_THROW(m = ui::FormRegistry::load<main_menu>());
        dialogs.onCall = nullptr;
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(program::isEnding());
        EXPECT_TRUE(m->isVisible());
        EXPECT_EQ(dialogs.count(Kind::SystemMessage), 0);
        EXPECT_EQ(dialogs.count(Kind::Request), 1);
        EXPECT_EQ(m->Title->caption(), QStringLiteral("株式会社サンプル商事 業務メニュー"));
        EXPECT_TRUE(m->RightBtn(0)->isVisible());
        for (const auto& e : DataFolder::menuEntries())
            EXPECT_TRUE(m->ExistMenu(e.caption)) << e.caption.toStdString();
    }
}

TEST_F(Startup, DamagedFileTheRepairCannotReadEndsWithTheMessageAndStaysAsItWas)
{
    struct Case {
        const char* what;
        bool slipFile;
        std::function<QByteArray(TempWorkFolder&)> damage;   // returns the damaged bytes
        QString message;   // what the message ends with
    };
    const Case cases[] = {
        {"main file, not a database", false,
         [](TempWorkFolder& f) {
             QFile file(f.masterPath());
             EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(3000, '\x5a'));
             file.close();
             return contents(f.masterPath());
         },
         QStringLiteral(" を修復できませんでした。ファイルは元のまま残っています。\r2024/MASTER.MDB が壊れています。")},
        {"a start-up table, the repair cannot write its new file", false,
         [](TempWorkFolder& f) {
             const QByteArray bytes = damageRootPage(f.masterPath(), QStringLiteral("Com"));
             QDir().mkpath(f.masterPath() + ".repairing");
             return bytes;
         },
         QStringLiteral("\r2024/MASTER.MDB が壊れています。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFolder();
        const QString file = c.slipFile ? folder->slipPath() : folder->masterPath();
        const QByteArray damaged = c.damage(*folder);
        const QStringList before = QDir(folder->filePath("2024")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        dialogs.clear();
        EXPECT_THROW(start(), ProgramEnded);
        ASSERT_EQ(dialogs.count(Kind::SystemMessage), 1);
        const QString text = dialogs.texts(Kind::SystemMessage).first();
        EXPECT_TRUE(text.startsWith(QStringLiteral("エラー番号 "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.message)) << text.toStdString();
        EXPECT_EQ(contents(file), damaged);
        EXPECT_EQ(QDir(folder->filePath("2024")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<main_menu*>(w) && w->isVisible());
    }
}

std::string allRows(const QString& file);

// The file's own schema damaged or gone: the repair works from the program's schema, and the
// start goes on with every row of the leaves the damage spared.
TEST_F(Startup, DamagedSchemaIsRepairedFromTheProgramsOwnAndTheStartGoesOn)
{
    struct Case {
        const char* what;
        bool slipFile;
        std::function<void(const QString&)> damage;
        bool everyRow;   // the damage took no leaf of a table
    };
    const Case cases[] = {
        {"two bytes of Eig's CREATE text", true,
         [](const QString& file) {
             QByteArray bytes = contents(file);
             const int at = bytes.indexOf("CREATE TABLE Eig (");
             ASSERT_GT(at, 0);
             bytes[at + 17] = char(bytes[at + 17] ^ 0x21);
             bytes[at + 20] = char(bytes[at + 20] ^ 0x40);
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(bytes);
         },
         true},
        {"main file's schema page zeroed", false, [](const QString& file) { zeroPage(file, 1, 100); }, false},
        {"slip file's schema page zeroed", true, [](const QString& file) { zeroPage(file, 1, 100); }, false},
        {"main file cut inside a page halfway", false,
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(f.size() / 2 + 1000));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFolder();
        const QString file = c.slipFile ? folder->slipPath() : folder->masterPath();
        {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file);
            dao::Transaction t(db);
            for (int i = 1; i <= 1500; ++i)
                db.execute(c.slipFile ? "INSERT INTO Dud (EigCode, Dno, Eda, HinNamae) VALUES (1, ?, 1, ?)"
                                      : "INSERT INTO Tor (Code, Namae) VALUES (?, ?)",
                           {i, QString(100, QChar(u'あ' + i % 40))});
            t.commit();
            db.close();
        }
        const std::string before = allRows(file);
        // The rows on the leaves within the first half of the file: the cut spares those.
        std::vector<qint64> spared;
        if (!c.slipFile) {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
            const qint64 half = (QFileInfo(file).size() / 2) / db.scalar("PRAGMA page_size").toLong();
            for (dao::Recordset rs = db.openRecordset("SELECT Code FROM Tor ORDER BY Code"); !rs.eof(); rs.moveNext())
                spared.push_back(rs.field(0).toLong());
            std::vector<qint64> onLeaves;
            for (dao::Recordset rs = db.openRecordset(
                     "SELECT pageno, ncell FROM dbstat WHERE name = 'Tor' AND pagetype = 'leaf' ORDER BY path");
                 !rs.eof(); rs.moveNext())
                onLeaves.push_back(rs.field(0).toLong() <= half ? rs.field(1).toLong() : -rs.field(1).toLong());
            // Tor's keys are its codes in order: the leaves hold them in runs.
            std::vector<qint64> kept;
            size_t next = 0;
            for (const qint64 n : onLeaves) {
                for (qint64 i = 0; i < std::abs(n) && next < spared.size(); ++i, ++next)
                    if (n > 0)
                        kept.push_back(spared[next]);
            }
            spared = kept;
            db.close();
        }
        c.damage(file);
        ASSERT_NO_FATAL_FAILURE(startToTheMenu());
        ASSERT_EQ(dialogs.alerts().size(), 1);
        EXPECT_TRUE(dialogs.alerts().first().contains(QStringLiteral(" を修復しました"))) << dialogs.alerts().first().toStdString();
        EXPECT_TRUE(dao::integrityCheck(file).isEmpty());
        if (c.everyRow) {
            EXPECT_EQ(allRows(file), before);
        } else if (!c.slipFile) {
            std::set<qint64> now;
            for (dao::Recordset rs = dbAccess::gDB.openRecordset("SELECT Code FROM Tor"); !rs.eof(); rs.moveNext())
                now.insert(rs.field(0).toLong());
            if (QByteArray(c.what).contains("cut")) {
                ASSERT_GT(spared.size(), 100u);
                for (const qint64 code : spared)
                    EXPECT_TRUE(now.count(code)) << code;
            }
        }
    }
}

// Every row of every table of the file, table by table.
std::string allRows(const QString& file)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
    std::string out;
    for (dao::Recordset rs = db.openRecordset(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name");
         !rs.eof(); rs.moveNext()) {
        const QString table = rs.field(0).toText();
        out += table.toStdString() + ":\n" + tableRows(db, QStringLiteral("SELECT * FROM %1").arg(table)) + "\n";
    }
    db.close();
    return out;
}

// Sets the header's page count (see withPageCount); returns the file's bytes.
QByteArray setPageCount(const QString& file, quint32 pages, bool trusted)
{
    const QByteArray bytes = withPageCount(contents(file), pages, trusted);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return bytes;
}

TEST_F(Startup, HeaderPageCountThatDiffersFromTheFileIsRepairedWithEveryRowAndTheRepairTold)
{
    struct Case {
        const char* what;
        bool slipFile;
        int pagesMore;   // the count set: the file's pages plus this; 10 when 0
        bool trusted;
    };
    const Case cases[] = {
        {"main file, 10", false, 0, true},          {"slip file, 10", true, 0, true},
        {"main file, one fewer", false, -1, true},  {"slip file, one fewer", true, -1, true},
        {"main file, more", false, 5, true},        {"slip file, more", true, 5, true},
        {"main file, not trusted", false, 0, false}, {"slip file, not trusted", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFolder();
        const QString file = c.slipFile ? folder->slipPath() : folder->masterPath();
        int pageSize = 0;
        {
            // Rows enough for some hundred pages, the table's last leaf the file's last page.
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file);
            dao::Transaction t(db);
            for (int i = 1; i <= 1500; ++i)
                db.execute(c.slipFile ? "INSERT INTO Dud (EigCode, Dno, Eda, HinNamae) VALUES (1, ?, 1, ?)"
                                      : "INSERT INTO Tor (Code, Namae) VALUES (?, ?)",
                           {i, QString(100, QChar(u'あ' + i % 40))});
            t.commit();
            pageSize = db.scalar("PRAGMA page_size").toInt();
            db.close();
        }
        const std::string rows = allRows(file);
        const qint64 pages = QFileInfo(file).size() / pageSize;
        ASSERT_GT(pages, 50);
        const QByteArray damaged = setPageCount(file, c.pagesMore == 0 ? 10 : quint32(pages + c.pagesMore), c.trusted);
        ASSERT_NO_FATAL_FAILURE(startToTheMenu());
        EXPECT_EQ(allRows(file), rows);
        if (!c.trusted) {
            // The engine reads such a file whole: nothing to repair.
            EXPECT_TRUE(dialogs.alerts().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(file + ".damaged"));
            continue;
        }
        EXPECT_EQ(contents(file + ".damaged"), damaged);
        EXPECT_TRUE(dao::integrityCheck(file).isEmpty());
        EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("データベース ") + file
                                                + QStringLiteral(" を修復しました。読み取れなかったデータはありません。\r元のファイルは ")
                                                + file + QStringLiteral(".damaged に残しています。")});
    }
}

// The file made again in that text encoding and page layout by the program's own schema, with
// every row it held (under the same keys), as another program writing that layout would.
void remakeInLayout(const QString& file, const QString& schemaSql, const char* encoding, int pageSize, int reserved)
{
    const QString made = file + QStringLiteral(".made");
    QFile::remove(made);
    sqlite3* to = nullptr;
    sqlite3* from = nullptr;
    ASSERT_EQ(sqlite3_open(made.toUtf8().constData(), &to), SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto run = [&](const QString& sql) {
        ASSERT_EQ(sqlite3_exec(to, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(to);
    };
    run(QStringLiteral("PRAGMA encoding = '%1'; PRAGMA page_size = %2").arg(encoding).arg(pageSize));
    if (reserved) {
        ASSERT_EQ(sqlite3_file_control(to, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved), SQLITE_OK);
    }
    run(QStringLiteral("BEGIN"));
    run(schemaSql);
    sqlite3_stmt* names = nullptr;
    sqlite3_prepare_v2(from, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'", -1, &names, nullptr);
    while (sqlite3_step(names) == SQLITE_ROW) {
        const QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(from, QStringLiteral("SELECT rowid, * FROM %1").arg(table).toUtf8().constData(), -1, &read, nullptr);
        const int n = sqlite3_column_count(read);
        QStringList columns{QStringLiteral("rowid")}, marks{QStringLiteral("?")};
        for (int i = 1; i < n; ++i) {
            columns << QString::fromUtf8(sqlite3_column_name(read, i));
            marks << QStringLiteral("?");
        }
        sqlite3_stmt* write = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(to, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(','), marks.join(',')).toUtf8().constData(),
                                     -1, &write, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(to);
        while (sqlite3_step(read) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i)
                sqlite3_bind_value(write, i + 1, sqlite3_column_value(read, i));
            EXPECT_EQ(sqlite3_step(write), SQLITE_DONE) << sqlite3_errmsg(to);
            sqlite3_reset(write);
        }
        sqlite3_finalize(write);
        sqlite3_finalize(read);
    }
    sqlite3_finalize(names);
    run(QStringLiteral("COMMIT"));
    sqlite3_close(from);
    sqlite3_close(to);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(made, file));
}

// The header's text encoding as the engine reads it (1 UTF-8, 2 UTF-16le, 3 UTF-16be).
quint32 headerEncodingOf(const QString& file)
{
    const QByteArray h = contents(file).left(100);
    return h.size() == 100 ? quint32(quint8(h[56]) << 24 | quint8(h[57]) << 16 | quint8(h[58]) << 8 | quint8(h[59])) : 0;
}

// Both year files in UTF-16 (each byte order, with and without reserved bytes), their headers
// damaged: the mark zeroed, the text encoding, reserved-byte or page-size fields changed, or page 1
// zeroed, in one file or both. The start repairs them and reaches the menu, with every row where
// page 1 is whole; both files keep the encoding they had, so each attaches to the other, and the
// next start reaches the menu too.
TEST_F(Startup, DamagedHeadersOfUtf16FilesAreRepairedAndEveryStartReachesTheMenu)
{
    struct Layout {
        const char* encoding;
        quint32 code;
        int pageSize;
        int reserved;
    };
    const Layout layouts[] = {{"UTF-16le", 2, 1024, 0}, {"UTF-16be", 3, 512, 8}};
    // The file repaired with every row, or with rows lost with the page that held them.
    enum Outcome { Repaired, RowsMayBeLost };
    struct Damage {
        const char* what;
        std::function<void(QByteArray&, const Layout&)> apply;
        std::vector<int> files;   // 1 the main file, 2 the slip file, 3 both
        Outcome outcome = Repaired;
    };
    auto put32 = [](QByteArray& h, int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = char(v >> (24 - 8 * i));
    };
    const Damage damages[] = {
        {"mark zeroed", [](QByteArray& h, const Layout&) { h.replace(0, 16, QByteArray(16, '\0')); }, {1, 2, 3}},
        {"mark zeroed, encoding UTF-8",
         [&](QByteArray& h, const Layout&) {
             h.replace(0, 16, QByteArray(16, '\0'));
             put32(h, 56, 1);
         },
         {2, 3}},
        {"mark zeroed, the other byte order",
         [&](QByteArray& h, const Layout& l) {
             h.replace(0, 16, QByteArray(16, '\0'));
             put32(h, 56, 5 - l.code);
         },
         {1, 3}},
        {"mark zeroed, reserved bytes and page size changed",
         [](QByteArray& h, const Layout& l) {
             h.replace(0, 16, QByteArray(16, '\0'));
             h[20] = char(l.reserved + 4);
             h[16] = char(quint8(h[16]) ^ 0x0c);
         },
         {3}},
        {"encoding UTF-8", [&](QByteArray& h, const Layout&) { put32(h, 56, 1); }, {2, 3}},
        {"the other byte order", [&](QByteArray& h, const Layout& l) { put32(h, 56, 5 - l.code); }, {1, 3}},
        {"reserved bytes", [](QByteArray& h, const Layout& l) { h[20] = char(l.reserved + 12); }, {1}},
        {"page size", [](QByteArray& h, const Layout&) { h[16] = char(quint8(h[16]) ^ 0x06); }, {2}},
        {"page 1 zeroed", [](QByteArray& h, const Layout& l) { h.replace(0, l.pageSize, QByteArray(l.pageSize, '\0')); },
         {2, 3}, RowsMayBeLost},
    };
    for (const Layout& l : layouts) {
        // The two files in that layout, made once; each case starts from a fresh folder holding them.
        useFolder();
        master(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                              "INSERT INTO Tor (Code, Namae) SELECT i, printf('取引先%d%.*c', i, i % 40, 'x') FROM n"));
        slip(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                            "INSERT INTO Dud (EigCode, Dno, Eda, HinNamae) SELECT 1, i, 1, printf('品名%d%.*c', i, i % 40, 'y') FROM n"));
        ASSERT_NO_FATAL_FAILURE(remakeInLayout(folder->masterPath(), schema::masterSql(), l.encoding, l.pageSize, l.reserved));
        ASSERT_NO_FATAL_FAILURE(remakeInLayout(folder->slipPath(), schema::slipSql(), l.encoding, l.pageSize, l.reserved));
        const QByteArray sound[] = {contents(folder->masterPath()), contents(folder->slipPath())};
        const std::string rows[] = {allRows(folder->masterPath()), allRows(folder->slipPath())};
        for (const Damage& d : damages)
            for (const int which : d.files) {
                SCOPED_TRACE(std::string(l.encoding) + " " + std::to_string(l.pageSize) + "+" + std::to_string(l.reserved)
                             + ", " + d.what + ", " + (which == 1 ? "main file" : which == 2 ? "slip file" : "both"));
                useFolder();
                const QString files[] = {folder->masterPath(), folder->slipPath()};
                for (int f = 0; f < 2; ++f) {
                    QByteArray bytes = sound[f];
                    if (which & (1 << f))
                        d.apply(bytes, l);
                    QFile out(files[f]);
                    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    out.write(bytes);
                }
                ASSERT_NO_FATAL_FAILURE(startToTheMenu());
                for (int f = 0; f < 2; ++f)
                    EXPECT_EQ(QFileInfo::exists(files[f] + ".damaged"), bool(which & (1 << f))) << f;
                EXPECT_EQ(dialogs.alerts().size(), which == 3 ? 2 : 1) << dialogs.alerts().join('\n').toStdString();
                for (const QString& a : dialogs.alerts())
                    EXPECT_TRUE(a.contains(QStringLiteral(" を修復しました")) && (d.outcome == RowsMayBeLost || a.contains(QStringLiteral("読み取れなかったデータはありません。"))))
                        << a.toStdString();
                for (int f = 0; f < 2; ++f) {
                    EXPECT_EQ(headerEncodingOf(files[f]), l.code) << f;
                    if (d.outcome != RowsMayBeLost) {
                        EXPECT_EQ(allRows(files[f]), rows[f]) << f;
                    }
                }
                // The next start finds both files sound and attached to each other.
                ui::FormRegistry::clear();
                dbAccess::CloseAll();
                ASSERT_NO_FATAL_FAILURE(startToTheMenu());
                EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join('\n').toStdString();
                if (d.outcome != RowsMayBeLost) {
                    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT count(*) FROM Dud")).toLong(), 300);
                    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT count(*) FROM Tor")).toLong(), 300);
                }
            }
    }
}

TEST_F(Startup, FileAnotherProgramHoldsInWalModeIsReadThroughItsWalUntouched)
{
    for (const bool slipFile : {false, true}) {
        SCOPED_TRACE(slipFile ? "slip file" : "main file");
        useFolder();
        const QString file = slipFile ? folder->slipPath() : folder->masterPath();
        const char* table = slipFile ? "Dud" : "Tor";
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const QByteArray insert =
            slipFile ? "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800) "
                       "INSERT INTO Dud (EigCode, Dno, Eda, HinNamae) SELECT 1, i, 1, printf('%.100c', 'x') FROM n"
                     : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800) "
                       "INSERT INTO Tor (Code, Namae) SELECT i, printf('%.100c', 'x') FROM n";
        ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, insert.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_GT(QFileInfo(file + "-wal").size(), 0);

        ASSERT_NO_FATAL_FAILURE(startToTheMenu());
        EXPECT_TRUE(dialogs.alerts().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file + ".damaged"));
        EXPECT_GE(dbAccess::gDB.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLong(), 800);
        ui::FormRegistry::clear();
        dbAccess::CloseAll();
        sqlite3_close_v2(other);
        EXPECT_TRUE(dao::integrityCheck(file).isEmpty());
    }
}

TEST_F(Startup, DamagedFileAnotherProgramHoldsInWalModeIsNotRepairedAndTheHolderTold)
{
    damageRootPage(folder->masterPath(), QStringLiteral("Com"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(folder->masterPath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA journal_mode=WAL; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 800) INSERT INTO Tor (Code, Namae) SELECT i, printf('%.100c', 'x') FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QByteArray held = contents(folder->masterPath());
    EXPECT_THROW(start(), ProgramEnded);
    ASSERT_EQ(dialogs.count(Kind::SystemMessage), 1);
    const QString text = dialogs.texts(Kind::SystemMessage).first();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r2024/MASTER.MDB は他で使用中です。"))) << text.toStdString();
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_EQ(contents(folder->masterPath()), held);
    EXPECT_FALSE(QFileInfo::exists(folder->masterPath() + ".damaged"));
    sqlite3_close_v2(other);
}

TEST_F(Startup, StartWhileAnotherWorkstationCompactsTheSlipFileOpensTheCompactedOne)
{
    // Room to win: the compacted file is smaller than the one it replaces.
    slip(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                        "INSERT INTO Dud (EigCode, Dno, Eda, HinNamae) SELECT 1, i, 1, printf('%.100c', 'x') FROM n"));
    slip(QStringLiteral("DELETE FROM Dud WHERE Dno > 100"));
    const QString file = folder->slipPath();
    const QString previous = dbAccess::previousVersionPath(file);
    const QString compacted = dbAccess::compactedCopyPath(file);

    // The other workstation's データ最適化: held, compacted, renamed away, replaced, let go.
    std::atomic<bool> held{false};
    std::thread other([&] {
        dao::ExclusiveHold hold(file);
        held = true;
        QThread::msleep(300);
        hold.compactInto(compacted);
        QFile::rename(file, previous);
        QFile::rename(compacted, file);
        QThread::msleep(100);
        hold.release();
    });
    while (!held)
        QThread::msleep(5);
    main_menu* m = nullptr;
    EXPECT_NO_THROW(m = start());
    other.join();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(dialogs.count(Kind::SystemMessage), 0);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file + ".damaged"));
    EXPECT_TRUE(dao::integrityCheck(file).isEmpty());
    // The program works on the compacted file, never on the one renamed away.
    EXPECT_TRUE(dao::localOpeners(file).contains(qint64(::getpid())));
    EXPECT_FALSE(dao::localOpeners(previous).contains(qint64(::getpid())));
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT count(*) FROM Dud")).toLong(), 100);
}


TEST_F(Startup, StartBetweenTheCompactionsTwoRenamesWaitsForTheCompactedFile)
{
    const QString file = folder->slipPath();
    const QString previous = dbAccess::previousVersionPath(file);
    const QString compacted = dbAccess::compactedCopyPath(file);
    // The other workstation has renamed the file away and is about to put its copy in place.
    auto hold = std::make_unique<dao::ExclusiveHold>(file);
    hold->compactInto(compacted);
    ASSERT_TRUE(QFile::rename(file, previous));
    bool putInPlace = false;
    std::thread other([&] {
        QThread::msleep(300);
        putInPlace = QFile::rename(compacted, file);
        hold->release();
    });
    main_menu* m = nullptr;
    EXPECT_NO_THROW(m = start());
    other.join();
    EXPECT_TRUE(putInPlace);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dialogs.count(Kind::SystemMessage), 0);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_TRUE(dao::localOpeners(file).contains(qint64(::getpid())));
    EXPECT_FALSE(dao::localOpeners(previous).contains(qint64(::getpid())));
}

TEST_F(Startup, AnErrorThatEscapesTheStartUpIsShownAndEndsTheProgram)
{
    master(QStringLiteral("DROP TABLE Com"));
    dialogs.answerRequest(QString());
    EXPECT_THROW(main_menu::startProgram(), ProgramEnded);
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts()[0].startsWith(QStringLiteral("エラー："))) << dialogs.alerts()[0].toStdString();
    EXPECT_TRUE(dialogs.alerts()[0].contains(QStringLiteral("Com"))) << dialogs.alerts()[0].toStdString();
    EXPECT_FALSE(ui::FormRegistry::isLoaded<main_menu>());
}

// --- password ---------------------------------------------------------------------------

class StartupPassword : public MenuFixture {
protected:
    void storePassword(const Value& stored)
    {
        master(QStringLiteral("UPDATE zSysFunc SET contents = ? WHERE Code = 123"), {stored});
    }
    void expectRefused(const QString& answer)
    {
        EXPECT_THROW(start(answer), ProgramEnded);
        EXPECT_TRUE(program::isEnding());
        EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("パスワードが異なります。")});
        EXPECT_FALSE(dbAccess::gDB.isOpen());
        EXPECT_FALSE(ui::FormRegistry::isLoaded<main_menu>());
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<main_menu*>(w) && w->isVisible());
    }
};

TEST_F(StartupPassword, DigestAcceptsOnlyItsPassword)
{
    const QString digest = Password::makeDigest(QStringLiteral("営業1"));
    storePassword(Value(digest));
    EXPECT_NO_THROW(start(QStringLiteral("営業1")));
    EXPECT_EQ(gPassword, digest);
    // the stored digest is left as it was
    EXPECT_EQ(masterValue(QStringLiteral("SELECT contents FROM zSysFunc WHERE Code = 123")).toText(), digest);

    useFolder();
    storePassword(Value(digest));
    expectRefused(QStringLiteral("営業2"));
}

TEST_F(StartupPassword, PlainTextOfAnEarlierVersionIsAcceptedAndReplacedByItsDigest)
{
    storePassword(Value(QStringLiteral("Abc")));
    EXPECT_NO_THROW(start(QStringLiteral("Abc")));
    const QString stored = masterValue(QStringLiteral("SELECT contents FROM zSysFunc WHERE Code = 123")).toText();
    EXPECT_TRUE(Password::isDigest(stored)) << stored.toStdString();
    EXPECT_TRUE(Password::verify(stored, QStringLiteral("Abc")));
    EXPECT_LE(stored.toUtf8().size(), 50);

    useFolder();
    storePassword(Value(QStringLiteral("Abc")));
    expectRefused(QStringLiteral("abc"));
    EXPECT_EQ(masterValue(QStringLiteral("SELECT contents FROM zSysFunc WHERE Code = 123")).toText(),
              QStringLiteral("Abc"));
}

TEST_F(StartupPassword, EmptyPasswordIsStillAskedAndTakesOnlyAnEmptyAnswer)
{
    for (const Value& stored : {Value(QString()), Value::null()}) {
        useFolder();
        storePassword(stored);
        EXPECT_NO_THROW(start());
        EXPECT_EQ(dialogs.count(FakeDialogs::Kind::Request), 1);
        dialogs.clear();
    }
    useFolder();
    storePassword(Value(QString()));
    expectRefused(QStringLiteral("x"));
}

// --- second copy -----------------------------------------------------------------------

// Whether a running copy holds the start-up lock file (a lock of its process, as RepairDB looks).
bool copyRunning(const QString& lockPath)
{
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

TEST_F(Startup, SecondCopyEndsBeforeAnythingIsOpened)
{
    QLockFile other(QDir::current().absoluteFilePath(main_menu::instanceLockName()));
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_THROW(start(), ProgramEnded);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_FALSE(dbAccess::gDB.isOpen());
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Opening_frm>());
    other.unlock();
}

TEST_F(Startup, RunningCopyHoldsTheLockUntilItGoes)
{
    start();
    const QString lockPath = QDir::current().absoluteFilePath(main_menu::instanceLockName());
    EXPECT_TRUE(copyRunning(lockPath));
    ui::FormRegistry::clear();
    dbAccess::CloseAll();
    EXPECT_FALSE(copyRunning(lockPath));
}

// A copy ended by a signal leaves its lock file; on another machine, or in a container, the next
// start may have the very process id written in it. Only a running copy keeps a start out.
TEST_F(Startup, ALockFileLeftByACopyThatWasEndedKeepsNobodyOut)
{
    QString why;
    if (!elsewhereAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    // The program as the first process after the container's own (which a signal cannot end):
    // the same process id at each start.
    const auto inContainer = [](const std::function<int()>& program) {
        return startElsewhere([&] {
            const pid_t pid = ::fork();
            if (pid == 0) {
                int rc = 91;
                try {
                    rc = program();
                } catch (...) {
                }
                ::_exit(rc);
            }
            return exitCodeOf(pid);
        });
    };
    // The start-up's first step only: a forked copy of this test must draw no window (the
    // toolkit's threads are not forked with it).
    const pid_t ended = inContainer([&] {
        if (!main_menu::takeInstanceLock())
            return 2;
        ::raise(SIGTERM);
        return 0;
    });
    ASSERT_EQ(exitCodeOf(ended), 128 + SIGTERM);
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(".soranex-elsewhere.lock")));
    const pid_t next = inContainer([&] {
        FakeDialogs& shown = static_cast<FakeDialogs&>(dialogs::service());
        return main_menu::takeInstanceLock() && shown.calls().empty() ? 0 : 2;
    });
    EXPECT_EQ(exitCodeOf(next), 0);
}

// The lock file lies in the shared folder: one planted as a link, or a file of another kind,
// is refused with its name and cause in a window, and nothing it leads to is touched.
TEST_F(Startup, ALockFileThatIsALinkOrNoFileIsRefusedInAWindow)
{
    const QString lockPath = QDir::current().absoluteFilePath(main_menu::instanceLockName());
    const QString target = QDir::current().absoluteFilePath("private");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a folder");
        QFile::remove(lockPath);
        QDir().rmdir(lockPath);
        ASSERT_TRUE(link ? QFile::link(target, lockPath) : QDir().mkdir(lockPath));
        dialogs.clear();
        EXPECT_THROW(start(), ProgramEnded);
        ASSERT_EQ(dialogs.count(Kind::SystemMessage), 1);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("起動確認用のファイル ") + lockPath
                                           + (link ? QStringLiteral(" がシンボリックリンクであるため、使えません。ファイルには手を加えていません。")
                                                   : QStringLiteral(" は通常のファイルではありません。")));
        EXPECT_FALSE(dbAccess::gDB.isOpen());
    }
    QFile::remove(lockPath);
    QDir().rmdir(lockPath);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 4);
}

// Two users of one workstation (a shared login host) take turns: the first, whose umask lets
// nobody else open what they make, starts and ends; the next user starts all the same, and so
// does the first again. The start-up lock file and the folder's lock file are made for every user.
TEST_F(Startup, AStartUpLockLeftByOneUserShutsNoOtherUserOut)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(folder->path()).constData(), 0777), 0);   // every user of it may write
    const auto starts = [&](uid_t user) {
        return exitCodeOf(startAsUser(user, user, 077, [&] {
            if (!main_menu::takeInstanceLock())
                return 2;
            dao::FolderLock lock;
            if (lock.lockShared(folder->filePath(".soranex-files.lck"), 0) != dao::FolderLock::Outcome::Taken)
                return 3;
            return static_cast<FakeDialogs&>(dialogs::service()).calls().empty() ? 0 : 4;
        }));
    };
    EXPECT_EQ(starts(kOtherUser - 1), 0);
    EXPECT_EQ(starts(kOtherUser), 0);
    EXPECT_EQ(starts(kOtherUser - 1), 0);
}

// A folder the person may only read, where no lock file has been made yet: the folder's lock
// cannot be had, so nothing opens, and the person is told so once, with the true cause; not
// first that the program starts for reading.
TEST_F(Startup, AFolderThePersonMayOnlyReadWithNoLockFileIsToldOnceWithItsCause)
{
    QString why;
    if (!otherUserAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    const QByteArray here = QFile::encodeName(folder->path());
    ASSERT_EQ(::chmod(here.constData(), 0555), 0);
    const int rc = exitCodeOf(startAsUser(kOtherUser, kOtherGroup, 022, [&] {
        const FakeDialogs& shown = static_cast<FakeDialogs&>(dialogs::service());
        if (!main_menu::takeInstanceLock())
            return 2;
        try {
            dbAccess::OpenDB();
            return 3;
        } catch (const ProgramEnded&) {
        }
        const QString expected = QStringLiteral("作業フォルダーのロックファイル .soranex-files.lck がなく、作業フォルダーに書き込む権限がないため、作れません。"
                                                "\rこのロックなしでは他の端末とデータを共有できないため、開きません。");
        if (shown.calls().size() != 1 || shown.calls().front().kind != Kind::SystemMessage || shown.calls().front().text != expected) {
            for (const auto& c : shown.calls())
                std::fprintf(stderr, "told: %s\n", qPrintable(c.text));
            return 4;
        }
        return dbAccess::gDB.isOpen() ? 5 : 0;
    }));
    ASSERT_EQ(::chmod(here.constData(), 0755), 0);
    EXPECT_EQ(rc, 0);
}

TEST_F(Startup, FolderWhereNoLockFileCanBeMadeIsToldAndTheProgramGoesOn)
{
    main_menu::setInstanceLockFolder(QDir::current().absoluteFilePath("no-such-folder"));
    main_menu* m = nullptr;
    EXPECT_NO_THROW(m = start());
    main_menu::setInstanceLockFolder(QString());
    EXPECT_EQ(dialogs.alerts(), QStringList{main_menu::ReadOnlyFolderMessage});
    // Told before anything else: the password is asked after it.
    EXPECT_EQ(dialogs.calls().front().kind, FakeDialogs::Kind::Alert);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(dbAccess::gDB.isOpen());
}

// A year-end update whose process ended between placing the new year's files and naming the
// new year: the start-up finishes the switch, says so, and opens the new year.
TEST_F(Startup, AYearEndCutOffAtItsSwitchIsFinishedAndTheNewYearOpens)
{
    struct Killed {};
    for (auto layout : {TempWorkFolder::Layout::YearFolder, TempWorkFolder::Layout::Plain}) {
        useFolder(2024, layout);
        folder->open();
        gFirstMonth = 4;
        gLastMonth = 3;
        yearend::Hooks hooks;
        hooks.alert = [](const QString& t) { ADD_FAILURE() << t.toStdString(); };
        hooks.failAt = [](const QString& step) {
            if (step == "switch")
                throw Killed{};
        };
        EXPECT_THROW(yearend::run(hooks), Killed);
        dbAccess::CloseAll();
        Global::resetToStartValues();
        dialogs.clear();

        main_menu* m = start();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(dialogs.alerts(),
                  QStringList{QStringLiteral("中断されていた年次更新（2024年度より 2025年度へ）を完了しました。")});
        EXPECT_EQ(gNendo, 2025);
        EXPECT_EQ(m->nendo->text(), QStringLiteral("2025"));
        EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT SKai FROM Com")).toText(), QStringLiteral("20250401"));
        EXPECT_FALSE(QFileInfo::exists(folder->filePath(QStringLiteral("YEAREND.SWITCH"))));
        ui::FormRegistry::clear();
    }
}

}
