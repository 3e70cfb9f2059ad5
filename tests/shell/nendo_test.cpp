// The target-year screen: the year list, the reopen and relink, and the ways out without a
// change.
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"

#include "dao/Database.h"
#include "runtime/Clock.h"
#include "common/Global.h"
#include "shell/Nendo_frm.h"
#include "common/dbAccess.h"
#include "common/slipAtatch.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/ScreenServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

using dbAccess::gDB;

namespace {

// Today is in 2025, so the list may reach 2026.
const QDate kToday(2025, 5, 10);

// Another screen with data open; it may refuse to close.
class OtherScreen : public ui::Form {
public:
    // Off by default, so the screen closes when asked. A test that needs a refusal sets it before
    // applying a year.
    bool refuse = false;

protected:
    void Form_QueryUnload(bool& cancel, UnloadMode) override { cancel = refuse; }
};

class NendoTest : public ::testing::TestWithParam<TempWorkFolder::Layout> {
protected:
    void SetUp() override
    {
        // The static runs the font setup once for the whole test program, not once for each test.
        // The comma expression only supplies a value to initialise it with.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
    }
    void TearDown() override
    {
        // Loaded screens and the hourglass are shared by the whole program, so a test that fails
        // half-way would otherwise hand them on to the next one.
        ui::FormRegistry::clear();
        ui::setHourglass(false);
    }

    // A year folder copied from the folder's own year, its office renamed.
    void addYear(int year, bool withMaster = true)
    {
        const QString dir = folder.filePath(QString::number(year));
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QFile::copy(folder.slipPath(), dir + "/SLIP.MDB"));
        // Only the year-folder layout has a master database for each year. In the plain layout one
        // master in the work folder serves all years, so there is nothing to copy.
        if (withMaster && layout() == TempWorkFolder::Layout::YearFolder) {
            ASSERT_TRUE(QFile::copy(folder.masterPath(), dir + "/MASTER.MDB"));
        }
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(dir + "/SLIP.MDB");
        // The slip databases are otherwise identical copies. The changed name, such as "支店2025",
        // lets a test tell from the data which year's file is attached.
        db.execute("UPDATE Eig SET Namae = ? WHERE Code = 1", {Value(QString("支店%1").arg(year))});
        db.close();
    }
    TempWorkFolder::Layout layout() const { return GetParam(); }

    Nendo_frm* showScreen()
    {
        auto* f = ui::FormRegistry::load<Nendo_frm>();
        EXPECT_TRUE(guitest::showAndActivate(f));
        return f;
    }
    // Gives the list's texts in order, both for comparing the whole list and for finding the index
    // of a year.
    static QStringList entries(const Nendo_frm* f)
    {
        QStringList r;
        for (int i = 0; i < f->cbox->count(); ++i)
            r << f->cbox->itemText(i);
        return r;
    }

    // Members are built in the order they are declared, so the date is already pinned when the
    // work folder is made, and it stays so until the folder is gone.
    Clock::Scoped clock{kToday};
    TempWorkFolder folder{2024, GetParam()};
    FakeDialogs dialogs;
};

TEST_P(NendoTest, ListsTheYearsFrom2000ToNextYearThatHoldASlipDatabase)
{
    // 1999 and 2027 lie just outside the range and 2026 just inside it. 2024 is not added here,
    // since the work folder brings it along.
    for (int year : {1999, 2004, 2005, 2026, 2027})
        addYear(year);
    ASSERT_TRUE(QDir().mkpath(folder.filePath("2006")));   // no slip database
    folder.open();
    auto* f = showScreen();
    EXPECT_EQ(f->caption(), "対象年度");
    EXPECT_EQ(entries(f), (QStringList{"2004", "2005", "2024", "2026"}));
    // The first year in the list is preselected, not the open year 2024.
    EXPECT_EQ(f->cbox->currentIndex(), 0);
    EXPECT_EQ(f->cbox->currentText(), "2004");

    // The arrows move the choice; the focus stays in the list.
    ASSERT_EQ(QApplication::focusWidget(), f->cbox);
    guitest::sendKey(ui::key::Down);
    guitest::sendKey(ui::key::Down);
    EXPECT_EQ(f->cbox->currentText(), "2024");
    guitest::sendKey(ui::key::Up);
    EXPECT_EQ(f->cbox->currentText(), "2005");
    EXPECT_EQ(QApplication::focusWidget(), f->cbox);
}

