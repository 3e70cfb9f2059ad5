// The menu item 商品 opens the product screen.
#include "entry/Hin_frm.h"

#include "support/MenuFixture.h"

namespace {

// Starts the main menu, picks the item by its caption and expects the form registry to hold a
// visible, titled Hin_frm, with no alert raised.
class ProductMenu : public MenuFixture {};

TEST_F(ProductMenu, CaptionOpensTheProductScreen)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    m->SelectMenu(QStringLiteral("商品"));
    auto* f = ui::FormRegistry::find<Hin_frm>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->Title->caption(), QStringLiteral("商品マスター"));
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

}
