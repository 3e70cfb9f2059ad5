// The menu opens the ledger range dialog after the posting question; the other ledger's item
// brings the open dialog back in its first mode.
#include "reports/Daichou_frm.h"

#include "support/MenuFixture.h"

namespace {

class LedgerMenu : public MenuFixture {};

TEST_F(LedgerMenu, BothLedgersOpenTheDialogInTheModeItWasFirstLoadedWith)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    dialogs.answerConfirm(false);   // no posting
    m->SelectMenu(QStringLiteral("仕入先元帳"));
    EXPECT_EQ(dialogs.texts(FakeDialogs::Kind::Confirm), QStringList{"台帳処理を実行しますか?"});
    auto* f = ui::FormRegistry::find<Daichou_frm>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->myMode(), "Sdc");
    EXPECT_EQ(f->Label(1)->caption(), "仕入先");

    dialogs.answerConfirm(false);
    m->SelectMenu(QStringLiteral("得意先元帳"));
    EXPECT_EQ(ui::FormRegistry::find<Daichou_frm>(), f);
    EXPECT_EQ(f->myMode(), "Sdc");
}

}
