// The ledger range dialog and the ledger list driven by real keys and clicks: moving through
// the dialog, lookups, Delete, the range messages, the display handing its choice to the list,
// Esc closing only the dialog, and a double click opening a row's slip.
#include "ledger_list_fixture.h"

#include "entry/Help_frm.h"
#include "print/Session.h"
#include "print/Workbook.h"
#include "reports/Daichou_frm.h"
#include "reports/ListDaichou_frm.h"
#include "slips/Cashier_frm.h"
#include "slips/Slip_frm.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QTest>

namespace {

using guitest::sendKey;
using guitest::typeText;
namespace key = ui::key;

// Walks through the range dialog with real keys over the standard slips and then looks at the list
// it opens. The dialog leads from the mode through category, partner and destination to the month
// or the dates, skips the boxes that do not apply, and hands its choice to the list through that
// form's public fields. Key tests need an active window, so open() shows and activates the dialog
// before it returns.
class RangeDialog : public LedgerListFixture {
protected:
    void SetUp() override
    {
        LedgerListFixture::SetUp();
        standardSlips();
    }

    // The mode has to be set before the load, because the dialog takes its labels and its ledger
    // from it. EXPECT is used here since the ASSERT macros work only in functions that return
    // nothing.
    Daichou_frm* open(const char* mode)
    {
        Global::gMode = QString::fromLatin1(mode);
        auto* f = ui::FormRegistry::load<Daichou_frm>();
        EXPECT_TRUE(guitest::showAndActivate(f));
        return f;
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    static QStringList entries(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Null while no list is loaded, which is how a refused display is told from an accepted one.
    static ListDaichou_frm* list() { return ui::FormRegistry::find<ListDaichou_frm>(); }
    // Picks the highlighted (first) row of the lookup window once it opens.
    static void pickFirst()
    {
        // Has to be armed before F6 is sent: the lookup window is modal, so the key call does not
        // come back until the window has closed.
        guitest::whenModal([](QWidget*) { sendKey(key::Enter); });
    }
};

// Without a category the partner and destination boxes stay hidden, and Enter goes from the
// category straight to the month.
TEST_F(RangeDialog, AllCustomersOfAMonthByKeysAndEscClosesOnlyTheDialog)
{
    auto* f = open("Tdc");
    EXPECT_EQ(f->caption().trimmed(), "台帳範囲");
    EXPECT_EQ(f->Label(0)->caption(), "得意先分類");
    EXPECT_EQ(f->Label(2)->caption(), "納入先");
    EXPECT_EQ(entries(f->cbox(0)), (QStringList{"すべて選択", "卸", "小売"}));
    EXPECT_EQ(f->cbox(0)->currentIndex(), 0);
    EXPECT_EQ(focus(), f->ModeBox);
    EXPECT_EQ(f->myKind(), "Getudo");
    EXPECT_TRUE(f->eGetudo->isVisible());
    EXPECT_FALSE(f->StartMonth->isVisible());
    EXPECT_FALSE(f->cbox(1)->isVisible());

    // The mode list is the first stop, so Up has nowhere to go and the focus stays.
    sendKey(key::Up);
    EXPECT_EQ(focus(), f->ModeBox);
    sendKey(key::Enter);
    EXPECT_EQ(focus(), f->cbox(0));
    sendKey(key::Enter);
    EXPECT_EQ(focus(), f->eGetudo);
    typeText("4");
    sendKey(key::Enter);
    EXPECT_EQ(focus(), f->DispCommand);
    sendKey(key::Up);
    EXPECT_EQ(focus(), f->eGetudo);
    // Tab moves on to the button just as Enter does; the Enter after it presses the button.
    sendKey(key::Tab);
    sendKey(key::Enter);

    auto* l = list();
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->isVisible());
    EXPECT_EQ(l->pMode, "Getudo");
    EXPECT_EQ(l->pMonth, 4);
    // Code 0 stands for all partners, and the list shows a fixed text in place of a name.
    EXPECT_EQ(l->pTorCode, 0);
    EXPECT_EQ(l->TorName->caption(), "全てを選択");
    EXPECT_EQ(l->Title->caption(), "2024年度得意先元帳");
    EXPECT_EQ(l->tukiBox->text(), "4月度");
    EXPECT_EQ(l->list().rowCount(), 10);
    EXPECT_EQ(l->Hizuke(0)->text(), "04月20日");
    EXPECT_EQ(l->Kubun(0)->text(), "値引");
    // The month figures belong to one account, so with all customers chosen the box shows a dash.
    EXPECT_EQ(l->LabelHValue(0)->text(), "-");
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    // The list came up as the active window; the dialog needs the keyboard back before Esc can
    // reach it.
    ASSERT_TRUE(guitest::showAndActivate(f));
    f->DispCommand->setFocus();
    guitest::flush();
    sendKey(key::Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Daichou_frm>());
    EXPECT_TRUE(ui::FormRegistry::isLoaded<ListDaichou_frm>());
}

// Down is left to the combo box and steps through its entries, mode 0 to 1 and category 0 to 1 to
// 2. Up is taken by the dialog to go back one box, so it must not alter the entry on the way.
TEST_F(RangeDialog, DownChangesTheChoiceOfTheListsUpStillMovesBack)
{
    auto* f = open("Tdc");
    ASSERT_EQ(focus(), f->ModeBox);
    sendKey(key::Down);
    EXPECT_EQ(f->ModeBox->currentIndex(), 1);
    EXPECT_EQ(focus(), f->ModeBox);
    sendKey(key::Enter);
    ASSERT_EQ(focus(), f->cbox(0));
    EXPECT_EQ(f->myKind(), "Hizuke");   // the lost focus read the choice Down made
    EXPECT_EQ(f->cbox(0)->currentIndex(), 0);
    sendKey(key::Down);
    EXPECT_EQ(f->cbox(0)->currentText(), "卸");
    sendKey(key::Down);
    EXPECT_EQ(f->cbox(0)->currentText(), "小売");
    sendKey(key::Up);   // the dialog's own: back to the mode list, the choice kept
    EXPECT_EQ(focus(), f->ModeBox);
    EXPECT_EQ(f->cbox(0)->currentText(), "小売");
    EXPECT_EQ(f->ModeBox->currentIndex(), 1);
}

// Once shown, the list must have its scroll bar focused, or its keys would do nothing until a
// click. Esc then closes the list and leaves the dialog for another choice.
TEST_F(RangeDialog, TheListOpensWithTheFocusOnItsKeys)
{
    auto* f = open("Tdc");
    sendKey(key::Enter);
    sendKey(key::Enter);
    typeText("4");
    sendKey(key::Enter);
    sendKey(key::Enter);
    auto* l = list();
    ASSERT_NE(l, nullptr);
    // The window becomes active some time after it is shown, so the focus is not checked before
    // that.
    ASSERT_TRUE(guitest::waitActive(l));
    EXPECT_EQ(focus(), l->Bar);
    sendKey(key::Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<ListDaichou_frm>());
    EXPECT_TRUE(ui::FormRegistry::isLoaded<Daichou_frm>());
    (void)f;
}

// Each lookup is narrowed by the box before it: customers by category, destinations by customer.
// The test goes forward, deletes choices on the way back and then takes the path again without a
// category.
TEST_F(RangeDialog, CategoryPartnerAndDestinationThroughLookupsAndDelete)
{
    auto* f = open("Tdc");
    sendKey(key::Enter);
    f->cbox(0)->setCurrentIndex(1);   // 卸
    // The category is read as its box is left; a real one brings up the partner and destination
    // boxes and fills the partner list with its two customers.
    sendKey(key::Enter);
    ASSERT_EQ(focus(), f->cbox(1));
    EXPECT_TRUE(f->cbox(2)->isVisible());
    EXPECT_EQ(entries(f->cbox(1)), (QStringList{"得意先Ａ･本店", "得意先Ｂ"}));

    pickFirst();
    sendKey(key::F6);
    auto* help = ui::FormRegistry::find<Help_frm>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->pState, "Tor");
    // The first parameter carries the chosen category, so the lookup offers the same customers as
    // the box.
    EXPECT_EQ(help->pSup1, "1");
    EXPECT_EQ(f->cbox(1)->currentText(), "得意先Ａ･本店");

