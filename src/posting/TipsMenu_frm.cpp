/*
 * Builds the recovery window and turns its buttons and keys into calls of the posting namespace.
 * Buttons 0 to 3 read both month boxes and rebuild ledgers, 4 to 6 copy master data into the
 * ledger heads, and 7 closes the window. The work runs inside the click or key handler, so
 * progress is painted from the callback that context() installs. Rebuild failures are told by
 * runRebuild itself, whereas reflect and repair catch the database error and show it here.
 */
#include "posting/TipsMenu_frm.h"

#include "common/Global.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityValues.h"
#include "dao/DbError.h"
#include "entry/Hin_frm.h"
#include "posting/PostingRun.h"
#include "runtime/Convert.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

const QString TipsMenu_frm::RepairCode = QStringLiteral("*");

namespace {

// kReady and kDone go to the progress line and kDoneMessage to the alert. The two closing texts
// differ in their last character, so they are not interchangeable.
const QString kReady = QStringLiteral("選択してください。");
const QString kDone = QStringLiteral("終了しました．");
const QString kDoneMessage = QStringLiteral("終了しました。");
const QString kRange = QStringLiteral("範囲は１から１２です。");

// The position is the button index that Command_Click branches on, so reordering the captions
// means changing the branches too. The constructor's loop takes exactly eight.
const char* const kCaptions[] = {"伝票より全ての台帳を再作成する", "伝票より商品台帳を再作成する",
                                 "伝票より得意先台帳を再作成する", "伝票より仕入先台帳を再作成する",
                                 "台帳へ商品マスタの反映",         "台帳へ得意先マスタの反映",
                                 "台帳へ仕入先マスタの反映",       "メニューへ戻る"};

}

TipsMenu_frm::TipsMenu_frm()
{
    // Form_Load: the product master screen goes, whatever is typed in it.
    if (auto* hin = ui::FormRegistry::find<Hin_frm>())
        hin->unload();

    setCaption(QStringLiteral("データ復旧メニュー"));
    ui::setTwips(this, 0, 0, 5400, 6600);
    const QFont font = ui::classicFont(ui::font::Gothic, 11);

    // The box gets this window as parent, so Qt deletes it together with the window.
    const auto monthBox = [&](const char* name, int left) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setFont(font);
        box->setAlignment(Qt::AlignRight);
        ui::setTwips(box, left, 240, 900, 360);
        return box;
    };
    Text1 = monthBox("Text1", 600);
    Text2 = monthBox("Text2", 2760);
    for (int i = 0; i < 2; ++i) {
        auto* l = Label.add(i, new ui::Lintel(QStringLiteral("月度"), this));
        l->setFont(font);
        // 960 is the box's width of 900 plus a gap of 60, which puts the first label at 1560 and
        // the second at 3720.
        ui::setTwips(l, (i == 0 ? 600 : 2760) + 960, 300, 720, 300);
    }
    // The handlers take the key code by reference and set it to 0 once they have dealt with the
    // key.
    ui::onKeyDown(Text1, [this](int& k, int s) { Text1_KeyDown(k, s); });
    ui::onKeyDown(Text2, [this](int& k, int s) { Text2_KeyDown(k, s); });

    for (int i = 0; i < 8; ++i) {
        auto* b = Command.add(i, new QPushButton(QString::fromUtf8(kCaptions[i]), this));
        // In a dialog Qt presses an auto-default button when Enter is typed in another field. Here
        // Enter in the month boxes only moves the focus or starts the repair, so both defaults are
        // off.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFont(font);
        ui::setTwips(b, 600, 840 + i * 600, 4200, 480);
    }
    Command.onClick([this](int i) { Command_Click(i); });
    Command.onKeyDown([this](int i, int& k, int s) { Command_KeyDown(i, k, s); });

    Information = new ui::Lintel(kReady, this);
    Information->setObjectName(QStringLiteral("Information"));
    Information->setFont(ui::classicFont(ui::font::PGothic, 10));
    ui::setTwips(Information, 600, 5760, 4200, 300);

    Text1->setFocus();
}

// Refreshed at once because a run does not return to the event loop between its captions.
void TipsMenu_frm::showInformation(const QString& text)
{
    Information->setCaption(text);
    ui::refresh(Information);
}

// The callback holds a bare pointer to this window, so the context must not outlive it.
posting::PostingContext TipsMenu_frm::context()
{
    posting::PostingContext ctx = posting::PostingContext::fromGlobals();
    ctx.progress = [this](const QString& t) { showInformation(t); };
    return ctx;
}

// The range is tested before rounding, so 12.4 and 0.6 are refused although they would round to 12
// and 1, while 2.5 passes and becomes 2. On refusal month keeps its old value.
bool TipsMenu_frm::monthOf(QLineEdit* box, int16_t& month)
{
    const double v = Utility::valText(box->text());
    if (v > 12 || v < 1) {
        Utility::alertBox(kRange);
        box->setFocus();
        Utility::selectAllText(box);
        return false;
    }
    month = convert::roundToInt16(v);
    return true;
}

