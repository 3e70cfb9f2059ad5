// The menu opens both list screens after the posting question; the other item of the same
// screen brings the open screen back in its first mode, list and all.
#include "reports/RepoSales_frm.h"
#include "reports/Zandaka_frm.h"

#include "support/MenuFixture.h"

namespace {

// Each pass of the test drives one pair of menu items that share a screen, through the menu and
// the fake dialogs taken from the fixture.
class ListMenu : public MenuFixture {};

TEST_F(ListMenu, TheOtherItemBringsTheScreenBackUnchanged)
{
    // `balance` picks the form class to look up and the expected mode: true means Zandaka_frm in
    // mode Uza, false means RepoSales_frm in mode Kza.
    const struct {
        const char* first;
        const char* other;
        const char* title;
        const char* code;
        bool balance;
    } cases[] = {
        {"売掛残高一覧", "買掛残高一覧", "2024年度売掛残高一覧", "10", true},
        {"仕入一覧表", "売上一覧表", "2024年度仕入一覧表", "20", false},
    };
    // One customer (code 10) and one supplier (code 20), each with a row for month 4, the month
    // typed below. Either list can then be recognised by the single code in its first row.
    slip("INSERT INTO Tto (TorCode, NouCode, EigCode, TorNamae, Sime, SeiFlag) VALUES (10, 0, 1, 'Ａ', 31, 0)");
    slip("INSERT INTO TtoD (TorCode, NouCode, EigCode, Getudo, Zenkaigaku, ZeiGaku, KTotal, NTotal)"
         " VALUES (10, 0, 1, 4, 100000, 0, 0, 0)");
    slip("INSERT INTO Tsi (SirCode, EigCode, SirNamae, Sime) VALUES (20, 1, 'Ｂ', 31)");
    slip("INSERT INTO TsiD (SirCode, EigCode, Getudo, Zenkaigaku, ZeiGaku, KTotal, NTotal)"
         " VALUES (20, 1, 4, 100000, 0, 0, 0)");
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Earlier questions are dropped, because the check below compares the confirm texts with a
        // list of exactly one.
        dialogs.clear();
        dialogs.answerConfirm(false);   // no posting
        m->SelectMenu(QString::fromUtf8(c.first));
        EXPECT_EQ(dialogs.texts(FakeDialogs::Kind::Confirm), QStringList{"台帳処理を実行しますか?"});
        // The two form classes are different pointer types, so one branch is cast to the common
        // base to give the conditional a single type.
        PartnerMonthScreen* screen = c.balance ? static_cast<PartnerMonthScreen*>(ui::FormRegistry::find<Zandaka_frm>())
                                               : ui::FormRegistry::find<RepoSales_frm>();
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(screen->Title->caption(), QString::fromUtf8(c.title));
        screen->ebox(0)->setText("4");
        screen->Command_Click();
        EXPECT_EQ(screen->hCode(0)->text(), QString::fromUtf8(c.code));

        dialogs.answerConfirm(false);
        m->SelectMenu(QString::fromUtf8(c.other));
        // The pointer found before the second selection is used again, so the form has to live on.
        // Title, mode, typed month and rows are still those of the first item.
        EXPECT_EQ(screen->Title->caption(), QString::fromUtf8(c.title));
        EXPECT_EQ(screen->myMode(), QString::fromUtf8(c.balance ? "Uza" : "Kza"));
        EXPECT_EQ(screen->ebox(0)->text(), "4");
        EXPECT_EQ(screen->hCode(0)->text(), QString::fromUtf8(c.code));
    }
}

}