TEST_P(NendoTest, ApplyingAYearReopensRelinksAndClosesTheOtherScreens)
{
    addYear(2025);
    folder.open();
    // Keeps refuse at false, so this screen gives way when the year is applied.
    auto* other = ui::FormRegistry::load<OtherScreen>();
    other->show();
    auto* f = showScreen();
    f->cbox->setCurrentIndex(int(entries(f).indexOf("2025")));
    // Enter in the list goes to "設定"; Enter there applies.
    guitest::sendKey(ui::key::Enter, 0, f->cbox);
    // The next Enter is sent without a target widget, so it applies the year only if the focus has
    // really reached the button.
    EXPECT_EQ(QApplication::focusWidget(), f->Command(0));
    guitest::sendKey(ui::key::Enter);

    EXPECT_FALSE(ui::FormRegistry::isLoaded<Nendo_frm>());
    EXPECT_FALSE(ui::FormRegistry::isLoaded<OtherScreen>());
    EXPECT_FALSE(ui::hourglassShown());
    EXPECT_EQ(Global::gNendo, 2025);
    // The master moves with the year only in the year-folder layout; in the plain layout the same
    // file is opened again and just the slip database differs.
    const QString master = layout() == TempWorkFolder::Layout::YearFolder ? folder.filePath("2025/MASTER.MDB")
                                                                           : folder.filePath("MASTER.MDB");
    EXPECT_EQ(gDB.path(), master);
    EXPECT_EQ(gDB.attachedPath(slipAtatch::kSlipSchema), folder.filePath("2025/SLIP.MDB"));
    EXPECT_FALSE(dbAccess::gSlipDB.isOpen());
    // Read through the master connection, so the attached tables must really lead to the 2025 slip
    // database and not only report its path.
    EXPECT_EQ(gDB.scalar("SELECT Namae FROM Eig WHERE Code = 1").toText(), "支店2025");
    EXPECT_TRUE(dialogs.calls().empty());

    // Back to the year the program started with: the same files as before.
    f = showScreen();
    f->cbox->setCurrentIndex(int(entries(f).indexOf("2024")));
    f->Command(0)->click();
    EXPECT_EQ(Global::gNendo, 2024);
    EXPECT_EQ(gDB.path(), folder.masterPath());
    // The 2024 slip database was never renamed by addYear(), so it still holds the original office
    // name.
    EXPECT_EQ(gDB.scalar("SELECT Namae FROM Eig WHERE Code = 1").toText(), "本社");
}

TEST_P(NendoTest, EscCancelAndARefusingScreenChangeNothing)
{
    addYear(2025);
    folder.open();
    const dao::Database before = gDB;
    auto* other = ui::FormRegistry::load<OtherScreen>();
    // Stays on for all three cases, but only the last one tries to apply the year and so runs into
    // the refusal.
    other->refuse = true;
    other->show();

    // Each case is one way out of the screen; windowStays tells whether the year screen itself is
    // still loaded afterwards.
    const struct {
        const char* name;
        std::function<void(Nendo_frm*)> act;
        bool windowStays;
    } cases[] = {
        {"Esc in the list", [](Nendo_frm* f) { guitest::sendKey(ui::key::Escape, 0, f->cbox); }, false},
        {"キャンセル", [](Nendo_frm* f) { f->Command(1)->click(); }, false},
        {"a screen that will not close", [](Nendo_frm* f) { f->Command(0)->click(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* f = showScreen();
        // 2025 is chosen before each way out, so an unchanged gNendo shows that the choice was
        // dropped, not that none was made.
        f->cbox->setCurrentIndex(int(entries(f).indexOf("2025")));
        c.act(f);
        EXPECT_EQ(ui::FormRegistry::isLoaded<Nendo_frm>(), c.windowStays);
        EXPECT_EQ(Global::gNendo, 2024);
        EXPECT_TRUE(gDB == before);
        EXPECT_TRUE(gDB.isOpen());
        EXPECT_TRUE(ui::FormRegistry::isLoaded<OtherScreen>());
        // Esc and cancel have already closed the screen by now; after the refusal it is still
        // loaded and has to be removed here.
        ui::FormRegistry::unload<Nendo_frm>();
    }
}

TEST_P(NendoTest, WithoutAnyYearTheListIsEmptyAndSettingOnlyCloses)
{
    folder.open();
    // Done only after the databases are open. It takes away the one slip database in the work
    // folder, so no year qualifies for the list.
    ASSERT_TRUE(QFile::rename(folder.slipPath(), folder.filePath("2024/SLIP.OLD")));
    auto* f = showScreen();
    EXPECT_EQ(f->cbox->count(), 0);
    EXPECT_EQ(f->cbox->currentIndex(), -1);
    const dao::Database before = gDB;
    // With nothing selected, the button that normally applies the year just closes the screen and
    // leaves the open database alone.
    f->Command(0)->click();
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Nendo_frm>());
    EXPECT_EQ(Global::gNendo, 2024);
    EXPECT_TRUE(gDB == before);
}

// Runs every NendoTest once for each layout. The function at the end supplies the name suffix, so
// a failure shows its layout by name and not by number.
INSTANTIATE_TEST_SUITE_P(Layouts, NendoTest,
                         ::testing::Values(TempWorkFolder::Layout::YearFolder, TempWorkFolder::Layout::Plain),
                         [](const auto& info) {
                             return info.param == TempWorkFolder::Layout::YearFolder ? std::string("YearFolder")
                                                                                     : std::string("Plain");
                         });

}
