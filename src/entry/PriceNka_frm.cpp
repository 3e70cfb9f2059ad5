#include "entry/PriceNka_frm.h"

#include "entry/SaveRetry.h"
#include "runtime/Convert.h"
#include "common/UtilityLookups.h"
#include "common/UtilityValues.h"

const QString PriceNka_frm::RefusedTor = QStringLiteral("得意先コードに不適切な数値です。");
const QString PriceNka_frm::RefusedNou = QStringLiteral("納入先コードに不適切な数値です。");

PriceNka_frm::PriceNka_frm()
{
    build(QStringLiteral("納入先別単価"), QStringLiteral("納入先別単価"),
          {{0, QStringLiteral("得意先"), &sTorNamae, QStringLiteral("sTorNamae")},
           {3, QStringLiteral("納入先"), &sNouNamae, QStringLiteral("sNouNamae")}});
}

PriceGrid::Key PriceNka_frm::typedKey() const
{
    const std::optional<double> tor = keyNumber(ebox(0)->text());
    if (!tor || !convert::fitsInt32(*tor))
        throw entry::SaveRefused(RefusedTor);
    const std::optional<double> nou = keyNumber(ebox(1)->text());
    if (!nou || !convert::fitsInt16(*nou))
        throw entry::SaveRefused(RefusedNou);
    return {{QStringLiteral("TorCode"), Value::int32(static_cast<int32_t>(*tor))},
            {QStringLiteral("NouCode"), Value::int16(static_cast<int16_t>(*nou))}};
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
                                            Utility::toInt(ebox(1)->text())));
    fillList();
}

void PriceNka_frm::clearDisplay()
{
    PriceGrid::clearDisplay();
    sTorNamae->clear();
    sNouNamae->clear();
}
