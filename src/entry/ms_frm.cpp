/*
 * Runs one code-table screen for whichever of five tables the global mode names. The constructor
 * looks the mode up in a fixed list, hands the matching code to the base class, then adds the
 * controls before the form and table are loaded. The overrides put an upper limit on the code
 * around the base class's own checks and supply this screen's texts.
 */
#include "entry/ms_frm.h"

#include "entry/SaveRetry.h"
#include "common/Global.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityValues.h"
#include "ui/KeyCodes.h"

#include <stdexcept>

namespace {

struct TableTexts {
    const char* code;
    const char* title;
    const char* name;
    const char* abbreviation;
};

// The tables this screen may open: the SQL takes its table name from here only.
constexpr TableTexts Tables[] = {
    {"Hbn", "商品分類マスター", "分類名", "分類略称"},
    {"Sbn", "仕入先分類マスター", "分類名", "分類略称"},
    {"Tbn", "得意先分類マスター", "分類名", "分類略称"},
    {"Cku", "地区マスター", "地区名称", "地区略称"},
    {"Chi", "地位マスター", "地位名", "地位略称"},
};

// Called first in the base initialiser, so a mode that matches no entry throws before the base
// class is constructed.
const TableTexts& textsFor(const QString& mode)
{
    for (const TableTexts& t : Tables)
        if (mode == QLatin1String(t.code))
            return t;
    throw std::invalid_argument("ms_frm: no code table for mode \"" + mode.toStdString() + "\"");
}

} // namespace

const QString ms_frm::CodeTooLarge = CodeMaster::RefusedCode + QLatin1Char('\r')
    + QStringLiteral("32000以下にしてください。");

ms_frm::ms_frm() : CodeMaster(QLatin1String(textsFor(Global::gMode).code))
{
    const TableTexts& t = textsFor(tableCode());
    addStandardControls(QString::fromUtf8(t.title),
                        {QStringLiteral("コード"), QStringLiteral("ふりがな"),
                         QString::fromUtf8(t.name), QString::fromUtf8(t.abbreviation)},
                        0);
    formLoad(4, 4, 0, true);
    openTable();
}

void ms_frm::checkEntries()
{
    // Tested ahead of the base checks, so an oversized code gets this message first: 32000 passes,
    // 32001 throws.
    if (Utility::valText(ebox(0)->text()) > MaxCode)
        throw entry::SaveRefused(CodeTooLarge);
    CodeMaster::checkEntries();
}

QString ms_frm::renumberedPrefix() const
{
    return QStringLiteral("マスターは、No.");
}

QString ms_frm::deleteQuestionTail() const
{
    return QStringLiteral("を削除してよろしいですか？");
}

void ms_frm::ebox_LostFocus(int Index)
{
    CodeMaster::ebox_LostFocus(Index);
    if (Index == 0 && Utility::valText(ebox(0)->text()) > MaxCode) {
        Utility::alertBox(CodeTooLarge);
        Utility::selectAllText(ebox(0));
    }
}

void ms_frm::Command_Click(int Index)
{
    // Returning from this branch keeps index 4 from reaching the base class.
    if (Index == 4) {
        // The list button does what F6 in the code box does.
        ebox(0)->setFocus();
        int key = ui::key::F6;
        ebox_KeyDown(0, key, 0);
        return;
    }
    CodeMaster::Command_Click(Index);
}
