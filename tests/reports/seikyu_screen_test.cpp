// The invoice screen driven with real keys: the range checks, the code boxes and their names,
// the customer lookup, the printer dialog (cancel, and a PDF read back as the golden run), a
// run that finds nothing and one that fails halfway.
#include "reports/Seikyu_frm.h"

#include "seikyu_fixture.h"

#include "entry/Help_frm.h"
#include "support/GuiTest.h"
#include "support/PdfText.h"
#include "support/PrinterDialog.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "common/UtilityValues.h"
#include "runtime/Clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

QWidget* focus()
{
    return QApplication::focusWidget();
}

// Drives a loaded invoice screen with real key presses over the standard invoice data. The printer
// dialog is replaced by a callback that either cancels or sends the run to a PDF, so a test picks
// the outcome through pdfPath before it issues.
class InvoiceScreen : public InvoiceFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it opens the work folder and inserts the customers
        // that the screen looks up.
        InvoiceFixture::SetUp();
        // The callback captures this, so it must not outlive the fixture; TearDown puts the
        // previous runner back.
        previousRunner = print::setPrintDialogRunner([this](QPrinter& printer) {
            ++dialogShown;
            // Notes the style in force while the dialog is up, since the screen may set it back
            // once the run has ended.
            styleAtDialog = Global::gSeikyuPrnSel;
            if (pdfPath.isEmpty())
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath);
            return true;
        });
        s = ui::FormRegistry::load<Seikyu_frm>();
        ASSERT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->ebox(0));
    }
    void TearDown() override
    {
        // The forms go before the base class tears down, and pending events are flushed while the
        // fixture still exists.
        ui::FormRegistry::clear();
        guitest::flush();
        print::setPrintDialogRunner(previousRunner);
        InvoiceFixture::TearDown();
    }

    // Types the boxes 0 to 3 with Enter after each and issues with Enter on the button.
    void issue(const QString& month, const QString& day, const QString& from = QString(),
               const QString& to = QString())
    {
        const QString texts[4] = {month, day, from, to};
        Utility::selectAllText(s->ebox(0));
        guitest::flush();
        for (int i = 0; i < 4; ++i) {
            // Enter on a filled box 2 copies its code into an empty box 3. Clearing box 3 on the
            // next pass removes that copy, so an empty "to" really reaches Enter as an empty box.
            s->ebox(i)->clear();
            guitest::typeText(texts[i]);
            guitest::sendKey(Enter);
        }
        // Enter on box 3 leads to the issue date in boxes 4 to 6, so the focus is set on the
        // button directly and the date stays as loaded.
        s->Command->setFocus();
        guitest::flush();
        guitest::sendKey(Enter);
    }

    print::PrintDialogRunner previousRunner;
    int dialogShown = 0;
    // Starts at a value no test sets as a style, so a run that never reached the dialog cannot
    // pass for one that did.
    int styleAtDialog = -99;
    QString pdfPath;   // empty: the dialog is cancelled
    Seikyu_frm* s = nullptr;
};

