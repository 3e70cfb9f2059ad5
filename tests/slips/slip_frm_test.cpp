// The slip screen driven with real keys: loading each kind, clearing, the slip number Enter
// (next number, notice, refusal), recalling a stored slip with its lines and totals, the cash
// colour, the office switch, the header combos (partner required, lookups, locked entries on a
// recalled slip, partner terms and destinations), saving refused by the checks, and closing.
#include "SlipScreenFixture.h"

#include "common/Screens.h"
#include "common/UtilityChoices.h"
#include "common/UtilityNames.h"
#include "entry/Help_frm.h"
#include "ui/Events.h"

#include <QTest>

namespace {

using namespace ui::key;

QString trimmed(const QString& s) { return s.trimmed(); }

TEST_F(SlipScreen, LoadsEachKindWithItsCaptionsAndNextNumber)
{
    // destination also serves as the sales flag: it selects the expected first kubun entry and the
    // partner count, three customers or two suppliers.
    struct Case {
        const char* mode;
        const char* title;
        const char* category;
        const char* partner;
        const char* next;
        bool destination;
        const char* credit;
    };
    const Case cases[] = {
        {"Dur", "売上伝票処理", "得意先分類", "得意先", "20", true, "売掛"},
        {"Dsr", "仕入伝票処理", "仕入先分類", "仕入先", "7", false, "買掛"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        open(c.mode);
        EXPECT_EQ(s->Title->caption(), QString::fromUtf8(c.title));
        EXPECT_EQ(s->Lintel(1)->caption(), QString::fromUtf8(c.category));
        EXPECT_EQ(s->Lintel(2)->caption(), QString::fromUtf8(c.partner));
        EXPECT_EQ(s->ebox(0)->text(), QString::fromUtf8(c.next));
        EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
        EXPECT_EQ(s->cbox(2)->isVisible(), c.destination);
        EXPECT_EQ(s->Lintel(3)->isVisible(), c.destination);
        EXPECT_EQ(entries(s->cbox(3)), (QStringList{QString::fromUtf8(c.credit), QStringLiteral("現金")}));
        EXPECT_EQ(s->cbox(3)->currentIndex(), 0);
        EXPECT_EQ(s->fKubun(0)->itemText(0), c.destination ? QStringLiteral("売  上") : QStringLiteral("仕  入"));
        EXPECT_EQ(s->cbox(1)->count(), c.destination ? 3 : 2);   // every partner offered
        // The form is dropped before the next pass so that the other kind is loaded afresh.
        ui::FormRegistry::clear();
        guitest::flush();
    }
}

TEST_F(SlipScreen, PurchaseEnterSkipsTheHiddenDestination)
{
    newPurchaseWithSupplier5();
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->cbox(3));
    // Leaving the supplier took its terms; its own closing day counts (SimeFlag 2).
    EXPECT_EQ(s->MSimebi->text(), QStringLiteral("15"));
    EXPECT_EQ(s->fZeiTuuchi->text(), QStringLiteral("請求書毎"));
    EXPECT_EQ(s->model.terms.Sime, 15);
    // The category and the staff are expected to come from the supplier as well; this test chooses
    // neither.
    EXPECT_EQ(s->cbox(0)->currentText(), QStringLiteral("問屋"));
    EXPECT_EQ(s->cbox(4)->currentText(), QStringLiteral("山田"));
}

TEST_F(SlipScreen, ClearingFromThePurchasePartnerChecksNoEmptiedDate)
{
    // F1 and a save by F10 empty the header while the supplier list has the focus: the date
    // they emptied is no date outside the year
    for (int k : {F1, F10}) {
        // F1 runs first because it stores nothing: slip 7 is counted as 0 in its pass and as 1
        // after F10.
        SCOPED_TRACE(k);
        newPurchaseWithSupplier5();
        // Enter takes the supplier's terms and moves on, and Up comes back to the supplier list.
        // The key under test is therefore pressed with the focus in the box whose leaving checks
        // the date.
        guitest::sendKey(Enter);
        guitest::sendKey(Up);
        ASSERT_EQ(focus(), s->cbox(1));
        dialogs.clear();
        guitest::sendKey(k);
        EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(u'|').toStdString();
        EXPECT_EQ(focus(), s->ebox(0));
        EXPECT_EQ(count("SELECT COUNT(*) FROM Dsr WHERE Dno = 7 AND SirCode = 5"), k == F10 ? 1 : 0);
        ui::FormRegistry::clear();
        guitest::flush();
    }
    // leaving the supplier by hand still checks the date
    newPurchaseWithSupplier5();
    // Only the year is changed. The refusal must put the focus on the year box instead of letting
    // Enter go on to the trade type.
    s->ebox(1)->setText(QStringLiteral("2030"));
    dialogs.clear();
    guitest::sendKey(Enter);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("対象年度の範囲内ではありません。")});
    EXPECT_EQ(focus(), s->ebox(1));
}

