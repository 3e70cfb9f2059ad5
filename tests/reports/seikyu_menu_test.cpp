// The menu opens the invoice screen after the posting question; closing it shows the menu.
#include "reports/Seikyu_frm.h"

#include "support/MenuFixture.h"

namespace {

class InvoiceMenu : public MenuFixture {};

TEST_F(InvoiceMenu, OpensAfterThePostingQuestionAndEscShowsTheMenuAgain)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    dialogs.clear();
    dialogs.answerConfirm(false);   // no posting
    m->SelectMenu(QStringLiteral("請求書 発行"));
    EXPECT_EQ(dialogs.texts(FakeDialogs::Kind::Confirm), QStringList{"台帳処理を実行しますか?"});
    auto* s = ui::FormRegistry::find<Seikyu_frm>();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(guitest::showAndActivate(s));
    m->hide();
    s->ebox(0)->setFocus();
    guitest::flush();
    guitest::sendKey(ui::key::Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Seikyu_frm>());
    EXPECT_TRUE(m->isVisible());
}

}