    sendKey(key::Enter);
    ASSERT_EQ(focus(), f->cbox(2));
    EXPECT_EQ(entries(f->cbox(2)), (QStringList{"一 東店", "二 西店"}));
    pickFirst();
    sendKey(key::F6);
    EXPECT_EQ(help->pState, "Nou");
    // For destinations the parameter is the code of the customer chosen in the box before.
    EXPECT_EQ(help->pSup1, "10");
    EXPECT_GE(f->cbox(2)->currentIndex(), 0);
    sendKey(key::Delete);
    // Delete clears the choice to index -1. A display made from such a box passes destination 0,
    // as checked further down.
    EXPECT_EQ(f->cbox(2)->currentIndex(), -1);
    sendKey(key::Up);
    EXPECT_EQ(focus(), f->cbox(1));
    sendKey(key::Up);
    EXPECT_EQ(focus(), f->cbox(0));

    // No category: every customer, and the lookup starts from "ALL".
    sendKey(key::Delete);
    sendKey(key::Enter);
    ASSERT_EQ(focus(), f->cbox(1));
    // Without a category all three customers are offered, against the two of 卸.
    EXPECT_EQ(f->cbox(1)->count(), 3);
    f->cbox(1)->setCurrentIndex(0);
    pickFirst();
    sendKey(key::F6);
    EXPECT_EQ(help->pSup1, "ALL");
    // The first Enter goes to the destination, which is left empty, and the second to the month.
    sendKey(key::Enter);
    sendKey(key::Enter);
    EXPECT_EQ(focus(), f->eGetudo);
    typeText("4");
    sendKey(key::Enter);
    sendKey(key::Enter);
    auto* l = list();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->pTorCode, 10);
    EXPECT_EQ(l->pNouCode, 0);
    EXPECT_EQ(l->TorName->caption(), "得意先Ａ");
    EXPECT_EQ(l->list().rowCount(), 6);
    EXPECT_EQ(l->LabelHValue(6)->text().trimmed(), "12,240");

