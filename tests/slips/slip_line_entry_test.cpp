// The line boxes: kind combo navigation and scrolling, number boxes plain while focused and
// masked after, the confirm sequences, typed tax, the next line and the save after line 15,
// function keys, the quantity's characters and the hints.
#include "SlipLinesFixture.h"

#include "common/UtilityValues.h"
#include "ui/Twips.h"

#include <QAbstractItemView>

namespace {

using namespace ui::key;

TEST_F(SlipLines, KindComboEnterAndTheKindTestOfTheOtherBoxes)
{
    start("Dur", 8);
    guitest::sendKey(Enter);
    EXPECT_EQ(s->fKubun(0)->currentIndex(), 0);
    EXPECT_EQ(focus(), s->fHinCode(0));

    for (QLineEdit* box : {s->fSuu(1), s->fTanka(1), s->fGaku(1)}) {
        box->setFocus();
        guitest::flush();
        box->setText(QStringLiteral("7"));
        guitest::sendKey(Enter);
        EXPECT_EQ(focus(), s->fKubun(1));
        EXPECT_EQ(s->fGaku(1)->text().trimmed(), box == s->fGaku(1) ? QStringLiteral("7") : QString());
        box->clear();
    }
    EXPECT_EQ(s->Label(30)->text(), QString());
}

TEST_F(SlipLines, NumberBoxesArePlainWhileFocusedAndMaskedAfter)
{
    start("Dur", 8);
    product(0, QStringLiteral("12"));
    typeInto(s->fTanka(0), QStringLiteral("1234.5"));
    s->fSuu(0)->setFocus();
    guitest::flush();
    EXPECT_EQ(s->fTanka(0)->text(), QStringLiteral("    1,234.50"));
    s->fTanka(0)->setFocus();
    guitest::flush();
    EXPECT_EQ(s->fTanka(0)->text(), QStringLiteral("1234.5"));
    EXPECT_EQ(s->fTanka(0)->selectedText(), QStringLiteral("1234.5"));

    // Up from the unit price goes to the quantity (not to the second price above it), confirming
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->fSuu(0));
    EXPECT_EQ(s->fGaku(0)->text(), QStringLiteral("      1,235"));

    // the quantity takes digits, one leading "-" and "*" only
    typeInto(s->fSuu(0), QStringLiteral("2.5"));
    EXPECT_EQ(s->fSuu(0)->text(), QStringLiteral("25"));
    typeInto(s->fSuu(0), QStringLiteral("-3-a"));
    EXPECT_EQ(s->fSuu(0)->text(), QStringLiteral("-3"));
    typeInto(s->fSuu(0), QStringLiteral("*"));
    EXPECT_EQ(s->fSuu(0)->text(), QStringLiteral("*"));
    s->fSuu(0)->setText(QStringLiteral("2.5"));   // pasted
    s->fTanka(0)->setFocus();
    guitest::flush();
    EXPECT_EQ(s->fSuu(0)->text(), QStringLiteral("    25"));
}

TEST_F(SlipLines, TypedAmountStandsQuantityEnterRecomputes)
{
    start("Dur", 8);
    product(0, QStringLiteral("12"));   // Hin price 500, exclusive; customer 8 tax-exempt
    typeInto(s->fGaku(0), QStringLiteral("480"));
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->fKubun(1));
    EXPECT_EQ(s->fGaku(0)->text(), QStringLiteral("        480"));
    EXPECT_EQ(s->model.lines[0].UGaku, Currency(480));
    EXPECT_EQ(total(30), QStringLiteral("480"));

    typeInto(s->fSuu(0), QStringLiteral("2"));
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->fSTanka(0));
    EXPECT_EQ(s->fGaku(0)->text(), QStringLiteral("      1,000"));
    EXPECT_EQ(s->fSGaku(0)->text(), QStringLiteral("        600"));
    EXPECT_EQ(total(30), QStringLiteral("1,000"));

    // Enter through the prices to the amount: its leading blanks go
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->fTanka(0));
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->fGaku(0));
    EXPECT_EQ(s->fGaku(0)->text(), QStringLiteral("1,000"));
}