TEST_F(SlipScreen, SlipNumberEnter)
{
    struct Case {
        const char* typed;
        const char* shown;        // the box afterwards
        const char* modeCaption;
        QStringList alerts;
    };
    // The next number is 20. An empty box or 0 takes it, and blanks around a number are ignored.
    // 99 and 5 show that a number above or below it gets the same notice and is then accepted.
    // Accepted numbers are padded to six places, while refused text stays as typed.
    const Case cases[] = {
        {"", "    20", "新規", {}},
        {"0", "    20", "新規", {}},
        {" 20 ", "    20", "新規", {}},
        {"99", "    99", "新規", {QStringLiteral("伝票番号が連番でないですが、よろしいですか？")}},
        {"5", "     5", "新規", {QStringLiteral("伝票番号が連番でないですが、よろしいですか？")}},
        {"12a", "12a", "参照", {QStringLiteral("伝票番号が不正です。")}},
        {"-3", "-3", "参照", {QStringLiteral("伝票番号が不正です。")}},
    };
    open("Dur");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The accepted cases leave 新規 in the caption. Without this reset the refused cases would
        // find that leftover instead of 参照.
        s->mode->setCaption(QStringLiteral("参照"));
        dialogs.clear();
        slipNo(QString::fromUtf8(c.typed));
        EXPECT_EQ(s->ebox(0)->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(s->mode->caption(), QString::fromUtf8(c.modeCaption));
        EXPECT_EQ(dialogs.alerts(), c.alerts);
        // An alert alone does not mean a refusal: 99 gets the notice and still goes on to the
        // date. Its padded form begins with a blank, which sends it to this branch, while 12a and
        // -3 go to the other one.
        if (c.alerts.isEmpty() || c.shown[0] == ' ') {
            EXPECT_EQ(focus(), s->ebox(1));   // the new slip goes on to its date
            EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("2024"));
            EXPECT_EQ(s->ebox(3)->text(), QStringLiteral(" 3"));
            EXPECT_EQ(s->weekday->text(), QStringLiteral("月曜"));
            EXPECT_EQ(s->model.slipMode, QStringLiteral("NEW"));
        } else {
            EXPECT_EQ(focus(), s->ebox(0));
            // The refused text is left selected in full, so the next typing replaces it.
            EXPECT_EQ(s->ebox(0)->selectedText(), QString::fromUtf8(c.shown));
        }
    }
}

// The slip is written straight to the tables before a screen is opened, so these tests recall it
// without depending on the save.
class SlipRecall : public SlipScreen {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, because the rows below go into the database it
        // prepares.
        SlipScreen::SetUp();
        // Customer 7, credit, office 1, with the second of the customer's two destinations.
        header("Dur", 12, QDate(2024, 5, 7), 7, 0, 1, QStringLiteral("メモ"), 2);
        // Line 1 inclusive (953 + 47 shown 1,000), line 2 the same amounts exclusive, then six more.
        line("Dud", 12, 1, QStringLiteral("0000000000101"), 1, 1000, 953, 47, 2);
        line("Dud", 12, 2, QStringLiteral("0000000000102"), 1, 953, 953, 47, 1);
        for (int e = 3; e <= 8; ++e)
            line("Dud", 12, e, QStringLiteral("A-%1").arg(e), 2, 100, 200, 20, 1);
    }
};

