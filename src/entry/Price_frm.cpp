/*
 * Fits the shared price grid to a key of one partner, either a customer or a supplier. The mode
 * copied at construction decides, through isCustomer, the price table, the partner table, the key
 * field and the messages, so these switch together. typedKey checks that the code can be stored,
 * and unknownKey then checks that the partner exists.
 */
#include "entry/Price_frm.h"

#include "entry/SaveRetry.h"
#include "runtime/Convert.h"
#include "common/Global.h"
#include "common/UtilityLookups.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"

const QString Price_frm::RefusedTor = QStringLiteral("得意先コードに不適切な数値です。");
const QString Price_frm::RefusedSir = QStringLiteral("仕入先コードに不適切な数値です。");
const QString Price_frm::UnknownTor = QStringLiteral("得意先コードが登録されていません。");
const QString Price_frm::UnknownSir = QStringLiteral("仕入先コードが登録されていません。");

Price_frm::Price_frm() : myTable(Global::gMode)
{
    QString title;
    QString partner;
    if (myTable == QLatin1String("Tka")) {
        title = QStringLiteral("得意先別単価の設定");
        partner = QStringLiteral("得意先");
    } else if (myTable == QLatin1String("Ska")) {
        title = QStringLiteral("仕入先別単価の設定");
        partner = QStringLiteral("仕入先");
    }
    // One key row puts the product in ebox(1) and the price in ebox(2).
    build(QStringLiteral("単価"), title,
          {{0, partner, &sTorNamae, QStringLiteral("sTorNamae")}});
}

QString Price_frm::priceTable() const
{
    return isCustomer() ? QStringLiteral("Tka") : QStringLiteral("Ska");
}

QString Price_frm::partnerTable() const
{
    return isCustomer() ? QStringLiteral("Tor") : QStringLiteral("Sir");
}

PriceGrid::Key Price_frm::typedKey() const
{
    const std::optional<double> n = keyNumber(ebox(0)->text());
    // Refuses 12.5 as not whole and 3000000000 as beyond 32 bits (the highest is 2147483647), so
    // the cast below stays defined. An empty box gives 0, which is left to unknownKey.
    if (!n || !convert::fitsInt32(*n))
        throw entry::SaveRefused(isCustomer() ? RefusedTor : RefusedSir);
    const QString field = isCustomer() ? QStringLiteral("TorCode") : QStringLiteral("SirCode");
    return {{field, Value::int32(static_cast<int32_t>(*n))}};
}

std::optional<PriceGrid::Refusal> Price_frm::unknownKey(const Key& key) const
{
    const Value& code = key.front().value;
    // Code 0 is refused without a query. A table name cannot be bound as a parameter, so it is
    // joined in from the two fixed names of partnerTable, while the code itself is bound.
    if (code.toLong() == 0
        || dbAccess::gDB.scalar(QStringLiteral("SELECT 1 FROM ") + partnerTable()
                                    + QStringLiteral(" WHERE Code = ?"),
                                {code})
               .isNull())
        return Refusal{0, isCustomer() ? UnknownTor : UnknownSir};
    return std::nullopt;
}

bool Price_frm::lookUp(int index)
{
    if (index == 0)
        return pick(0, partnerTable(), QStringLiteral("ALL"), QString());
    return pick(index, QStringLiteral("Hin"), QString(), QString());
}

// The index is not needed: the only key box is ebox(0), so confirming it completes the key and the
// list can follow at once.
void Price_frm::confirmKey(int /*index*/)
{
    sTorNamae->setText(options::getNamae(partnerTable(), Utility::toLng(ebox(0)->text())));
    fillList();
}

void Price_frm::clearDisplay()
{
    PriceGrid::clearDisplay();
    sTorNamae->clear();
}
