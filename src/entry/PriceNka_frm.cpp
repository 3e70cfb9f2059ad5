/*
 * Fits the shared price grid to a key of two parts, customer and destination. typedKey turns the
 * texts of the two key boxes into a customer value followed by a destination value, and unknownKey
 * relies on that order when it looks both up. confirmKey fills the name labels and lists prices
 * only from the destination box on, because the list needs both codes.
 */
#include "entry/PriceNka_frm.h"

#include "entry/SaveRetry.h"
#include "runtime/Convert.h"
#include "common/UtilityLookups.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"

const QString PriceNka_frm::RefusedTor = QStringLiteral("得意先コードに不適切な数値です。");
const QString PriceNka_frm::RefusedNou = QStringLiteral("納入先コードに不適切な数値です。");
const QString PriceNka_frm::UnknownTor = QStringLiteral("得意先コードが登録されていません。");
const QString PriceNka_frm::UnknownNou = QStringLiteral("納入先コードが登録されていません。");

PriceNka_frm::PriceNka_frm()
{
    // Two key rows put the product in ebox(2) and the price in ebox(3). The labels are handed over
    // by address because build creates them; until then both pointers are null.
    build(QStringLiteral("納入先別単価"), QStringLiteral("納入先別単価"),
          {{0, QStringLiteral("得意先"), &sTorNamae, QStringLiteral("sTorNamae")},
           {3, QStringLiteral("納入先"), &sNouNamae, QStringLiteral("sNouNamae")}});
}

PriceGrid::Key PriceNka_frm::typedKey() const
{
    const std::optional<double> tor = keyNumber(ebox(0)->text());
    // The range test must come before the cast below, since converting a double outside the 32-bit
    // range is undefined. An empty box reads as 0 and passes here; unknownKey turns it down.
    if (!tor || !convert::fitsInt32(*tor))
        throw entry::SaveRefused(RefusedTor);
    const std::optional<double> nou = keyNumber(ebox(1)->text());
    if (!nou || !convert::fitsInt32(*nou))
        throw entry::SaveRefused(RefusedNou);
    // Destination numbers are 32-bit, as Nou.Code is.
    return {{QStringLiteral("TorCode"), Value::int32(static_cast<int32_t>(*tor))},
            {QStringLiteral("NouCode"), Value::int32(static_cast<int32_t>(*nou))}};
}

std::optional<PriceGrid::Refusal> PriceNka_frm::unknownKey(const Key& key) const
{
    const Value& tor = key[0].value;
    const Value& nou = key[1].value;
    if (tor.toLong() == 0
        || dbAccess::gDB.scalar(QStringLiteral("SELECT 1 FROM Tor WHERE Code = ?"), {tor}).isNull())
        return Refusal{0, UnknownTor};
    // A destination number counts only under its customer: 5 stored for customer 10 is still
    // unknown for customer 20.
    if (nou.toLong() == 0
        || dbAccess::gDB
               .scalar(QStringLiteral("SELECT 1 FROM Nou WHERE TorCode = ? AND Code = ?"), {tor, nou})
               .isNull())
        return Refusal{1, UnknownNou};
    return std::nullopt;
}

bool PriceNka_frm::lookUp(int index)
{
    switch (index) {
    case 0:
        return pick(0, QStringLiteral("Tor"), QStringLiteral("ALL"), QString());
    case 1:
        // the destinations of the customer typed
        return pick(1, QStringLiteral("Nou"), Utility::numericText(ebox(0)->text()), QString());
    default:
        return pick(index, QStringLiteral("Hin"), QString(), QString());
    }
}

void PriceNka_frm::confirmKey(int index)
{
    if (index == 0) {
        sTorNamae->setText(options::getNamae(QStringLiteral("Tor"), Utility::toLng(ebox(0)->text())));
        return;
    }
    sNouNamae->setText(options::getNouNamae(Utility::toLng(ebox(0)->text()),
                                            Utility::toLng(ebox(1)->text())));
    fillList();
}

void PriceNka_frm::clearDisplay()
{
    PriceGrid::clearDisplay();
    sTorNamae->clear();
    sNouNamae->clear();
}
