// F9 on a sales slip: the style choice, the printer step and the delivery note of the slip as
// saved, read back from a PDF; errors and cancels leave the slip saved and the screen cleared.
#include "SlipLinesFixture.h"

#include "print/PB.h"
#include "print/Session.h"
#include "slips/SlipSelect_frm.h"
#include "slips/Slip_prn.h"
#include "support/PdfText.h"
#include "support/PrinterDialog.h"

namespace {

using namespace ui::key;

class SlipPrint : public SlipLines {
protected:
    enum class Step { Print, Cancel, Fail };

    void SetUp() override
    {
        SlipLines::SetUp();
        Global::gSlipPrnSel = 4;
        pdf = folder.filePath(QStringLiteral("note.pdf"));
        previous = print::setTargetFactory([this](const QString& report, bool withDialog) {
            calls << report;
            printSteps.push_back(withDialog);
            styleWhilePrinting = Global::gSlipPrnSel;
            if (step == Step::Fail)
                throw print::PrintError(482, QStringLiteral("プリンタエラー"));
            return step == Step::Cancel ? nullptr : print::pdfSurface(pdf);
        });
    }
    void TearDown() override
    {
        print::setTargetFactory(previous);
        SlipLines::TearDown();
    }
    // A one-line slip of customer 8 (no destinations) saved with F9.
    void saveWithF9(const char* kind = "Dur", int partner = 8)
    {
        ui::FormRegistry::clear();
        start(kind, partner);
        product(0, QStringLiteral("12"));
        row(1);
        guitest::sendKey(F9);
    }
    QStringList text() const
    {
        const auto pages = pdftext::pages(pdf);
        return pages.empty() ? QStringList() : pages[0];
    }
    static bool contains(const QStringList& page, const char* s)
    {
        return pdftext::contains(page, QString::fromUtf8(s));
    }

    QString pdf;
    print::TargetFactory previous;
    Step step = Step::Print;
    QStringList calls;
    std::vector<bool> printSteps;   // withDialog of each print session
    int16_t styleWhilePrinting = 0;
};

TEST_F(SlipPrint, F9PrintsTheDeliveryNoteOfTheSlipAsSaved)
{
    start("Dur", 7, 1);
    product(0, QStringLiteral("12"));     // 500 + tax 50
    product(1, QStringLiteral("AB-1"));   // 1,100 with its tax of 100
    exec("INSERT INTO Dur (Dno, TorCode, EigCode) VALUES (20, 9, 1)");   // taken meanwhile
    row(2);
    guitest::sendKey(F9);

    EXPECT_EQ(printSteps, std::vector<bool>{true});
    EXPECT_FALSE(print::PB().NoReduce);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dud WHERE Dno = 21"), 2);
    const QStringList page = text();
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(contains(page, "納品書"));
    EXPECT_TRUE(contains(page, "七商店 本店 様")) << page.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(contains(page, "納入先：第一倉庫"));
    EXPECT_TRUE(contains(page, "伝票No.21"));
    EXPECT_TRUE(contains(page, "2024年6月3日"));
    EXPECT_TRUE(contains(page, "12 十二番 1 500.00 500")) << page.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(contains(page, "AB-1 英字品 1 1,100.00 1,100"));
    EXPECT_TRUE(contains(page, "税抜合計額 1,500"));
    EXPECT_TRUE(contains(page, "消費税額 150"));
    EXPECT_TRUE(contains(page, "総合計額 1,650"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("22"));
    EXPECT_EQ(focus(), s->ebox(0));
}

TEST_F(SlipPrint, ANumberWiderThanItsColumnPrintsAsStars)
{
    header("Dur", 30, QDate(2024, 6, 3), 8, 0);
    exec("INSERT INTO Dud (Dno, Eda, Kubun, HinCode, HinNamae, Suu, UTanka, UGaku, ZeiGaku, ZeiFlag, EigCode) "
         "VALUES (30, 1, 0, '0000000000012', '大口', 1, ?, ?, 0, 3, 1), "
         "(30, 2, 0, '0000000000034', '小口', 2, 1000000, 2000000, 0, 3, 1)",
         {Value(Currency::fromUnits(12345678901LL)), Value(Currency::fromUnits(12345678901LL))});
    EXPECT_TRUE(Slip_prn::PrintSlip(30));
    const QStringList page = text();
    EXPECT_TRUE(contains(page, "12 大口 1 ************ ***********")) << page.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(contains(page, "34 小口 2 100.00 200"));
    EXPECT_TRUE(contains(page, "総合計額 ***********"));
}

TEST_F(SlipPrint, StyleChoiceAndPrinterStep)
{
    // no style row: straight to the printer step, the style as it was
    saveWithF9();
    EXPECT_EQ(printSteps, std::vector<bool>{true});
    EXPECT_EQ(styleWhilePrinting, 4);

    // a chosen style holds while printing and is put back afterwards
    exec("INSERT INTO zSysFunc (Code, Contents) VALUES (385, '1:A,3:C')");
    guitest::whenModal([](QWidget*) {
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    });
    saveWithF9();
    EXPECT_EQ(printSteps.size(), 2u);
    EXPECT_EQ(styleWhilePrinting, 3);
    EXPECT_EQ(Global::gSlipPrnSel, 4);

    // Esc in the style window: no printer step; the slip is saved and the screen cleared
    guitest::whenModal([](QWidget*) { guitest::sendKey(Escape); });
    saveWithF9();
    EXPECT_EQ(printSteps.size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dur WHERE TorCode = 8"), 3);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("23"));
    EXPECT_EQ(s->fHinCode(0)->text(), QString());

    // printer step cancelled: nothing printed, the style as before F9
    QFile::remove(pdf);
    step = Step::Cancel;
    guitest::whenModal([](QWidget*) { guitest::sendKey(Enter); });
    saveWithF9();
    EXPECT_EQ(printSteps.size(), 3u);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(Global::gSlipPrnSel, 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dur WHERE TorCode = 8"), 4);

    // a purchase slip is saved without any print step
    saveWithF9("Dsr", 5);
    EXPECT_EQ(printSteps.size(), 3u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dsr"), 1);
    EXPECT_FALSE(ui::FormRegistry::isLoaded<SlipSelect_frm>());
}

TEST_F(SlipPrint, TheKeyboardIsBackOnTheSlipAfterTheStyleAndPrinterDialogs)
{
    print::setTargetFactory({});   // the real printer step
    exec("INSERT INTO zSysFunc (Code, Contents) VALUES (385, '1:A,3:C')");
    PrinterDialog printer;
    for (const bool printing : {false, true}) {
        SCOPED_TRACE(printing);
        printer.pdfPath = printing ? pdf : QString();
        guitest::whenModal([](QWidget*) { guitest::sendKey(Enter); });   // the style window
        saveWithF9();
        guitest::flush();
        EXPECT_TRUE(s->isActiveWindow());
        EXPECT_EQ(focus(), s->ebox(0));
    }
    EXPECT_EQ(printer.shown, 2);
    EXPECT_TRUE(contains(text(), "納品書"));
}

TEST_F(SlipPrint, APrintErrorIsToldAndTheScreenGoesOn)
{
    step = Step::Fail;
    saveWithF9();
    EXPECT_EQ(printSteps.size(), 1u);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("エラー：482プリンタエラー")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dur WHERE Dno = 20"), 1);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("21"));
    EXPECT_EQ(Global::gSlipPrnSel, 4);
}

}
