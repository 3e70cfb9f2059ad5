// The year-end screen from the menu: its texts, leaving without a change, and a run that ends
// the program so that the next start opens the new year. With NENJI_SHOT set to a file name the
// screen is saved there as it opens.
#include "posting/NenjiKosin_frm.h"

#include "common/Global.h"
#include "common/dbAccess.h"
#include "support/MenuFixture.h"
#include "ui/Lintel.h"

#include <QFileInfo>
#include <QPixmap>

#include <cstdlib>

namespace {

class NenjiKosinMenu : public MenuFixture {
protected:
    NenjiKosin_frm* open(main_menu* menu)
    {
        dialogs.clear();
        menu->SelectMenu(QStringLiteral("年次更新"));
        return ui::FormRegistry::find<NenjiKosin_frm>();
    }
};

TEST_F(NenjiKosinMenu, ShowsTheYearsAndTheCautionAndLeavesWithoutAChange)
{
    main_menu* menu = start();
    ASSERT_NE(menu, nullptr);
    NenjiKosin_frm* s = open(menu);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::Confirm), 0);   // no posting question first
    EXPECT_EQ(s->windowTitle().trimmed(), QStringLiteral("年次更新"));
    EXPECT_EQ(s->Title->caption(), QStringLiteral("2024年度より 2025年度への、年次更新を行います"));
    EXPECT_EQ(s->Caution->caption(),
              QStringLiteral("年次更新での注意！！\n\n会計年度の終了後に\n年次更新が必要です。\n旧年度を確定してから実施してください。\n\n"
                             "実行後は新年度で、実行されます。\n\nLAN上の他のコンピュータの\n作業を中止してください。"));
    EXPECT_EQ(s->Command(0)->text(), QStringLiteral("実行する"));
    EXPECT_EQ(s->Command(1)->text(), QStringLiteral("中止する"));
    if (const char* shot = getenv("NENJI_SHOT")) {
        ASSERT_TRUE(guitest::showAndActivate(s));
        EXPECT_TRUE(s->grab().save(QString::fromLocal8Bit(shot)));
    }
    s->Command_Click(1);
    EXPECT_EQ(ui::FormRegistry::find<NenjiKosin_frm>(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder->filePath("2025")));
}

TEST_F(NenjiKosinMenu, RunEndsTheProgramAndTheNextStartIsInTheNewYear)
{
    main_menu* menu = start();
    ASSERT_NE(menu, nullptr);
    NenjiKosin_frm* s = open(menu);
    ASSERT_NE(s, nullptr);
    EXPECT_THROW(s->Command_Click(0), ProgramEnded);
    EXPECT_EQ(dialogs.alerts(), QStringList{yearend::kDone});
    EXPECT_TRUE(QFileInfo(folder->filePath("2025/SLIP.MDB")).isFile());

    ui::FormRegistry::clear();
    dbAccess::CloseAll();
    Global::resetToStartValues();
    program::setEndHandler([](int code) { throw ProgramEnded(code); });
    menu = start();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Global::gNendo, 2025);
    EXPECT_EQ(menu->nendo->text(), QStringLiteral("2025"));
}

}
