// Started from the menu: "入金伝票処理" and "支払伝票処理" open the receipt and payment screen in
// their kind, and a two-row receipt is saved and recalled with the panel showing its month
// and the balance. With CASHIER_SHOT set to a file name the recalled screen is saved there.
#include "slips/Cashier_frm.h"

#include "common/Global.h"
#include "common/UtilityNames.h"
#include "support/MenuFixture.h"

#include <QApplication>
#include <QPixmap>

namespace {

using namespace ui::key;

class CashierMenu : public MenuFixture {
protected:
    void seed()
    {
        master(QStringLiteral("INSERT INTO Tbn (Code, kana, Namae) VALUES (1, 'ｵ', '卸売')"));
        master(QStringLiteral("INSERT INTO Tan (Code, kana, Namae) VALUES (1, 'ﾔ', '山田')"));
        master(QStringLiteral("INSERT INTO Tor (Code, TbnCode, kana, Namae, Tenmei, Sime, TanCode, Shicode) "
                              "VALUES (7, 1, 'ｱ', '青葉商店', '本店', 20, 1, 3)"));
        master(QStringLiteral("INSERT INTO Sbn (Code, kana, Namae) VALUES (1, 'ﾄ', '問屋')"));
    }
};

TEST_F(CashierMenu, AReceiptSavedAndRecalledFromTheMenu)
{
    seed();
    main_menu* menu = start();
    ASSERT_NE(menu, nullptr);
    Global::gCashDate = QDateTime(QDate(Global::gNendo, 6, 3), QTime());

    menu->SelectMenu(QStringLiteral("支払伝票処理"));
    auto* s = ui::FormRegistry::find<Cashier_frm>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->loadedMode(), QStringLiteral("Dsh"));
    menu->SelectMenu(QStringLiteral("入金伝票処理"));   // the other kind: closed and opened anew
    s = ui::FormRegistry::find<Cashier_frm>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->loadedMode(), QStringLiteral("Dny"));
    ASSERT_TRUE(guitest::showAndActivate(s));

    auto focusOn = [](QWidget* w) {
        w->setFocus();
        guitest::flush();
    };
    focusOn(s->ebox(0));
    s->ebox(0)->clear();
    guitest::sendKey(Enter);
    const QString no = s->ebox(0)->text().trimmed();
    focusOn(s->cbox(0));
    guitest::sendKey(Enter);   // leaving the category lists the customers
    Utility::selectByItemData(s->cbox(1), Value(7));
    guitest::sendKey(Enter);
    const std::pair<int, const char*> rows[] = {{1, "30000"}, {3, "120000"}};
    for (int r = 0; r < 2; ++r) {
        focusOn(s->dKubun(r));
        Utility::selectByItemData(s->dKubun(r), Value(rows[r].first));
        guitest::sendKey(Enter);
        guitest::typeText(r == 0 ? QStringLiteral("6月分") : QStringLiteral("振込"));
        guitest::sendKey(Enter);
        guitest::typeText(QString::fromUtf8(rows[r].second));
        guitest::sendKey(Enter);
    }
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char('|')).toStdString();

    focusOn(s->ebox(0));
    s->ebox(0)->setText(no);
    guitest::sendKey(Enter);
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(s->dGakukei->text().trimmed(), QStringLiteral("150,000"));
    EXPECT_EQ(s->Results(2)->text().trimmed(), QStringLiteral("150,000"));   // June
    EXPECT_EQ(s->dZandaka->text().trimmed(), QStringLiteral("-150,000"));
    if (const char* shot = getenv("CASHIER_SHOT")) {
        guitest::flush();
        EXPECT_TRUE(s->grab().save(QString::fromLocal8Bit(shot)));
    }
}

} // namespace
