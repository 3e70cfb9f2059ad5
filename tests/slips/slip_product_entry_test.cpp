// Products on a slip line: the code as typed or repeated with "=", the product's prices by
// the slip's kind, the partner's special price, and the special-price list by header state.
#include "SlipLinesFixture.h"

#include "entry/Help_frm.h"

namespace {

using namespace ui::key;

TEST_F(SlipLines, CodesArePaddedOrTakenAsTypedAndFillTheRowWithTheCustomersPrice)
{
    start("Dur", 7);
    product(0, QStringLiteral("12"));
    EXPECT_EQ(s->fHinCode(0)->text(), QStringLiteral("12"));
    EXPECT_EQ(s->fHinNamae(0)->text(), QStringLiteral("十二番"));
    EXPECT_EQ(s->fSuu(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(s->fSTanka(0)->text(), QStringLiteral("      300.00"));   // cost price
    EXPECT_EQ(s->fTanka(0)->text(), QStringLiteral("      450.00"));   // Tka, not Hin's 500
    EXPECT_EQ(s->fGaku(0)->text(), QStringLiteral("        450"));
    EXPECT_EQ(s->ZeiInfo(0)->text(), QStringLiteral("外  税"));
    EXPECT_EQ(focus(), s->fHinNamae(0));
    EXPECT_EQ(s->fHinNamae(0)->selectedText(), QStringLiteral("十二番"));
    // the line's tax counts in the totals at once
    EXPECT_EQ(total(30), QStringLiteral("450"));
    EXPECT_EQ(total(31), QStringLiteral("45"));
    EXPECT_EQ(total(32), QStringLiteral("495"));

    product(1, QStringLiteral("AB-1"));
    EXPECT_EQ(s->fHinNamae(1)->text(), QStringLiteral("英字品"));
    EXPECT_EQ(s->fTanka(1)->text(), QStringLiteral("    1,100.00"));
    EXPECT_EQ(s->ZeiInfo(1)->text(), QStringLiteral("内  税"));

    // "=" repeats the line above
    product(2, QStringLiteral("="));
    EXPECT_EQ(s->fHinCode(2)->text(), QStringLiteral("AB-1"));
    EXPECT_EQ(s->fHinNamae(2)->text(), QStringLiteral("英字品"));

    // a special price without a value is 0
    product(3, QStringLiteral("34"));
    EXPECT_EQ(s->fTanka(3)->text(), QStringLiteral("        0.00"));

    // "=" under a line without product is the code 0, which is not a product
    product(5, QStringLiteral("="));
    EXPECT_EQ(s->fHinCode(5)->text(), QStringLiteral("0"));
    EXPECT_EQ(s->fHinCode(5)->selectedText(), QStringLiteral("0"));
    EXPECT_EQ(s->fHinNamae(5)->text(), QString());

    // looking a product up again resets the quantity
    s->fSuu(0)->setText(QStringLiteral("5"));
    s->fHinCode(0)->setFocus();
    guitest::flush();
    guitest::sendKey(Enter);
    EXPECT_EQ(s->fSuu(0)->text(), QStringLiteral("1"));
}

TEST_F(SlipLines, UnknownCodeOrEqualsOnLineOneStaysSelectedAndChangesNothing)
{
    start("Dur", 7);
    for (const QString& code : {QStringLiteral("="), QStringLiteral("99")}) {
        product(0, code);
        EXPECT_EQ(focus(), s->fHinCode(0)) << code.toStdString();
        EXPECT_EQ(s->fHinCode(0)->selectedText(), code);
        EXPECT_EQ(s->fHinNamae(0)->text(), QString());
        EXPECT_EQ(s->fSuu(0)->text(), QString());
        EXPECT_TRUE(dialogs.alerts().isEmpty());
        s->fHinCode(0)->clear();
    }
}

TEST_F(SlipLines, DestinationAndPurchasePrices)
{
    // a destination without its own price takes the product's, not the customer's
    start("Dur", 7, 1);
    product(0, QStringLiteral("12"));
    EXPECT_EQ(s->fTanka(0)->text(), QStringLiteral("      500.00"));
    Utility::selectByItemData(s->cbox(2), Value(2));
    product(1, QStringLiteral("12"));
    EXPECT_EQ(s->fTanka(1)->text(), QStringLiteral("      420.00"));
    ui::FormRegistry::clear();

    // purchases: the purchase price (or the supplier's) is the unit price, the selling price
    // the second one
    start("Dsr", 5);
    product(0, QStringLiteral("12"));
    EXPECT_EQ(s->fTanka(0)->text(), QStringLiteral("      280.00"));
    EXPECT_EQ(s->fSTanka(0)->text(), QStringLiteral("      500.00"));
    Utility::selectByItemData(s->cbox(1), Value(6));
    product(1, QStringLiteral("12"));
    EXPECT_EQ(s->fTanka(1)->text(), QStringLiteral("      300.00"));
}

TEST_F(SlipLines, EnterWithoutKindGoesBackButF6OpensTheListOfTheHeader)
{
    start("Dur", 7);
    s->fHinCode(0)->setFocus();
    guitest::flush();
    guitest::typeText(QStringLiteral("12"));
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->fKubun(0));
    EXPECT_EQ(s->fHinNamae(0)->text(), QString());

    const struct {
        const char* kind;
        int partner;
        int destination;
        QStringList init;
        const char* name;
    } cases[] = {
        {"Dur", 7, 0, {"Tka", "7", ""}, "十二番"},
        {"Dur", 7, 2, {"Nka", "7", "2"}, "十二番"},
        {"Dsr", 5, 0, {"Ska", "5", ""}, "十二番"},
    };
    for (const auto& c : cases) {
        ui::FormRegistry::clear();
        start(c.kind, c.partner, c.destination);
        s->fHinCode(0)->setFocus();
        guitest::flush();
        QStringList init;
        guitest::whenModal([&](QWidget* w) {
            auto* help = qobject_cast<Help_frm*>(w);
            init = {help->pState, help->pSup1, help->pSup2};
            guitest::sendKey(Enter);   // the first row
        });
        guitest::sendKey(F6);
        EXPECT_EQ(init, c.init) << c.kind << c.destination;
        EXPECT_EQ(s->fHinNamae(0)->text(), QString::fromUtf8(c.name)) << c.kind << c.destination;
        EXPECT_EQ(focus(), s->fHinNamae(0));
    }

    // Enter on an empty code with a kind opens the list too; Esc there leaves the row
    ui::FormRegistry::clear();
    start("Dur", 7);
    guitest::sendKey(Enter);
    guitest::whenModal([](QWidget*) { guitest::sendKey(Escape); });
    guitest::sendKey(Enter);
    EXPECT_EQ(s->fHinCode(0)->text(), QString());
    EXPECT_EQ(s->fHinNamae(0)->text(), QString());
}

}
