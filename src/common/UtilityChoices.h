#pragma once
// Fixed choice lists (module comboSetting): the short lists whose entries stand for the codes
// that the master, slip and settings tables store. Every reader and writer of those codes relies
// on the entry order and item data given here, so the texts and codes must not change.
//
// Convention of a fixed list: the box is emptied, the entries are added in order, the first
// entry is selected and the item data run 1, 2, 3, ... (position + 1). The deposit-type list is
// the one exception: its first entry is empty and its item data are 0, 1, 2.
// A screen stores the item data of the selected entry (Utility::cboxValue, 0 when nothing is
// selected) and shows a stored code with Utility::selectByItemData.
//
// The item data sits in the entry's Qt::UserRole as an int. Filling a box emits no
// currentIndexChanged for the entries as they are added; a fixed list emits it once, for the
// final selection of entry 0.
#include <QString>
#include <cstdint>

class QComboBox;

namespace comboSetting {

// Supplier's transfer handling (Sir.aCode): "電信" 1, "文書" 2.
void setCboxRemitType(QComboBox* box);
// Supplier's transfer category (Sir.FCode): "同銀行" 1, "他銀行" 2, "他支局" 3.
void setCboxBankRel(QComboBox* box);
// Rounding method (Hsu): "切り捨て" 1, "四捨五入" 2, "切り上げ" 3.
void setCboxRounding(QComboBox* box);
// Rounding unit (HsuType): "円未満" 1, "10円未満" 2, "百円未満" 3, "千円未満" 4.
void setCboxRoundUnit(QComboBox* box);
// Honorific (KeishoCode): "様" 1, "御中" 2.
void setCboxHonorific(QComboBox* box);
// Collection month (Tor.KTuki): "当月" 1, "翌月" 2, "翌々月" 3.
void setCboxCollectMonth(QComboBox* box);
// Transaction type of slip headers: "売掛" 1, "現金" 2. The slip screen stores the 0-based
// position of the selected entry (0 credit, 1 cash), not the item data.
void setCboxTradeType(QComboBox* box);
// Receipt and payment kinds (Kubun of receipt/payment lines, Shicode of partners):
// "現  金" 1, "小切手" 2, "振  込" 3, "手  形" 4, "相  殺" 5, "調  整" 6
// (two ASCII blanks inside every two-character kind).
void setCboxPayKind(QComboBox* box);
// Product tax class (Hin.ZeiFlag): "外税" 1, "内税" 2, "非課税" 3.
void setCboxTaxType(QComboBox* box);
// Supplier's own closing day (Sir.SimeFlag): "反映しない" 1, "反映する" 2.
void setCboxReflect(QComboBox* box);
// Deposit type (Sir.Shurui, Com.shurui1..4): "" 0, "普通" 1, "当座" 2.
void setCboxAccountType(QComboBox* box);
// Transfer fee (Sir.Tesuryo): "相手" 1, "当社" 2.
void setCboxFeeBearer(QComboBox* box);
// Tax notice (Zeituuchi): "請求書毎" 1, "納品書毎" 2, "明細行毎" 3, "免税" 4.
void setCboxTaxUnit(QComboBox* box);
// Delivery destination billing (Nou.SeiFlag): "得意先" 1, "納入先" 2.
void setCboxBillTo(QComboBox* box);
// Year display (Com.Hiz): "和暦" 1, "西暦" 2.
void setCboxCalendar(QComboBox* box);
// Order of the sales analysis: "ｺｰﾄﾞ順", then for kind "URI" or "TAN" "売上順", "全ての得意先";
// for "KAI" "買上順", "全ての仕入先"; any other kind nothing more. Item data 1 to 3.
void setCboxSortOrder(QComboBox* box, const QString& kind);

// The customer's delivery destinations, in code order: entry text trimmed Ryaku, one blank,
// trimmed Tenmei (Null as ""); item data Nou.Code. Nothing selected afterwards. Database errors
// reach the caller as dao errors.
void setCboxNou(QComboBox* box, int32_t torCode);

// Removes every entry (the box is left with nothing selected).
void clearCbox(QComboBox* box);
// Sets each entry's item data to its position + 1.
void setItemDataSeq(QComboBox* box);

} // namespace comboSetting