    // "すべて選択" again hides the partner rows and lists every customer.
    ASSERT_TRUE(guitest::showAndActivate(f));
    // The category takes effect when its box is left, so changing the index alone would not be
    // enough; focus and Enter are needed.
    f->cbox(0)->setFocus();
    guitest::flush();
    f->cbox(0)->setCurrentIndex(0);
    sendKey(key::Enter);
    EXPECT_FALSE(f->cbox(1)->isVisible());
    EXPECT_FALSE(f->cbox(2)->isVisible());
    f->DispCommand->click();
    guitest::flush();
    // The customer chosen earlier must not carry over once its box is hidden, so the code is back
    // to 0 and all ten rows return.
    EXPECT_EQ(l->pTorCode, 0);
    EXPECT_EQ(l->list().rowCount(), 10);
}

// Leaving a box with a bad value only warns and lets the focus go on. The display button checks
// the range again, refuses and puts the focus on the box at fault.
TEST_F(RangeDialog, DateBoxesWarnAsTheyAreLeftAndTheDisplayRefuses)
{
    auto* f = open("Tdc");
    f->ModeBox->setCurrentIndex(1);
    sendKey(key::Enter);
    EXPECT_EQ(f->myKind(), "Hizuke");
    EXPECT_TRUE(f->StartMonth->isVisible());
    EXPECT_FALSE(f->eGetudo->isVisible());
    sendKey(key::Enter);
    ASSERT_EQ(focus(), f->StartMonth);

    // 13 is refused as a calendar month here, although it is allowed as a billing month further
    // down.
    typeText("13");
    sendKey(key::Enter);
    EXPECT_EQ(dialogs.alerts(), QStringList{"範囲は１から１２です。"});
    EXPECT_EQ(focus(), f->StartDay);   // only a warning
    sendKey(key::Up);                  // StartDay left empty: its own warning
    EXPECT_EQ(dialogs.alerts().last(), "範囲は１から３１です。");
    EXPECT_EQ(focus(), f->StartMonth);
    // Cleared so that the next checks can compare the whole list of alerts and not only the last
    // one.
    dialogs.clear();
    typeText("1a2");                   // counts as 12
    sendKey(key::Enter);
    // Fills the start day; the 12 after it goes into the end month.
    typeText("1");
    sendKey(key::Enter);
    typeText("12");
    sendKey(key::Enter);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    sendKey(key::Enter);               // EndDay left empty
    EXPECT_EQ(dialogs.alerts(), QStringList{"範囲は１から３１です。"});
    ASSERT_EQ(focus(), f->DispCommand);
    dialogs.clear();
    // Pressing the button repeats the message of the empty end day and opens no list.
    sendKey(key::Enter);
    EXPECT_EQ(dialogs.alerts(), QStringList{"範囲は１から３１です。"});
    EXPECT_EQ(focus(), f->EndDay);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<ListDaichou_frm>());

    typeText("31");
    sendKey(key::Enter);
    sendKey(key::Enter);
    auto* l = list();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->pMode, "Hizuke");
    EXPECT_EQ((QList<int>{l->sTuki, l->sHi, l->eTuki, l->eHi}), (QList<int>{12, 1, 12, 31}));
    EXPECT_EQ(l->Range(0)->text(), "12月1日");
    EXPECT_EQ(l->Range(1)->text(), "12月31日");
    // The month box and the month figures belong to the billing month mode, so a date range hides
    // them.
    EXPECT_FALSE(l->tukiBox->isVisible());
    EXPECT_FALSE(l->LabelHeader(0)->isVisible());
    // December has no slips. The list still opens, with empty rows and a message.
    EXPECT_EQ(dialogs.alerts().last(), "対象がありません。");
    EXPECT_EQ(l->Hizuke(0)->text(), "");

    // Month mode: 13 is a billing month, 14 is not.
    ASSERT_TRUE(guitest::showAndActivate(f));
    f->ModeBox->setFocus();
    guitest::flush();
    f->ModeBox->setCurrentIndex(0);
    sendKey(key::Enter);
    sendKey(key::Enter);
    ASSERT_EQ(focus(), f->eGetudo);
    dialogs.clear();
    typeText("14");
    sendKey(key::Enter);
    EXPECT_EQ(dialogs.alerts(), QStringList{"範囲は１から１３です。"});
    // The focus has moved on to the button in spite of the warning; pressing it is refused and
    // leads back to the month box.
    sendKey(key::Enter);
    EXPECT_EQ(focus(), f->eGetudo);
    f->eGetudo->setText(QStringLiteral("13"));
    f->DispCommand->setFocus();
    guitest::flush();
    sendKey(key::Enter);
    EXPECT_EQ(l->pMonth, 13);
    EXPECT_EQ(l->list().rowCount(), 1);
}

