/*
 * Fills combo boxes with fixed choice lists or with rows of the Nou table, pairing each entry with
 * an integer code in its item data. The fixed lists share one path: fill with signals blocked,
 * number the entries, then select the first with signals on again. The deposit-type list numbers
 * its entries itself from 0, and the Nou list takes its codes from the database and ends with no
 * selection.
 */
#include "common/UtilityChoices.h"

#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

#include <initializer_list>

namespace comboSetting {

namespace {

// Empties the box and adds the entries without emitting index changes for the intermediate
// states (a non-editable box would otherwise select the first entry on its own).
void fillSilently(QComboBox* box, const QStringList& texts)
{
    // Blocks signals only until this function returns, so the caller's own selection afterwards is
    // announced.
    const QSignalBlocker blocker(box);
    box->clear();
    for (const QString& t : texts)
        box->addItem(t);
    // Back to no selection: if entry 0 stayed current, the later setCurrentIndex(0) would change
    // nothing and emit nothing.
    box->setCurrentIndex(-1);
}

// A fixed list: entries in order, item data 1, 2, 3, ..., entry 0 selected. The item data is
// set before the selection so that a handler of the index change already reads the code.
void fixedList(QComboBox* box, const QStringList& texts)
{
    fillSilently(box, texts);
    setItemDataSeq(box);
    box->setCurrentIndex(0);
}

} // namespace

void clearCbox(QComboBox* box)
{
    // Signals are not blocked here, unlike in fillSilently, so handlers of the box can run while
    // it is emptied.
    box->clear();
}

void setItemDataSeq(QComboBox* box)
{
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, i + 1, Qt::UserRole);
}

void setCboxRemitType(QComboBox* box) { fixedList(box, {"電信", "文書"}); }

void setCboxBankRel(QComboBox* box) { fixedList(box, {"同銀行", "他銀行", "他支局"}); }

void setCboxRounding(QComboBox* box) { fixedList(box, {"切り捨て", "四捨五入", "切り上げ"}); }

void setCboxRoundUnit(QComboBox* box)
{
    fixedList(box, {"円未満", "10円未満", "百円未満", "千円未満"});
}

void setCboxHonorific(QComboBox* box) { fixedList(box, {"様", "御中"}); }

void setCboxCollectMonth(QComboBox* box) { fixedList(box, {"当月", "翌月", "翌々月"}); }

void setCboxTradeType(QComboBox* box) { fixedList(box, {"売掛", "現金"}); }

void setCboxPayKind(QComboBox* box)
{
    fixedList(box, {"現  金", "小切手", "振  込", "手  形", "相  殺", "調  整"});
}

void setCboxTaxType(QComboBox* box) { fixedList(box, {"外税", "内税", "非課税"}); }

void setCboxReflect(QComboBox* box) { fixedList(box, {"反映しない", "反映する"}); }

void setCboxAccountType(QComboBox* box)
{
    // The empty entry stands for code 0, so position and code are equal here; fixedList would
    // number it 1 and shift the other codes.
    fillSilently(box, {"", "普通", "当座"});
    for (int i = 0; i < 3; ++i)
        box->setItemData(i, i, Qt::UserRole);
    box->setCurrentIndex(0);
}

void setCboxFeeBearer(QComboBox* box) { fixedList(box, {"相手", "当社"}); }

void setCboxTaxUnit(QComboBox* box)
{
    fixedList(box, {"請求書毎", "納品書毎", "明細行毎", "免税"});
}

void setCboxBillTo(QComboBox* box) { fixedList(box, {"得意先", "納入先"}); }

void setCboxCalendar(QComboBox* box) { fixedList(box, {"和暦", "西暦"}); }

void setCboxSortOrder(QComboBox* box, const QString& kind)
{
    // The first entry is common to every kind, so code 1 means the same order everywhere, while 2
    // and 3 depend on the kind.
    QStringList texts{"ｺｰﾄﾞ順"};
    if (kind == "URI" || kind == "TAN")
        texts << "売上順" << "全ての得意先";
    else if (kind == "KAI")
        texts << "買上順" << "全ての仕入先";
    fixedList(box, texts);
}

void setCboxNou(QComboBox* box, int32_t torCode)
{
    // Emptied before the query, so a database error leaves an empty box rather than another
    // customer's destinations.
    fillSilently(box, {});
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        "SELECT Code, Tenmei, Ryaku FROM Nou WHERE TorCode = ? ORDER BY Code",
        {Value::int32(torCode)});
    // The blocker inside fillSilently has already ended, and adding the first row would otherwise
    // select it and emit an index change.
    const QSignalBlocker blocker(box);
    while (!rs.eof()) {
        const QString text = Utility::trimBlanks(dbAccess::nzStr(rs.field("Ryaku")).toText()) + " " +
                             Utility::trimBlanks(dbAccess::nzStr(rs.field("Tenmei")).toText());
        box->addItem(text, int(rs.field("Code").toLong()));
        rs.moveNext();
    }
    // Undoes the automatic selection of the first row while signals are still blocked, so the
    // caller hears nothing until a choice is made.
    box->setCurrentIndex(-1);
}

} // namespace comboSetting
