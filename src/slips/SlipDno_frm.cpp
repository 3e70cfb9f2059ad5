/*
 * Shows five counters from the Eig row with Code 1 in a column of boxes and writes them back
 * together. The constructor builds the controls, binds the keys and fills the boxes once; the key
 * handlers then move the focus, close the form or call saveNumbers. That checks all five boxes
 * before a single UPDATE stores them. Box index, Fields entry, label and UPDATE parameter share
 * one order, so a change to one must be made in the others.
 */
#include "slips/SlipDno_frm.h"

#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilitySlipNo.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "entry/SaveRetry.h"
#include "ui/InputMethod.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <array>

namespace {

constexpr int BoxCount = 5;
// Box i holds this field of Eig.
const std::array<const char*, BoxCount> Fields{"DsrNo", "DurNo", "DshNo", "DnyNo", "SeikyuNo"};

}

const QString SlipDno_frm::EigErrorMessage = QStringLiteral("Eigマスターのエラーです。");

SlipDno_frm::SlipDno_frm()
{
    const QString title = QStringLiteral("伝票番号");
    setCaption(title);
    ui::setTwips(this, 0, 0, 5400, 4200);
    Title = new ui::Lintel(title, this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 3000, 420);

    const QStringList labels{QStringLiteral("仕入伝票No."), QStringLiteral("売上伝票No."), QStringLiteral("支払伝票No."),
                             QStringLiteral("入金伝票No."), QStringLiteral("請求書No.")};
    for (int i = 0; i < BoxCount; ++i) {
        // The boxes stand 420 twips apart, from 720 for box 0 to 2400 for box 4. The confirmation
        // row continues from BoxCount: 720 + 2100 + 120 = 2940.
        const int top = 720 + i * 420;
        auto* l = Lintel.add(i, new ui::Lintel(labels[i], this));
        ui::setTwips(l, 360, top, 1500, 300);
        auto* e = ebox.add(i, new QLineEdit(this));
        ui::setTwips(e, 2000, top, 1200, 300);
        e->setFont(ui::classicFont(ui::font::Gothic, 10));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui::im::setOff(e);
        if (i > 0)
            setTabOrder(ebox(i - 1), e);
    }
    auto* confirm = Lintel.add(5, new ui::Lintel(QStringLiteral("確認"), this));
    ui::setTwips(confirm, 2000, 720 + BoxCount * 420 + 120, 600, 300);
    RecField = new QLineEdit(this);
    RecField->setObjectName(QStringLiteral("RecField"));
    ui::setTwips(RecField, 2640, 720 + BoxCount * 420 + 120, 560, 300);
    setTabOrder(ebox(BoxCount - 1), RecField);
    message = new ui::Lintel(QStringLiteral("ESC:戻る"), this);
    message->setObjectName(QStringLiteral("message"));
    ui::setTwips(message, 240, 3600, 4900, 300);

    ebox.onKeyDown([this](int i, int& k, int s) { ebox_KeyDown(i, k, s); });
    ui::onKeyDown(RecField, [this](int& k, int s) { RecField_KeyDown(k, s); });

    dao::Recordset rs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM Eig WHERE Code = 1"));
    // Without the row the boxes stay blank and the form still opens. Saving then stops at the
    // number check, or, once numbers are typed in, at the row count in saveNumbers.
    if (rs.eof()) {
        Utility::alertBox(EigErrorMessage);
    } else {
        for (int i = 0; i < BoxCount; ++i)
            ebox(i)->setText(Utility::fmtRight(dbAccess::nzNum(rs[QLatin1String(Fields[i])]), QStringLiteral("#####0")));
    }
    rs.close();
    ebox(0)->setFocus();
    ebox(0)->selectAll();
}

void SlipDno_frm::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    // The mapping runs before the switch, so a Tab takes the case of whatever key it is mapped to.
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    switch (KeyCode) {
    case ui::key::Enter:
    case ui::key::Down:
        KeyCode = 0;
        if (Index < BoxCount - 1)
            Utility::selectAllText(ebox(Index + 1));
        else
            RecField->setFocus();
        break;
    case ui::key::Up:
        KeyCode = 0;
        // In box 0 the key is used up and the focus stays where it is.
        if (Index > 0)
            Utility::selectAllText(ebox(Index - 1));
        break;
    case ui::key::Escape:
        KeyCode = 0;
        unload();
        break;
    case ui::key::F10:
        KeyCode = 0;
        saveNumbers();
        break;
    default:
        break;
    }
}

void SlipDno_frm::RecField_KeyDown(int& KeyCode, int /*Shift*/)
{
    switch (KeyCode) {
    case ui::key::Up:
        KeyCode = 0;
        Utility::selectAllText(ebox(BoxCount - 1));
        break;
    case ui::key::Enter:
        KeyCode = 0;
        saveNumbers();
        break;
    case ui::key::Escape:
        KeyCode = 0;
        unload();
        break;
    default:
        break;
    }
}

bool SlipDno_frm::saveNumbers()
{
    // The numbers are gathered in a local array first, so a bad text in box 3 keeps boxes 0 to 2
    // from being stored as well.
    std::array<int32_t, BoxCount> numbers{};
    for (int i = 0; i < BoxCount; ++i) {
        numbers[i] = Utility::parseSlipNo(ebox(i)->text());
        if (numbers[i] == 0) {
            Utility::alertBox(QStringLiteral("伝票番号が不正です。"));
            Utility::selectAllText(ebox(i));
            return false;
        }
    }
    entry::SaveSteps steps;
    // The step captures numbers by reference and does not read the boxes, so running it again
    // would write the same values.
    steps.write = [&] {
        // An UPDATE that matches no row succeeds without storing anything, so the row is counted
        // first and its absence becomes a refusal.
        const Value rows = dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Eig WHERE Code = 1"));
        if (rows.toLong() == 0)
            throw entry::SaveRefused(EigErrorMessage);
        dbAccess::gDB.execute(QStringLiteral("UPDATE Eig SET DsrNo = ?, DurNo = ?, DshNo = ?, DnyNo = ?, SeikyuNo = ? "
                                             "WHERE Code = 1"),
                              {Value(numbers[0]), Value(numbers[1]), Value(numbers[2]), Value(numbers[3]),
                               Value(numbers[4])});
    };
    // On failure the form stays open with the typed numbers still in the boxes.
    if (!entry::saveWithRetry(dbAccess::gDB, steps))
        return false;
    unload();
    return true;
}