// Characters that are not part of a number are dropped, so "1a2" gives 12. Halves go to the even
// neighbour, 1.5 and 2.5 both to 2. Empty text counts as 0, and 99,999 is held at 32,767, the
// largest 16-bit value.
TEST_F(RangeDialog, BoxValues)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {{"1a2", 12}, {"", 0}, {"4", 4}, {"1.5", 2}, {"2.5", 2}, {"-3", -3}, {"99999", 32767}};
    for (const auto& c : cases)
        EXPECT_EQ(Daichou_frm::boxValue(QString::fromUtf8(c.text)), c.value) << c.text;
}

// The supplier ledger has its own labels and categories and no destinations, so Enter goes from
// the partner directly to the month.
TEST_F(RangeDialog, SupplierLedgerHasNoDestinationRow)
{
    auto* f = open("Sdc");
    EXPECT_EQ(f->Label(0)->caption(), "仕入先分類");
    EXPECT_EQ(f->Label(1)->caption(), "仕入先");
    EXPECT_EQ(entries(f->cbox(0)), (QStringList{"すべて選択", "問屋"}));
    sendKey(key::Enter);
    pickFirst();
    sendKey(key::F6);
    auto* help = ui::FormRegistry::find<Help_frm>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->pState, "Sbn");
    EXPECT_EQ(f->cbox(0)->currentText(), "問屋");
    sendKey(key::Enter);
    ASSERT_EQ(focus(), f->cbox(1));
    EXPECT_FALSE(f->cbox(2)->isVisible());
    f->cbox(1)->setCurrentIndex(0);
    sendKey(key::Enter);
    EXPECT_EQ(focus(), f->eGetudo);
    typeText("4");
    sendKey(key::Enter);
    Global::gMode = QStringLiteral("Dur");   // another screen changed it meanwhile
    sendKey(key::Enter);
    auto* l = list();
    ASSERT_NE(l, nullptr);
    // The display puts the dialog's own mode back before the list is filled. With the other
    // screen's value the list would not open as a supplier ledger.
    EXPECT_EQ(Global::gMode, "Sdc");
    EXPECT_EQ(l->pTorCode, 20);
    EXPECT_EQ(l->Title->caption(), "2024年度仕入先元帳");
    EXPECT_EQ(l->LabelHeader(1)->caption(), "支払額");
    EXPECT_EQ(l->list().rowCount(), 2);
    EXPECT_EQ(l->Kubun(0)->text(), "振込");
    EXPECT_EQ(l->Kubun(1)->text(), "仕入");
}