TEST_F(SlipRecall, ShowsHeaderLinesAndTotals)
{
    open("Dur");
    slipNo(QStringLiteral("12"));
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(s->model.slipMode, QStringLiteral("EDIT"));
    EXPECT_EQ(focus(), s->ebox(1));
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("2024"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral(" 5"));
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral(" 7"));
    EXPECT_EQ(s->weekday->text(), QStringLiteral("火曜"));
    // The category, partner and trade type lists of a recalled slip shrink to the one stored
    // entry, where a new slip offers them all.
    EXPECT_EQ(entries(s->cbox(0)), QStringList{QStringLiteral("卸")});
    EXPECT_EQ(entries(s->cbox(1)), QStringList{QStringLiteral("七商店･本店")});
    EXPECT_EQ(s->cbox(2)->currentText(), QStringLiteral("二倉 西"));
    EXPECT_EQ(entries(s->cbox(3)), QStringList{QStringLiteral("売掛")});
    EXPECT_EQ(s->cbox(4)->currentText(), QStringLiteral("佐藤"));
    EXPECT_EQ(s->ebox(4)->text(), QStringLiteral("    33"));
    EXPECT_EQ(s->ebox(5)->text(), QStringLiteral("メモ"));
    EXPECT_EQ(s->MSimebi->text(), QStringLiteral("20"));
    EXPECT_EQ(s->fZeiTuuchi->text(), QStringLiteral("明細毎"));
    EXPECT_EQ(s->termsPartner(), 7);

    EXPECT_EQ(trimmed(s->fGaku(0)->text()), QStringLiteral("1,000"));
    EXPECT_EQ(trimmed(s->fGaku(1)->text()), QStringLiteral("953"));
    // The stored code is filled with zeros to thirteen digits and is shown without them; a code
    // such as A-8 is shown as it is stored.
    EXPECT_EQ(s->fHinCode(0)->text(), QStringLiteral("101"));
    EXPECT_EQ(s->ZeiInfo(0)->text(), QStringLiteral("内  税"));
    EXPECT_EQ(s->Bar->value(), 0);
    EXPECT_EQ(s->LineNo(5)->caption(), QStringLiteral("6"));
    // The model is checked, not the rows, because the rows show only the part of the slip the
    // scroll bar has reached.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(s->model.lines[i].used()) << i;
    for (int i = 8; i < 15; ++i)
        EXPECT_FALSE(s->model.lines[i].used()) << i;
    // 953 + 953 + 6 x 200 net, 47 + 47 + 6 x 20 tax.
    EXPECT_EQ(trimmed(s->Label(30)->text()), QStringLiteral("3,106"));
    EXPECT_EQ(trimmed(s->Label(31)->text()), QStringLiteral("214"));
    EXPECT_EQ(trimmed(s->Label(32)->text()), QStringLiteral("3,320"));

    // Scrolling shows lines 7 and 8 in the first rows, the rest empty.
    s->Bar->setValue(6);
    guitest::flush();
    EXPECT_EQ(s->LineNo(0)->caption(), QStringLiteral("7"));
    EXPECT_EQ(s->fHinCode(1)->text(), QStringLiteral("A-8"));
    EXPECT_EQ(s->fHinCode(2)->text(), QString());
}

TEST_F(SlipRecall, OpenedFromAnotherScreenThroughThePublicKeyHandler)
{
    open("Dur", "LstDaichou");
    s->ebox(0)->setText(QStringLiteral("12"));
    int key = Enter;
    // No key event is sent here: setting the text and calling the handler with Enter must be
    // enough to recall the slip.
    s->ebox_KeyDown(0, key, 0);
    guitest::flush();
    EXPECT_EQ(s->model.shownDno, 12);
    EXPECT_EQ(trimmed(s->fGaku(0)->text()), QStringLiteral("1,000"));
}

