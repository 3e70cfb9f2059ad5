// The menu item opens the monthly record after the posting question.
#include "reports/RepoGeppou_frm.h"

#include "support/MenuFixture.h"

namespace {

// Reaches the monthly record through the main menu by the item's caption: the confirm question is
// answered no, and the form must still be found in the registry and be visible.
class MonthlyRecordMenu : public MenuFixture {};

TEST_F(MonthlyRecordMenu, TheMenuItemOpensTheScreenAfterThePostingQuestion)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    dialogs.answerConfirm(false);
    m->SelectMenu(QStringLiteral("販売商品月次控"));
    EXPECT_EQ(dialogs.texts(FakeDialogs::Kind::Confirm), QStringList{"台帳処理を実行しますか?"});
    auto* screen = ui::FormRegistry::find<RepoGeppou_frm>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
}

}