// Opens the list directly, without the dialog, to test its rows, keys and messages. Double clicks
// lead on to two slip forms, so both are registered before a list is shown.
class LedgerScreen : public RangeDialog {
protected:
    void SetUp() override
    {
        RangeDialog::SetUp();
        ui::FormRegistry::registerScreen<Slip_frm>(QStringLiteral("Slip_frm"));
        ui::FormRegistry::registerScreen<Cashier_frm>(QStringLiteral("Cashier_frm"));
    }
    // Sets the fields the dialog would set and then calls Init, which fills the list from them; a
    // field changed after Init would not be in the rows already shown.
    ListDaichou_frm* show(const char* mode, int tor, int nou, int month)
    {
        Global::gMode = QString::fromLatin1(mode);
        auto* l = ui::FormRegistry::load<ListDaichou_frm>();
        l->pMode = QStringLiteral("Getudo");
        l->pTorCode = tor;
        l->pNouCode = nou;
        l->pMonth = int16_t(month);
        l->Init();
        EXPECT_TRUE(guitest::showAndActivate(l));
        return l;
    }
    static void doubleClick(QWidget* w)
    {
        QTest::mouseDClick(w, Qt::LeftButton);
        guitest::flush();
    }
};

// The kind of row decides the form: a sales line opens the slip form in mode Dur, a receipt the
// cash form in mode Dny, each with the number kept for that row.
TEST_F(LedgerScreen, DoubleClickOnADateOpensItsSlipAndAnEmptyRowNothing)
{
    auto* l = show("Tdc", 10, 0, 4);
    // Row 0: transfer receipt 2; row 1: sales slip 7.
    doubleClick(l->Hizuke(1));
    auto* s = ui::FormRegistry::find<Slip_frm>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->loadedMode(), "Dur");
    EXPECT_EQ(s->model.shownDno, 7);
    EXPECT_EQ(Global::gCaller, "LstDaichou");

    // The slip window took over as the active one, so the list is brought back before the next
    // click.
    ASSERT_TRUE(guitest::showAndActivate(l));
    doubleClick(l->Hizuke(0));
    auto* c = ui::FormRegistry::find<Cashier_frm>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->loadedMode(), "Dny");
    EXPECT_EQ(c->slipMode(), slips::CashMode::Edit);
    EXPECT_EQ(c->ebox(0)->text().trimmed(), "2");

    // A row below the last keeps no slip.
    ui::FormRegistry::unload<Cashier_frm>();
    // Both forms are unloaded so that the checks below can only find one opened by the last click.
    ui::FormRegistry::unload<Slip_frm>();
    ASSERT_TRUE(guitest::showAndActivate(l));
    // Customer 10 has six rows in April, so row 10 is visible but empty.
    doubleClick(l->Hizuke(10));
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Slip_frm>());
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Cashier_frm>());
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(u',').toStdString();
}

TEST_F(LedgerScreen, SupplierRowsOpenPurchaseAndPaymentSlips)
{
    // Gives purchase slip 1 a header, so that the form opened from its row has a slip to load.
    exec("INSERT INTO Dsr (Dno, Hizuke, TanCode, SbnCode, SirCode, Tekiyo, SNo, Kubun, EigCode)"
         " VALUES (1, '2024-04-18', 1, 1, 20, ' ', 0, 0, 1)");
    auto* l = show("Sdc", 20, 0, 4);
    EXPECT_EQ(l->rowMark(0), "*");
    // Row 0 is the marked payment and row 1 the purchase, newest first; the purchase opens in mode
    // Dsr and the payment in mode Dsh.
    doubleClick(l->Hizuke(1));
    auto* s = ui::FormRegistry::find<Slip_frm>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->loadedMode(), "Dsr");
    EXPECT_EQ(s->model.shownDno, 1);
    ASSERT_TRUE(guitest::showAndActivate(l));
    doubleClick(l->Hizuke(0));
    auto* c = ui::FormRegistry::find<Cashier_frm>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->loadedMode(), "Dsh");
    EXPECT_EQ(c->slipMode(), slips::CashMode::Edit);
}

