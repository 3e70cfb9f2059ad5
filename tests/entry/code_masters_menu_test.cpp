// The menu items of the small code masters and the staff screen open them; an open small
// master comes forward still serving the table it was loaded for.
#include "entry/Tan_frm.h"
#include "entry/ms_frm.h"

#include "common/Global.h"
#include "support/MenuFixture.h"

namespace {

class CodeMasterMenu : public MenuFixture {};

TEST_F(CodeMasterMenu, EachCaptionOpensItsScreen)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    const std::pair<const char*, const char*> items[] = {
        {"商品分類", "Hbn"}, {"地区", "Cku"}, {"地位", "Chi"}, {"得意先分類", "Tbn"}, {"仕入先分類", "Sbn"},
    };
    for (const auto& [caption, table] : items) {
        SCOPED_TRACE(caption);
        m->SelectMenu(QString::fromUtf8(caption));
        auto* f = ui::FormRegistry::find<ms_frm>();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->tableCode(), QString::fromUtf8(table));
        ui::FormRegistry::unload<ms_frm>();
    }

    m->SelectMenu(QStringLiteral("得意先分類"));
    auto* open = ui::FormRegistry::find<ms_frm>();
    m->SelectMenu(QStringLiteral("地区"));
    EXPECT_EQ(ui::FormRegistry::find<ms_frm>(), open);
    EXPECT_EQ(open->Title->caption(), QStringLiteral("得意先分類マスター"));
    EXPECT_EQ(open->tableCode(), QStringLiteral("Tbn"));

    m->SelectMenu(QStringLiteral("担当者"));
    auto* staff = ui::FormRegistry::find<Tan_frm>();
    ASSERT_NE(staff, nullptr);
    EXPECT_TRUE(staff->isVisible());
    EXPECT_EQ(staff->Title->caption(), QStringLiteral("担当者"));
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

}
