// The menu item 納入先 opens the delivery destination screen; choosing it again brings the
// open screen forward as it was.
#include "entry/Nou_frm.h"

#include "support/MenuFixture.h"

namespace {

class NouMenu : public MenuFixture {};

TEST_F(NouMenu, CaptionOpensTheScreenOnce)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    m->SelectMenu(QStringLiteral("納入先"));
    auto* screen = ui::FormRegistry::find<Nou_frm>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->Title->caption(), QStringLiteral("納入先マスター"));
    screen->ebox(3)->setText(QStringLiteral("入力中"));

    m->SelectMenu(QStringLiteral("納入先"));
    EXPECT_EQ(ui::FormRegistry::find<Nou_frm>(), screen);
    EXPECT_EQ(screen->ebox(3)->text(), QStringLiteral("入力中"));
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

}