// Twenty days with two lines each make 40 rows, and the screen shows 15, so the bar ends at 40 -
// 15 = 25.
TEST_F(LedgerScreen, ScrollBarPagesAndKeys)
{
    for (int d = 1; d <= 20; ++d)
        for (int e = 1; e <= 2; ++e)
            line("Dud", 100 + d, e, QDate(2024, 4, d), 4, 12, 0, "X", "品", 1, 10, 10);
    auto* l = show("Tdc", 12, 0, 4);
    EXPECT_EQ(l->Bar->maximum(), 25);
    EXPECT_EQ(l->Bar->value(), 0);
    // Position 25 skips the 24 lines of the 20th down to the 9th and one line of the 8th, so the
    // top row is the second line of 8 April. The bottom row, index 14, is the oldest line, from
    // slip 101.
    l->Bar->setValue(25);
    guitest::flush();
    EXPECT_EQ(l->Hizuke(0)->text(), "04月08日");
    EXPECT_EQ(l->rowDno(14), 101);

    l->Bar->setFocus();
    guitest::flush();
    sendKey(key::Right);
    EXPECT_EQ(focus(), l->Command);
    sendKey(key::Up);
    EXPECT_EQ(focus(), l->Bar);

    // F9 prints and F10 exports from the scroll bar; the page shown stays.
    {
        // The recorder and the opener live only in this block, so they are gone before the list is
        // closed.
        print::Recorder rec;
        QStringList opened;
        excel::ScopedOpener opener([&](const QString& path) {
            opened << path;
            return true;
        });
        sendKey(key::F9);
        EXPECT_EQ(rec.pages().size(), 1u);
        sendKey(key::F10);
        EXPECT_EQ(opened.size(), 1);
        // Print and export go oldest first while the screen lists newest first, so the page shown
        // must come through both unchanged.
        EXPECT_EQ(l->Hizuke(0)->text(), "04月08日");
        EXPECT_EQ(focus(), l->DoExcel);
    }
    l->Bar->setFocus();
    guitest::flush();
    sendKey(key::Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<ListDaichou_frm>());
}

// A modal preview or message takes the keyboard away. Afterwards the list must be active with the
// scroll bar focused, or the next key would not reach it.
TEST_F(LedgerScreen, TheKeyboardIsBackOnTheListAfterThePreviewAndThePrint)
{
    auto* l = show("Tdc", 10, 0, 4);
    ASSERT_EQ(focus(), l->Bar);
    // Resets the flag in its destructor, so preview mode does not leak into later tests when the
    // block is left early.
    struct PreviewMode {
        PreviewMode() { Global::gPreviewMode = true; }
        ~PreviewMode() { Global::gPreviewMode = false; }
    };
    {
        PreviewMode preview;
        int shown = 0;
        // Armed before F9 because the preview blocks that call. It counts only a window with the
        // expected object name, and Esc closes the window in either case.
        guitest::whenModal([&](QWidget* w) {
            shown += w->objectName() == u"printTest";
            sendKey(key::Escape);
        });
        sendKey(key::F9);
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(l->isActiveWindow());
        EXPECT_EQ(focus(), l->Bar);
    }
    // No printer here: a PDF, its path told.
    sendKey(key::F9);
    EXPECT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(l->isActiveWindow());
    EXPECT_EQ(focus(), l->Bar);
    // Esc closing the list shows that the keys really arrive there, beyond what the focus widget
    // reports.
    sendKey(key::Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<ListDaichou_frm>());
}

TEST_F(LedgerScreen, NothingFoundRefusesPrintAndExport)
{
    auto* l = show("Tdc", 12, 0, 4);
    EXPECT_EQ(dialogs.alerts(), QStringList{"対象がありません。"});
    // The header boxes still show, with "-" for the missing month row.
    EXPECT_TRUE(l->LabelHValue(0)->isVisible());
    EXPECT_EQ(l->LabelHValue(0)->text(), "-");
    l->Command->setFocus();
    guitest::flush();
    sendKey(key::F9);
    sendKey(key::F10);
    // One message came when the list opened empty, and F9 and F10 add one each.
    EXPECT_EQ(dialogs.alerts().size(), 3);
    EXPECT_EQ(dialogs.alerts().last(), "対象がありません。");
}

// Destination 1 is billed through customer 10 and has no month figures of its own, so all seven
// boxes are hidden. Destination 2 is billed separately and shows its own.
TEST_F(LedgerScreen, DestinationBilledThroughTheCustomerHasNoHeaderBoxes)
{
    auto* l = show("Tdc", 10, 1, 4);
    EXPECT_EQ(l->TorName->caption(), "得意先Ａ 東店");
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(l->LabelHValue(i)->isVisible()) << i;
    auto* sep = show("Tdc", 10, 2, 4);
    EXPECT_TRUE(sep->LabelHValue(6)->isVisible());
    EXPECT_EQ(sep->LabelHValue(6)->text().trimmed(), "2,470");
}

} // namespace