TEST_F(SlipRecall, CashSlipIsOrangeWithOneEntryAndF1RestoresTheList)
{
    header("Dur", 13, QDate(2024, 5, 8), 9, 1);
    open("Dur");
    slipNo(QStringLiteral("13"));
    EXPECT_EQ(entries(s->cbox(3)), QStringList{QStringLiteral("現金")});
    EXPECT_EQ(s->tradeTypeColor(), QColor(255, 224, 192));
    // Cash is the only entry here and so has index 0, while in the full list it has index 1. The
    // type has to come from the entry itself and not from its position.
    EXPECT_EQ(s->tradeType(), 1);
    EXPECT_EQ(s->fZeiTuuchi->text(), QStringLiteral("未定義"));
    EXPECT_EQ(s->ebox(4)->text(), QStringLiteral("    33"));
    EXPECT_EQ(s->cbox(4)->currentText(), QStringLiteral("佐藤"));

    guitest::sendKey(F1);
    EXPECT_EQ(entries(s->cbox(3)), (QStringList{QStringLiteral("売掛"), QStringLiteral("現金")}));
    EXPECT_EQ(s->cbox(3)->currentIndex(), 0);
    // An invalid QColor means that no colour is set, so the box is back to its normal look.
    EXPECT_FALSE(s->tradeTypeColor().isValid());
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("20"));
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_EQ(s->fZeiTuuchi->text(), QString());
    EXPECT_EQ(s->cbox(1)->count(), 3);
    EXPECT_FALSE(s->model.lines[0].used());
}

