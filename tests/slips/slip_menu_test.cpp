// Started from the menu: the two slip items open the slip screen in their kind (the other kind
// closes it and opens it anew), a stored sales slip is recalled with its header, lines and
// totals, and closing brings the menu forward; "伝票番号" opens the running numbers.
#include "slips/SlipDno_frm.h"
#include "slips/Slip_frm.h"

#include "common/Global.h"
#include "support/MenuFixture.h"

#include <QApplication>

namespace {

// Builds on MenuFixture so that both slip kinds and the number form open through the menu, with
// the stored slip seeded by SQL before the menu starts.
class SlipMenu : public MenuFixture {
protected:
    void seed()
    {
        slip(QStringLiteral("UPDATE Eig SET DurNo = 31 WHERE Code = 1"));
        master(QStringLiteral("INSERT INTO Tbn (Code, kana, Namae) VALUES (1, 'ｵ', '卸売')"));
        master(QStringLiteral("INSERT INTO Tan (Code, kana, Namae) VALUES (1, 'ﾔ', '山田')"));
        master(QStringLiteral("INSERT INTO Tor (Code, TbnCode, kana, Namae, Tenmei, HsuType, Hsu, Sime, Zeituuchi, "
                              "TanCode) VALUES (7, 1, 'ｱ', '青葉商店', '本店', 1, 1, 20, 3, 1)"));
        slip(QStringLiteral("INSERT INTO Dur (Dno, Hizuke, TanCode, TbnCode, TorCode, Tekiyo, SNo, Kubun, NouCode, "
                            "EigCode) VALUES (30, '2024-05-07', 1, 1, 7, '五月分', 0, 0, 0, 1)"));
        // One line of each sort the totals must handle: exclusive (flag 1), inclusive (flag 2) and
        // a discount of kind 2 with negative amount and tax. The inclusive line stores its net 953
        // and tax 47 apart, although its price is 1,000.
        const char* lines[] = {
            "(30, 1, 0, '2024-05-07', '0000000000101', 'りんご', 10, 800000, 8000000, 1200000, 12000000, 7, "
            "1200000, 1, 1, 5, -1)",
            "(30, 2, 0, '2024-05-07', '0000000000102', 'みかん', 1, 6000000, 6000000, 10000000, 9530000, 7, 470000, "
            "2, 1, 5, -1)",
            "(30, 3, 2, '2024-05-07', '0000000000900', '値引', 1, 0, 0, -5000000, -5000000, 7, -500000, 1, 1, 5, "
            "-1)",
        };
        for (const char* l : lines)
            slip(QStringLiteral("INSERT INTO Dud (Dno, Eda, Kubun, Hizuke, HinCode, HinNamae, Suu, STanka, sGaku, "
                                "UTanka, UGaku, TorCode, ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag) VALUES ")
                 + QString::fromUtf8(l));
    }
};

TEST_F(SlipMenu, MenuOpensBothKindsAndARecalledSalesSlipShowsItsLinesAndTotals)
{
    seed();
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));

    m->SelectMenu(QStringLiteral("仕入伝票処理"));
    auto* s = ui::FormRegistry::find<Slip_frm>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Title->caption(), QStringLiteral("仕入伝票処理"));

    m->SelectMenu(QStringLiteral("売上伝票処理"));
    guitest::flush();
    // The purchase form was closed when the sales kind opened, so the earlier pointer must not be
    // used again and the form is looked up afresh.
    s = ui::FormRegistry::find<Slip_frm>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Title->caption(), QStringLiteral("売上伝票処理"));
    EXPECT_EQ(Global::gCaller, QStringLiteral("Menu"));
    ASSERT_TRUE(guitest::showAndActivate(s));
    // A new slip offers the office's running number from the seed.
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("31"));

    s->ebox(0)->setFocus();
    guitest::flush();
    s->ebox(0)->setText(QStringLiteral("30"));
    guitest::sendKey(ui::key::Enter);
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(s->cbox(1)->currentText(), QStringLiteral("青葉商店･本店"));
    EXPECT_EQ(s->ebox(5)->text(), QStringLiteral("五月分"));
    EXPECT_EQ(s->fHinNamae(1)->text(), QStringLiteral("みかん"));
    // The box shows the inclusive amount put together again, 953 + 47, not the stored net.
    EXPECT_EQ(s->fGaku(1)->text().trimmed(), QStringLiteral("1,000"));
    EXPECT_EQ(s->fKubun(2)->currentText(), QStringLiteral("値  引"));
    // 1,200 + 953 - 500 net, 120 + 47 - 50 tax.
    EXPECT_EQ(s->Label(30)->text().trimmed(), QStringLiteral("1,653"));
    EXPECT_EQ(s->Label(31)->text().trimmed(), QStringLiteral("117"));
    EXPECT_EQ(s->Label(32)->text().trimmed(), QStringLiteral("1,770"));

    guitest::sendKey(ui::key::Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Slip_frm>());
    EXPECT_TRUE(m->isVisible());

    m->SelectMenu(QStringLiteral("伝票番号"));
    auto* dno = ui::FormRegistry::find<SlipDno_frm>();
    ASSERT_NE(dno, nullptr);
    // Still 31, padded to six places: recalling slip 30 and leaving with Esc used up no number.
    EXPECT_EQ(dno->ebox(1)->text(), QStringLiteral("    31"));
}

}