TEST_F(InvoiceScreen, LoadsEmptyWithTodaysIssueDate)
{
    EXPECT_EQ(s->caption(), QStringLiteral("請求書発行"));
    EXPECT_EQ(s->Command->text(), QStringLiteral("発 行"));
    EXPECT_EQ(s->message->caption(), QStringLiteral("Ｆ６：得意先ヘルプ"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(s->ebox(i)->text().isEmpty());
    // The date comes from the application's own clock, and its parts are expected without leading
    // zeros: April is "4", not "04".
    const QDate today = Clock::today();
    EXPECT_EQ(s->ebox(4)->text(), QString::number(today.year()));
    EXPECT_EQ(s->ebox(5)->text(), QString::number(today.month()));
    EXPECT_EQ(s->ebox(6)->text(), QString::number(today.day()));
}

// Each case has one bad box and expects one message, with the focus back on that box and its text
// selected for retyping. Day 31 is accepted with month 4 although April has 30 days, because it is
// a closing day and prints as 末.
TEST_F(InvoiceScreen, BadBoxesAreRefusedBeforeThePrinterDialog)
{
    print::Recorder rec;
    const struct {
        const char *month, *day, *from, *to;
        int box;
        QString message;
    } cases[] = {
        {"0", "31", "", "", 0, Seikyu_frm::MonthRangeMessage},
        {"13", "31", "", "", 0, Seikyu_frm::MonthRangeMessage},
        {"", "31", "", "", 0, Seikyu_frm::MonthRangeMessage},
        {"4", "0", "", "", 1, Seikyu_frm::DayRangeMessage},
        {"4", "32", "", "", 1, Seikyu_frm::DayRangeMessage},
        {"4", "31", "1a", "", 2, Seikyu_frm::CodeMessage},
        {"4", "31", "12", "3-0", 3, Seikyu_frm::CodeMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.month) + "/" + c.day + "/" + c.from + "/" + c.to);
        dialogs.clear();
        issue(c.month, c.day, c.from, c.to);
        EXPECT_EQ(dialogs.alerts(), QStringList{c.message});
        EXPECT_EQ(focus(), s->ebox(c.box));
        EXPECT_EQ(s->ebox(c.box)->selectedText(), s->ebox(c.box)->text());
    }
    // The recorder is not cleared between cases, so this covers all the refused runs together.
    EXPECT_EQ(rec.sessions(), 0);
    EXPECT_TRUE(rec.pages().empty());
}

TEST_F(InvoiceScreen, EnterInTheCodeBoxesFillsTheLastCodeAndShowsTheNames)
{
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), s->ebox(2));
    guitest::typeText(QStringLiteral("12"));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("12"));
    EXPECT_EQ(s->dTorNamae(0)->text(), QStringLiteral("得意先十二"));
    ASSERT_EQ(focus(), s->ebox(3));
    EXPECT_EQ(s->ebox(3)->selectedText(), QStringLiteral("12"));
    // The text 12 is selected, so typing replaces it and the box holds 31, not 1231.
    guitest::typeText(QStringLiteral("31"));   // no such customer: a blank
    guitest::sendKey(Enter);
    EXPECT_EQ(s->dTorNamae(1)->text(), QStringLiteral(" "));
    // A filled last code stays.
    guitest::sendKey(Up);
    // Two steps are needed, since Enter on box 3 had moved the focus on to box 4.
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->ebox(2));
    guitest::typeText(QStringLiteral("30"));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("31"));
    EXPECT_EQ(s->dTorNamae(0)->text(), QStringLiteral("得意先三十"));
    // On through the issue date to the button; Up goes back, and stops at the month.
    for (int i = 3; i < 7; ++i)
        guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->Command);
    s->ebox(1)->setFocus();
    guitest::flush();
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->ebox(0));
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->ebox(0));
}

TEST_F(InvoiceScreen, F6PicksACategoryThenOneOfItsCustomers)
{
    exec("INSERT INTO Tbn (Code, kana, Namae) VALUES (2, 'ｺ', '小売')");
    // Category 2 now holds customers 30 and 40 in that order, so one Down in its list reaches 40.
    // The others stay in category 1.
    exec("UPDATE Tor SET TbnCode = 2 WHERE Code IN (30, 40)");
    QStringList kinds;
    // A window of another type adds nothing here, so the comparison of kinds below would then
    // fail.
    auto record = [&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w))
            kinds << help->pState + QLatin1Char(':') + help->pSup1;
    };
    s->ebox(3)->setFocus();
    guitest::flush();
    // The handler must be registered before F6 is sent, because the key opens a modal window that
    // waits for input.
    guitest::whenModal([&](QWidget* w) {
        record(w);
        guitest::sendKey(Down);   // 小売
        guitest::sendKey(Enter);
        guitest::whenModal([&](QWidget* w2) {
            record(w2);
            guitest::sendKey(Down);   // its second customer, 40
            guitest::sendKey(Enter);
        });
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    guitest::flush();
    // The category list opens without a filter; the customer list gets the chosen category code,
    // 2, as its filter.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Tbn:"), QStringLiteral("Tor:2")}));
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("40"));
    EXPECT_EQ(s->dTorNamae(1)->text(), QStringLiteral("得意先四十"));
    EXPECT_EQ(focus(), s->ebox(4));   // taken as Enter

    // Esc in the category list leaves the box as it was.
    s->ebox(3)->setFocus();
    guitest::flush();
    guitest::whenModal([](QWidget*) { guitest::sendKey(Escape); });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("40"));
    EXPECT_EQ(focus(), s->ebox(3));
}