TEST_F(SlipRecall, NewNumberAfterARecallStartsFromACleanHeader)
{
    open("Dur");
    slipNo(QStringLiteral("12"));
    // F1 is not pressed in between: entering a new number must itself remove all that slip 12 left
    // in the header, the terms and the lines.
    slipNo(QStringLiteral("20"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("新規"));
    EXPECT_EQ(entries(s->cbox(0)), (QStringList{QStringLiteral("卸"), QStringLiteral("小売")}));
    EXPECT_EQ(s->cbox(0)->currentIndex(), -1);
    EXPECT_EQ(s->cbox(1)->count(), 3);
    EXPECT_EQ(s->cbox(1)->currentIndex(), -1);
    // The destinations depend on the partner, so with none chosen the list is empty, not merely
    // unselected.
    EXPECT_EQ(s->cbox(2)->count(), 0);
    EXPECT_EQ(s->cbox(3)->count(), 2);
    EXPECT_EQ(s->cbox(4)->currentIndex(), -1);
    EXPECT_EQ(s->ebox(5)->text(), QString());
    EXPECT_EQ(s->MSimebi->text(), QString());
    EXPECT_EQ(s->fZeiTuuchi->text(), QString());
    EXPECT_EQ(s->model.terms.Zeituuchi, 0);
    // Zero means that no partner's terms are held.
    EXPECT_EQ(s->termsPartner(), 0);
    EXPECT_FALSE(s->model.lines[0].used());
    EXPECT_EQ(s->fHinCode(0)->text(), QString());
}

TEST_F(SlipRecall, RecalledSlipKeepsItsCategoryPartnerDestinationAndType)
{
    open("Dur");
    slipNo(QStringLiteral("12"));
    for (int box : {0, 1, 2, 3}) {
        SCOPED_TRACE(box);
        s->cbox(box)->setFocus();
        guitest::flush();
        const int before = s->cbox(box)->currentIndex();
        // These keys would clear an ordinary list or move its choice; here each one must leave it
        // alone.
        for (int k : {Delete, Left, Right, PageUp, PageDown, Home, End})
            guitest::sendKey(k);
        EXPECT_EQ(s->cbox(box)->currentIndex(), before);
        // Without this check a box with nothing chosen would pass too, as -1 before and -1 after.
        EXPECT_GE(before, 0);
    }
    // The staff box is free.
    s->cbox(4)->setFocus();
    guitest::flush();
    guitest::sendKey(Delete);
    EXPECT_EQ(s->cbox(4)->currentIndex(), -1);
}

TEST_F(SlipRecall, TheSameNumberInAnotherOfficeIsAnotherSlip)
{
    // Office 2 gets its own slip 12, with another customer, memo and line, so a recall that looked
    // at the number alone could bring up the wrong one.
    header("Dur", 12, QDate(2024, 6, 1), 8, 0, 2, QStringLiteral("支店の"));
    line("Dud", 12, 1, QStringLiteral("0000000000300"), 3, 10, 30, 3, 1, 2);
    open("Dur");
    slipNo(QStringLiteral("12"));
    EXPECT_EQ(s->ebox(5)->text(), QStringLiteral("メモ"));

    // A right press on the office name moves to the other office. This changes the global office
    // code, empties the slip and shows that office's own next number, 3.
    ui::events(s->EigName).mouseDown(-1, ui::mouse::Right, 0, 0, 0);
    guitest::flush();
    EXPECT_EQ(Global::gEigCode, 2);
    EXPECT_EQ(s->EigName->text(), QStringLiteral("支店"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("3"));
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_FALSE(s->model.lines[0].used());

    slipNo(QStringLiteral("12"));
    EXPECT_EQ(s->ebox(5)->text(), QStringLiteral("支店の"));
    EXPECT_EQ(s->fZeiTuuchi->text(), QStringLiteral("免税"));
    EXPECT_EQ(s->fHinCode(0)->text(), QStringLiteral("300"));
    // The shown number is 12 as it was before the switch, so it cannot tell the two slips apart;
    // the memo and the line do that.
    EXPECT_EQ(s->model.shownDno, 12);
}

TEST_F(SlipScreen, AnEmptyPartnerBeepsAndKeepsTheFocus)
{
    open("Dur");
    s->cbox(1)->setFocus();
    guitest::flush();
    for (int k : {Enter, Down, Tab}) {
        guitest::sendKey(k);
        EXPECT_EQ(focus(), s->cbox(1)) << k;
    }
    // One beep for each of the three forward keys. Going back with Up needs no partner.
    EXPECT_EQ(s->beeps(), 3);
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->cbox(0));
}

TEST_F(SlipScreen, APartnerCodeTypedOnTheKeypadIsChosenAndAnUnknownOneBeeps)
{
    struct Case {
        const char* mode;
        int known;
        // The box is looked up through a function because the form is only loaded inside the loop,
        // and the pointer s belongs to the form of that pass.
        QComboBox* (*next)(Slip_frm*);   // where Enter goes from the partner
    };
    const Case cases[] = {
        {"Dur", 8, [](Slip_frm* f) { return f->cbox(2); }},
        {"Dsr", 6, [](Slip_frm* f) { return f->cbox(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        open(c.mode);
        slipNo(QString());   // a new slip, dated in the year
        s->cbox(1)->setFocus();
        guitest::flush();
        guitest::sendKey(ui::key::Numpad0 + 4);   // no such partner
        guitest::sendKey(Enter);
        EXPECT_EQ(focus(), s->cbox(1));
        // Zero is the code when no partner is chosen.
        EXPECT_EQ(s->partnerCode(), 0);
        EXPECT_EQ(s->beeps(), 1);

        // If the refused 4 were kept, the box would read 48 or 46 and no partner would be found.
        // The beep count must therefore stay at 1.
        guitest::sendKey(ui::key::Numpad0 + c.known);   // typed afresh, not after the 4
        guitest::sendKey(Enter);
        EXPECT_EQ(s->partnerCode(), c.known);
        EXPECT_EQ(focus(), c.next(s));
        EXPECT_EQ(s->beeps(), 1);
        EXPECT_EQ(s->termsPartner(), c.known);   // the partner was left with its terms taken
        ui::FormRegistry::clear();
        guitest::flush();
    }
}

TEST_F(SlipScreen, F6InThePartnerBoxListsTheCategorysPartnersOrAll)
{
    open("Dur");
    QString sup1;
    // Runs while the help list is open: it notes the category the list was opened with, then takes
    // the first row with Enter.
    auto pickFirst = [&](QWidget*) {
        sup1 = ui::FormRegistry::find<Help_frm>()->pSup1;
        guitest::sendKey(Enter);
    };
    s->cbox(1)->setFocus();
    guitest::flush();
    // This has to be set before F6 is sent, because the help list is modal and the test could not
    // act on it afterwards.
    guitest::whenModal(pickFirst);
    guitest::sendKey(F6);
    EXPECT_EQ(sup1, QStringLiteral("ALL"));
    EXPECT_EQ(s->partnerCode(), 7);

    // With a category chosen only its partners are offered; the pick is chosen in the box.
    Utility::selectByItemData(s->cbox(0), Value(2));
    s->cbox(1)->setCurrentIndex(-1);
    guitest::whenModal(pickFirst);
    guitest::sendKey(F6);
    // Category 2 leaves out customer 7, so the same first-row pick now gives 8.
    EXPECT_EQ(sup1, QStringLiteral("2"));
    EXPECT_EQ(s->partnerCode(), 8);
}

TEST_F(SlipScreen, APartnerChangeTakesItsTermsAndDestinations)
{
    open("Dur");
    slipNo(QString());
    s->cbox(1)->setFocus();
    guitest::flush();
    Utility::selectByItemData(s->cbox(1), Value(7));
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->cbox(2));
    EXPECT_EQ(s->MSimebi->text(), QStringLiteral("20"));
    EXPECT_EQ(s->fZeiTuuchi->text(), QStringLiteral("明細毎"));
    EXPECT_EQ(s->cbox(0)->currentText(), QStringLiteral("卸"));
    EXPECT_EQ(s->cbox(4)->currentText(), QStringLiteral("佐藤"));
    EXPECT_EQ(entries(s->cbox(2)), (QStringList{QStringLiteral("一倉 東"), QStringLiteral("二倉 西")}));
    // The destinations are offered but none is chosen for the user; saving without one is refused.
    EXPECT_EQ(s->cbox(2)->currentIndex(), -1);

    // Back on the same partner: the chosen destination stays.
    s->cbox(2)->setCurrentIndex(1);
    guitest::sendKey(Up);
    guitest::sendKey(Enter);
    EXPECT_EQ(s->cbox(2)->currentIndex(), 1);

    // Another partner: its terms, and its (empty) destination list.
    guitest::sendKey(Up);
    Utility::selectByItemData(s->cbox(1), Value(8));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->termsPartner(), 8);
    EXPECT_EQ(s->MSimebi->text(), QStringLiteral("31"));
    EXPECT_EQ(s->fZeiTuuchi->text(), QStringLiteral("免税"));
    EXPECT_EQ(s->model.terms.Zeituuchi, 4);
    EXPECT_EQ(s->cbox(2)->count(), 0);
    // The category was filled from customer 7 and is kept, although customer 8 belongs to category
    // 2, which is another one.
    EXPECT_EQ(s->cbox(0)->currentText(), QStringLiteral("卸"));   // a chosen category stays
}

TEST_F(SlipScreen, CategoryLeftNarrowsThePartnerList)
{
    open("Dur");
    s->cbox(0)->setFocus();
    guitest::flush();
    Utility::selectByItemData(s->cbox(0), Value(2));
    // The partner list is checked after Enter has left the category box. Customer 7, of the other
    // category, must be gone from it.
    guitest::sendKey(Enter);
    EXPECT_EQ(entries(s->cbox(1)), (QStringList{QStringLiteral("八商店"), QStringLiteral("九商店")}));
}

TEST_F(SlipScreen, CashChoiceTurnsTheTypeOrange)
{
    open("Dur");
    s->cbox(3)->setFocus();
    guitest::flush();
    s->cbox(3)->setCurrentIndex(1);
    guitest::sendKey(Enter);
    EXPECT_EQ(s->tradeTypeColor(), QColor(255, 224, 192));
    EXPECT_EQ(s->tradeType(), 1);
}

TEST_F(SlipScreen, SaveKeysInAComboRunTheChecks)
{
    open("Dur");
    slipNo(QString());
    // No partner: the check tells and nothing is stored.
    s->cbox(3)->setFocus();
    guitest::flush();
    dialogs.clear();
    guitest::sendKey(F10);
    // With no partner only this alert is expected: the save stops there and does not go on to ask
    // for a destination.
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("得意先が記入されていません。")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dur"), 0);

    // A customer with destinations needs one chosen.
    Utility::selectByItemData(s->cbox(1), Value(7));
    // The partner is set by code and its box is never left with a key, so nothing has filled the
    // destinations. They are loaded by hand to reach the second check.
    comboSetting::setCboxNou(s->cbox(2), 7);
    s->cbox(4)->setFocus();
    guitest::flush();
    dialogs.clear();
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("納入先が記入されていません。")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dur"), 0);

    s->cbox(2)->setCurrentIndex(0);
    // The closing day is set by hand for the same reason: the customer's terms were never taken.
    // 20 is the day customer 7 shows when they are.
    s->model.terms.Sime = 20;
    dialogs.clear();
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dur WHERE Dno = 20 AND TorCode = 7 AND NouCode = 1"), 1);
    // A successful save clears the slip and moves on from 20 to the next number.
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("21"));
}

TEST_F(SlipRecall, DeleteButtonAsksAndDeletesTheShownSlip)
{
    open("Dur");
    slipNo(QStringLiteral("12"));
    // This answer serves the first question only. The second click gets the fake's default answer,
    // which lets the deletion through.
    dialogs.answerSystem(DialogService::Answer::Cancel);
    s->DeleteSlip->click();
    guitest::flush();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dur"), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("この伝票を削除してよろしいですか？"));
    EXPECT_EQ(dialogs.last().first, QStringLiteral("Quorvel"));

    s->DeleteSlip->click();
    guitest::flush();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dur"), 0);
    // The lines must go with their header; rows left here would belong to no slip.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud"), 0);
    // The screen goes to the next new number and does not stay on 12.
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("20"));
    EXPECT_FALSE(s->model.lines[0].used());
}

