// The data-recovery screen from the menu: the posting question first, then the screen, and a
// rebuild of the whole year. With TIPS_SHOT set to a file name the screen is saved there as it
// opens.
#include "posting/TipsMenu_frm.h"

#include "support/MenuFixture.h"
#include "ui/Lintel.h"

#include <QPixmap>

#include <cstdlib>

namespace {

class TipsMenuMenu : public MenuFixture {};

TEST_F(TipsMenuMenu, OpensAfterThePostingQuestionAndRebuildsTheYear)
{
    main_menu* menu = start();
    ASSERT_NE(menu, nullptr);
    dialogs.clear();
    menu->SelectMenu(QStringLiteral("データ復旧"));
    auto* s = ui::FormRegistry::find<TipsMenu_frm>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::Confirm), 1);   // the posting question
    EXPECT_EQ(s->windowTitle().trimmed(), QStringLiteral("データ復旧メニュー"));
    ASSERT_TRUE(guitest::showAndActivate(s));
    if (const char* shot = getenv("TIPS_SHOT")) {
        EXPECT_TRUE(s->grab().save(QString::fromLocal8Bit(shot)));
    }

    dialogs.clear();
    s->Text1->setText(QStringLiteral("4"));
    s->Text2->setText(QStringLiteral("3"));
    s->Command_Click(0);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("終了しました。")});
    EXPECT_EQ(s->Information->caption(), QStringLiteral("終了しました．"));
    s->Command_Click(7);
    EXPECT_EQ(ui::FormRegistry::find<TipsMenu_frm>(), nullptr);
}

}