TEST_F(InvoiceScreen, CancelInThePrinterDialogPrintsNothingAndSaysNothing)
{
    // Taken before the run, so a file left behind by a cancelled print would show up as a
    // difference.
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);
    issue("4", "31");
    EXPECT_EQ(dialogShown, 1);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before);
}

TEST_F(InvoiceScreen, RangeToOnePdfThroughThePrinterDialog)
{
    pdfPath = folder.filePath(QStringLiteral("invoices.pdf"));
    issue("4", "31", "12", "30");
    EXPECT_EQ(dialogShown, 1);
    EXPECT_TRUE(dialogs.calls().empty());
    const auto pages = pdftext::pages(pdfPath);
    // Customer 20 lies inside 12 to 30 but closes on day 5, so it is left out. Customer 12 gives
    // one page and customer 30 four: the summary of destinations, its own details, and one invoice
    // each for destinations 1 and 2. Destination 3 has no amount and no lines, so it gets neither
    // a page nor a summary row.
    ASSERT_EQ(pages.size(), 5u);
    // Lines with the same product and price merge: なし 2 for 666 and 1 for 334 become 3 for 1,000,
    // while りんご stays split at 1,000 and 1,200. 値引 shows -151 on the customer's page, which fits
    // -301 / 2 = -150.5 rounded away from zero, but the stored -150 on the destination's. The
    // customer total is 1,000 + 1,199 = 2,199, without the 1,000 of separately billed destination
    // 2.
    const struct {
        const char* name;
        const char* head;
        QStringList rows;
        const char* foot;
    } expected[] = {
        {"得意先十二", "2024 4 末 (12)", {"りんご 2 1,000 2,000", "りんご 1 1,200 1,200", "みかん 8 500 4,000"},
         "7,200 720 7,920"},
        {"得意先三十", "2024 4 末 (30)", {"納入先一 1,199"}, "2,199 219 2,418"},
        {"得意先三十", "2024 4 末 (30)",
         {"ぶどう 4 250 1,000", "なし 3 333 1,000", "値引 2 -151 -301", "送料 500"}, "2,199 219 2,418"},
        {"納入先一", "2024 4 末 (30-1)", {"なし 3 333 1,000", "値引 2 -150 -301", "送料 500"}, "1,199 119 1,318"},
        {"納入先二", "2024 4 末 (30-2)", {"もも 5 200 1,000"}, "1,000 100 1,100"},
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const QStringList& p = pages[i];
        // Each invoice counts its own pages, so every page here is numbered 1 although all five
        // share one PDF.
        QStringList want{QStringLiteral("ページ 1"), QString::fromUtf8(expected[i].name),
                         QString::fromUtf8(expected[i].head)};
        want << expected[i].rows << QString::fromUtf8(expected[i].foot);
        EXPECT_EQ(p, want);
    }
}

TEST_F(InvoiceScreen, StyleListComesFirstWhenTheSettingsOfferIt)
{
    exec("INSERT INTO zSysFunc (Code, contents) VALUES (395, '1:A,2:B')");
    // 7 is neither of the offered styles 1 and 2, so reading 2 at the dialog and 7 afterwards
    // shows that the choice was applied and then undone.
    Global::gSeikyuPrnSel = 7;
    // Esc: no printer dialog, nothing printed, nothing said.
    pdfPath = folder.filePath(QStringLiteral("styled.pdf"));
    guitest::whenModal([](QWidget*) { guitest::sendKey(Escape); });
    issue("4", "31", "12");
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(dialogShown, 0);
    EXPECT_FALSE(QFile::exists(pdfPath));
    EXPECT_TRUE(dialogs.calls().empty());

    // The second style is kept while the run prints, then the setting's default is back.
    guitest::whenModal([](QWidget*) {
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    });
    issue("4", "31", "12");
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(dialogShown, 1);
    EXPECT_EQ(styleAtDialog, 2);
    EXPECT_EQ(Global::gSeikyuPrnSel, 7);
    EXPECT_EQ(pdftext::pageCount(pdfPath), 1);
}