TEST_F(SlipLines, EmptyTypedTaxIsZeroAndSeparate)
{
    start("Dur", 7);   // tax per line
    product(0, QStringLiteral("12"));
    EXPECT_EQ(s->model.lines[0].ZeiGaku, Currency(45));
    s->fZei(0)->setFocus();
    guitest::flush();
    s->fZei(0)->clear();
    guitest::sendKey(Enter);
    EXPECT_EQ(s->model.lines[0].ZeiFlag, 4);
    EXPECT_EQ(s->model.lines[0].ZeiGaku, Currency());
    EXPECT_EQ(s->ZeiInfo(0)->text(), QStringLiteral("別計算"));
    EXPECT_EQ(total(31), QStringLiteral("0"));
    EXPECT_EQ(focus(), s->fGaku(0));

    // function keys do nothing in the tax box; F4 in a kind box inserts a line at its row
    s->fZei(0)->setFocus();
    guitest::flush();
    guitest::sendKey(F4);
    EXPECT_EQ(s->fHinCode(0)->text(), QStringLiteral("12"));
    row(0);
    guitest::sendKey(F4);
    EXPECT_EQ(s->fHinCode(0)->text(), QString());
    EXPECT_EQ(s->fHinCode(1)->text(), QStringLiteral("12"));
    EXPECT_FALSE(s->fKubun(0)->view()->isVisible());
}

TEST_F(SlipLines, KindComboUpAndDownScrollAtTheEdges)
{
    start("Dur", 8);
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->ebox(5));

    s->Bar->setValue(3);   // lines 4 to 9
    row(0);
    guitest::sendKey(Up);
    EXPECT_EQ(s->model.Bar, 2);
    EXPECT_EQ(s->LineNo(0)->caption(), QStringLiteral("3"));
    EXPECT_EQ(focus(), s->fKubun(0));

    row(5);
    guitest::sendKey(Down);
    EXPECT_EQ(s->model.Bar, 3);
    EXPECT_EQ(focus(), s->fKubun(5));
    s->Bar->setValue(9);
    row(5);
    guitest::sendKey(Down);
    EXPECT_EQ(s->model.Bar, 9);
}