// An empty form is enough here: registered under the list screen's name, it shows whether closing
// the slip brings that screen forward.
class StandIn : public ui::Form {};

TEST_F(SlipScreen, ClosingBringsTheCallerForward)
{
    ui::FormRegistry::registerScreen<StandIn>(QStringLiteral("ListDaichou_frm"));
    for (const char* caller : {"LstDaichou", "Menu"}) {
        SCOPED_TRACE(caller);
        auto* list = ui::FormRegistry::load(QStringLiteral("ListDaichou_frm"));
        // Hidden in each pass, because the first one leaves the list visible. Being visible at the
        // end can then only come from closing the slip.
        list->hide();
        open("Dur", caller);
        guitest::sendKey(Escape);
        EXPECT_FALSE(ui::FormRegistry::isLoaded<Slip_frm>());
        // Only the caller LstDaichou leads back to this form; with Menu it has to stay hidden.
        EXPECT_EQ(list->isVisible(), QLatin1String(caller) == QLatin1String("LstDaichou"));
        EXPECT_EQ(Global::gCaller, QString::fromUtf8(caller));
    }
}

TEST_F(SlipScreen, OpeningForTheOtherKindReopensTheScreen)
{
    ui::FormRegistry::registerScreen<Slip_frm>(QStringLiteral("Slip_frm"));
    Global::gMode = QStringLiteral("Dur");
    auto* first = ui::FormRegistry::load(QStringLiteral("Slip_frm"));
    // A second request for the same kind must return the loaded form and not build another.
    EXPECT_EQ(screens::loadForMode(QStringLiteral("Slip_frm")), first);   // same kind: the same screen
    Global::gMode = QStringLiteral("Dsr");
    auto* second = dynamic_cast<Slip_frm*>(screens::loadForMode(QStringLiteral("Slip_frm")));
    // The pointer first is not used from here on, since the form it pointed to has been replaced.
    // The title proves the new kind; comparing addresses would not, as a new form may get the
    // memory of the old one.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Title->caption(), QStringLiteral("仕入伝票処理"));
    EXPECT_EQ(ui::FormRegistry::find<Slip_frm>(), second);
}

}
