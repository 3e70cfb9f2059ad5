/*
 * Puts the staff master's own parts on CodeMaster: a level box as fifth item, its 16-bit check,
 * and the field TanLevel in both directions. The constructor builds the screen and opens the
 * table; the overrides supply what differs for this table.
 */
#include "entry/Tan_frm.h"

#include "dao/dbAccessValues.h"
#include "entry/SaveRetry.h"
#include "runtime/Format.h"
#include "common/UtilityValues.h"
#include "ui/InputMethod.h"

namespace {

constexpr int LevelBox = 4;
const QString LevelFormat = QStringLiteral("###");

} // namespace

const QString Tan_frm::RefusedLevel = QStringLiteral("レベルに不適切な数値です。");

Tan_frm::Tan_frm() : CodeMaster(QStringLiteral("Tan"))
{
    addStandardControls(QStringLiteral("担当者"),
                        {QStringLiteral("コード"), QStringLiteral("フリガナ"),
                         QStringLiteral("担当者名"), QStringLiteral("担当者略名"),
                         QStringLiteral("レベル")},
                        1);
    addEbox(LevelBox, QStringLiteral("04_N###"), BoxLeft, rowTop(LevelBox), 600, 300);
    ui::im::setOff(ebox(LevelBox));
    // Five items in five text boxes are announced here, so the level box has to be added before
    // this call.
    formLoad(5, 5, 0, true);
    openTable();
}

void Tan_frm::checkEntries()
{
    CodeMaster::checkEntries();
    if (!fitsField(ebox(LevelBox)->text()))
        throw entry::SaveRefused(RefusedLevel);
}

void Tan_frm::writeExtraFields()
{
    // The value is narrowed to 16 bits here, which is why checkEntries refuses a level that does
    // not fit.
    myrs.setField(QStringLiteral("TanLevel"), Value::int16(Utility::toInt(ebox(LevelBox)->text())));
}

void Tan_frm::displayExtraFields()
{
    const double level = dbAccess::nzNum(myrs.field(QStringLiteral("TanLevel"))).toDouble();
    ebox(LevelBox)->setText(format::number(level, LevelFormat));
}

QString Tan_frm::renumberedPrefix() const
{
    return QStringLiteral("担当者は、No.");
}

QString Tan_frm::deleteQuestionTail() const
{
    return QStringLiteral("を削除してもよろしいですか？");
}

void Tan_frm::Command_Click(int Index)
{
    if (Index == 4)
        return;   // the lookup is F6 in the code box
    CodeMaster::Command_Click(Index);
}