TEST_F(SlipLines, AmountEnterOnTheLastRowScrollsOrSavesAfterLineFifteen)
{
    start("Dur", 8);
    product(0, QStringLiteral("12"));

    s->Bar->setValue(4);   // lines 5 to 10
    row(5);
    guitest::sendKey(Enter);
    s->fGaku(5)->setFocus();
    guitest::flush();
    guitest::sendKey(Enter);
    EXPECT_EQ(s->model.Bar, 5);
    EXPECT_EQ(s->LineNo(5)->caption(), QStringLiteral("11"));
    EXPECT_EQ(focus(), s->fKubun(5));

    s->Bar->setValue(9);   // lines 10 to 15
    row(5);
    guitest::sendKey(Enter);
    s->fGaku(5)->setFocus();
    guitest::flush();
    dialogs.clear();
    guitest::sendKey(Enter);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("伝票を保存します。")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE Dno = 20"), 1);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("21"));

    // the save's checks hold it back: no partner
    slipNo(QString());
    s->Bar->setValue(9);
    row(5);
    guitest::sendKey(Enter);
    s->fGaku(5)->setFocus();
    guitest::flush();
    dialogs.clear();
    guitest::sendKey(Enter);
    EXPECT_EQ(dialogs.alerts(), (QStringList{QStringLiteral("伝票を保存します。"), QStringLiteral("得意先が記入されていません。")}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dur"), 1);
}

TEST_F(SlipLines, HintsRemindOfTheSignUnderTheirBox)
{
    start("Dur", 8);
    s->fKubun(0)->setCurrentIndex(1);
    guitest::sendKey(Right);   // a key released in the kind box
    s->fKubun(0)->setCurrentIndex(1);
    guitest::sendKey(Left);
    ASSERT_TRUE(s->ToolTipTextBox->isVisible());
    EXPECT_EQ(s->ToolTipTextBox->text(), QStringLiteral("数量をマイナスで入力"));
    const ui::TwipsRect k = ui::twips(s->fKubun(0));
    const ui::TwipsRect h = ui::twips(s->ToolTipTextBox);
    EXPECT_EQ(h.left, k.left + 240);
    EXPECT_EQ(h.top, k.top + k.height + 60);

    s->fSuu(0)->setFocus();
    guitest::flush();
    EXPECT_EQ(s->ToolTipTextBox->text(), QStringLiteral("マイナスで入力"));
    EXPECT_EQ(ui::twips(s->ToolTipTextBox).left, ui::twips(s->fSuu(0)).left + 240);
    EXPECT_TRUE(s->ToolTipTextBox->isVisible());
    s->fTanka(0)->setFocus();   // kind 1: no hint for the price
    guitest::flush();
    EXPECT_FALSE(s->ToolTipTextBox->isVisible());

    s->fKubun(0)->setFocus();
    guitest::flush();
    s->fKubun(0)->setCurrentIndex(2);
    guitest::sendKey(Right);
    s->fKubun(0)->setCurrentIndex(2);
    EXPECT_EQ(s->ToolTipTextBox->text(), QStringLiteral("単価をマイナスで入力"));
    s->fTanka(0)->setFocus();
    guitest::flush();
    EXPECT_EQ(s->ToolTipTextBox->text(), QStringLiteral("マイナスで入力"));
    s->fGaku(0)->setFocus();
    guitest::flush();
    EXPECT_FALSE(s->ToolTipTextBox->isVisible());
}

}

namespace {

using namespace ui::key;

// What the rows and totals show, to compare a keyed slip with its recall.
QStringList shown(Slip_frm* s)
{
    QStringList out;
    for (int r = 0; r < slips::RowCount; ++r) {
        QStringList row{QString::number(s->fKubun(r)->currentIndex()), s->ZeiInfo(r)->text()};
        for (QLineEdit* e : {s->fHinCode(r), s->fHinNamae(r), s->fSuu(r), s->fSTanka(r), s->fSGaku(r), s->fTanka(r),
                             s->fGaku(r)})
            row << e->text().trimmed();
        // a zero tax shows "0" after the slip tax and blank on a recall: compare the value
        row << (s->fHinCode(r)->text().isEmpty() ? QString() : Utility::toCur(s->fZei(r)->text()).toString());
        out << row.join(QLatin1Char('|'));
    }
    for (int l : {30, 31, 32, 25, 26})
        out << s->Label(l)->text().trimmed();
    return out;
}

TEST_F(SlipLines, AKeyedSlipComesBackAsItWasKeyed)
{
    start("Dur", 7, 1);
    // a sale of three: Enter from box to box
    product(0, QStringLiteral("12"));
    guitest::sendKey(Enter);                  // name
    guitest::typeText(QStringLiteral("3"));   // quantity
    for (int i = 0; i < 4; ++i)               // second price, unit price, amount, next line
        guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->fKubun(1));
    // a return of two
    s->fKubun(1)->setCurrentIndex(1);
    guitest::sendKey(Enter);
    guitest::typeText(QStringLiteral("34"));
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    guitest::typeText(QStringLiteral("-2"));
    for (int i = 0; i < 4; ++i)
        guitest::sendKey(Enter);
    // a discount on an inclusive product
    s->fKubun(2)->setCurrentIndex(2);
    guitest::sendKey(Enter);
    guitest::typeText(QStringLiteral("AB-1"));
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    guitest::typeText(QStringLiteral("-100"));
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->fKubun(3));

    const QStringList keyed = shown(s);
    EXPECT_EQ(keyed.at(0).toStdString(), std::string("0|外  税|12|十二番|3|300.00|900|500.00|1,500|150"));
    EXPECT_EQ(keyed.at(1).toStdString(), std::string("1|非課税|34|三十四|-2|100.00|-200|200.00|-400|0"));
    EXPECT_EQ(keyed.at(2).toStdString(), std::string("2|内  税|AB-1|英字品|1|800.00|800|-100.00|-100|-9"));
    dialogs.clear();
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("21"));

    slipNo(QStringLiteral("20"));
    EXPECT_EQ(shown(s).join(QLatin1Char('\n')).toStdString(), keyed.join(QLatin1Char('\n')).toStdString());
}

}