TEST_F(InvoiceScreen, TheKeyboardIsBackOnTheButtonAfterTheStyleAndPrinterDialogs)
{
    exec("INSERT INTO zSysFunc (Code, contents) VALUES (395, '1:A,2:B')");
    PrinterDialog printer;
    // Cancelling comes first and printing second, so pdfPath still names the written file when the
    // page count is read after the loop.
    for (const bool printing : {false, true}) {
        SCOPED_TRACE(printing);
        printer.pdfPath = printing ? folder.filePath(QStringLiteral("focus.pdf")) : QString();
        guitest::whenModal([](QWidget*) { guitest::sendKey(Enter); });   // the style window
        issue("4", "31", "12");
        guitest::flush();
        EXPECT_TRUE(s->isActiveWindow());
        EXPECT_EQ(focus(), s->Command);
    }
    EXPECT_EQ(printer.shown, 2);
    EXPECT_EQ(pdftext::pageCount(printer.pdfPath), 1);
    // Escape closing the form shows that the button really receives keys, beyond what the focus
    // pointer reports.
    guitest::sendKey(Escape);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<Seikyu_frm>());
}

TEST_F(InvoiceScreen, FirstCodeAloneLimitsTheRunToThatCustomer)
{
    // pdfPath stays empty, which would cancel the dialog, yet pages are expected: a run under the
    // recorder does not depend on the dialog's answer.
    print::Recorder rec;
    issue("4", "31", "12");
    // issue() had emptied box 3 after the copy made by Enter, so this 12 was filled in again later
    // in the run.
    EXPECT_EQ(s->ebox(3)->text(), QStringLiteral("12"));
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_EQ(lines(rec.pages()[0]).at(2), "2024 4 末 (12)");
    EXPECT_TRUE(dialogs.calls().empty());

    // Without codes every customer of the closing day: 12, 30 (four), 40 (two pages), 50.
    rec.clear();
    s->ebox(2)->clear();
    s->ebox(3)->clear();
    s->Command->setFocus();
    guitest::flush();
    guitest::sendKey(Enter);
    EXPECT_EQ(rec.sessions(), 2);
    // Customer 40 needs two pages for its 22 products. Customer 50 takes two for the summary of 23
    // destinations, one for its details, where the equal 配送 lines merge, and 23 for the
    // destinations. Customer 20 closes on day 5 and stays out.
    EXPECT_EQ(rec.pages().size(), 1u + 4 + 2 + 2 + 1 + 23);
}

TEST_F(InvoiceScreen, NothingToPrintIsSaidAndAFailureEndsTheIssueKeepingWhatPrinted)
{
    print::Recorder rec;
    // A reversed range passes the box checks and simply matches no customer, so the answer is the
    // nothing-to-print message, not a code error.
    issue("4", "31", "30", "12");
    EXPECT_EQ(dialogs.alerts(), QStringList{Seikyu_frm::NothingMessage});
    EXPECT_TRUE(rec.pages().empty());

    // The summary of customer 30 cannot read how its destinations are billed.
    dialogs.clear();
    exec("ALTER TABLE Nou RENAME COLUMN SeiFlag TO SeiFlag2");
    // Customer 12 has no destinations and prints before customer 30 fails, which leaves exactly
    // one page to find.
    issue("4", "31", "12", "30");
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts()[0].startsWith(QStringLiteral("エラー："))) << dialogs.alerts()[0].toStdString();
    ASSERT_EQ(rec.pages().size(), 1u);
    EXPECT_EQ(lines(rec.pages()[0]).at(2), "2024 4 末 (12)");
    // Checked here because TearDown resets the flag itself and would hide a value left set by the
    // failed run.
    EXPECT_FALSE(print::PB().NoReduce);
}

TEST_F(InvoiceScreen, EscClosesTheScreen)
{
    // Closing may delete the form or only unload it. QPointer turns null on deletion, so either
    // outcome can be tested without touching a dead object.
    QPointer<Seikyu_frm> screen = s;
    guitest::sendKey(Escape);
    EXPECT_TRUE(!screen || screen->isUnloaded());
    // A fresh form is loaded to try Escape from the button as well as from the first box.
    s = ui::FormRegistry::load<Seikyu_frm>();
    ASSERT_TRUE(guitest::showAndActivate(s));
    s->Command->setFocus();
    guitest::flush();
    screen = s;
    guitest::sendKey(Escape);
    EXPECT_TRUE(!screen || screen->isUnloaded());
}

}