void TipsMenu_frm::Command_Click(int index)
{
    static const posting::RebuildLedgers modes[] = {posting::RebuildLedgers::All, posting::RebuildLedgers::Products,
                                                    posting::RebuildLedgers::Customers,
                                                    posting::RebuildLedgers::Suppliers};
    if (index >= 0 && index <= 3) {
        int16_t first = 0;
        int16_t last = 0;
        // The second box is not read when the first is refused, so only one alert appears and the
        // focus stays on the first bad box.
        if (!monthOf(Text1, first) || !monthOf(Text2, last))
            return;
        remakeDaichou(first, last, modes[index]);
    } else if (index == 4) {
        reflect(QStringLiteral("商品台帳の調整中です．"), &posting::reflectHin);
    } else if (index == 5) {
        reflect(QStringLiteral("得意先台帳の調整中です．"), &posting::reflectTor);
    } else if (index == 6) {
        reflect(QStringLiteral("仕入先台帳の調整中です．"), &posting::reflectSir);
    } else if (index == 7) {
        unload();
    }
}

void TipsMenu_frm::remakeDaichou(int16_t first, int16_t last, posting::RebuildLedgers which)
{
    // Declared outside the block so that the hourglass has ended before the closing alert waits
    // for the user.
    bool done = false;
    {
        ui::HourglassScope hourglass;
        showInformation(QStringLiteral("商品台帳の調整中です．"));
        done = posting::runRebuild(context(), {Global::gEigCode}, posting::rangeMonths(first, last), which);
        // A failure has been told: the screen no longer says it is working.
        showInformation(done ? kDone : kReady);
    }
    if (done)
        Utility::alertBox(kDoneMessage);
}

void TipsMenu_frm::reflect(const QString& caption, void (*step)(const posting::PostingContext&))
{
    showInformation(caption);
    QString failure;
    {
        ui::HourglassScope hourglass;
        try {
            step(posting::PostingContext::fromGlobals());
        } catch (const dao::DbError& e) {
            // By the time the exception arrives here the step's own transaction has ended, as
            // runErrorText requires.
            failure = posting::runErrorText(e);
        }
    }
    // The failure is shown only after the hourglass scope has closed.
    if (!failure.isEmpty()) {
        showInformation(kReady);
        Utility::alertBox(failure);
        return;
    }
    showInformation(kDone);
}

// Success is silent: the progress line is not touched and no alert follows. Only a failure is
// told.
void TipsMenu_frm::repair()
{
    QString failure;
    {
        ui::HourglassScope hourglass;
        try {
            posting::zeroNullDaichou(posting::PostingContext::fromGlobals().db);
        } catch (const dao::DbError& e) {
            failure = posting::runErrorText(e);
        }
    }
    if (!failure.isEmpty())
        Utility::alertBox(failure);
}

bool TipsMenu_frm::AfterNenjiKosin()
{
    // The boxes only display the month. The rebuild takes its month from the context's firstMonth
    // and never reads them.
    const QString month = QString::number(Global::gFirstMonth);
    Text1->setText(month);
    Text2->setText(month);
    // The namespace is needed, as the bare name would find this method and not the posting
    // function.
    return posting::AfterNenjiKosin(context(), {Global::gEigCode});
}

void TipsMenu_frm::Text1_KeyDown(int& keyCode, int)
{
    if (keyCode == ui::key::Enter) {
        keyCode = 0;
        // The code is compared with the exact text, before any reading as a month, so a space
        // beside it prevents the repair. Any other text moves on unchecked; the range test waits
        // for a rebuild button.
        if (Text1->text() == RepairCode) {
            repair();
            Text1->clear();
            Text1->setFocus();
        } else {
            Text2->setFocus();
            Utility::selectAllText(Text2);
        }
    } else if (keyCode == ui::key::Escape) {
        keyCode = 0;
        unload();
    }
}

void TipsMenu_frm::Text2_KeyDown(int& keyCode, int)
{
    if (keyCode == ui::key::Enter) {
        keyCode = 0;
        // Enter only puts the focus on the first button. The rebuild still needs a press of its
        // own.
        Command(0)->setFocus();
    } else if (keyCode == ui::key::Up) {
        keyCode = 0;
        Text1->setFocus();
        Utility::selectAllText(Text1);
    } else if (keyCode == ui::key::Escape) {
        keyCode = 0;
        unload();
    }
}

void TipsMenu_frm::Command_KeyDown(int, int& keyCode, int)
{
    // Only Escape is handled, so other keys keep their usual effect on the button.
    if (keyCode == ui::key::Escape) {
        keyCode = 0;
        unload();
    }
}
