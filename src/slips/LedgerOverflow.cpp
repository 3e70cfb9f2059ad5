/*
 * Words the refusal of a ledger amount that is out of range and throws it: refuse passes the text
 * of message to the exception, and message adds the line from slipText when the place carries a
 * slip.
 */
#include "slips/LedgerOverflow.h"

#include "entry/SaveRetry.h"

#include <QStringList>

namespace LedgerOverflow {

QString message(const Place& p)
{
    static const QString sep = QStringLiteral("　");
    QStringList account;
    switch (p.ledger) {
    case Ledger::Product:
        account << QStringLiteral("商品台帳") << QStringLiteral("商品 ") + p.code;
        break;
    case Ledger::Customer:
        account << QStringLiteral("得意先台帳") << QStringLiteral("得意先 ") + p.code;
        // A nonzero destination adds its own part, so customer 100 with destination 2 names both,
        // while customer 100 alone goes straight on to the office.
        if (p.nouCode != 0)
            account << QStringLiteral("納入先 ") + QString::number(p.nouCode);
        break;
    case Ledger::Supplier:
        account << QStringLiteral("仕入先台帳") << QStringLiteral("仕入先 ") + p.code;
        break;
    }
    account << QStringLiteral("営業所 ") + QString::number(p.eigCode) << QString::number(p.month) + QStringLiteral("月分");
    QString text = QStringLiteral("金額が大きすぎるため、台帳に書き込めません。") + QLatin1Char('\r') + account.join(sep);
    if (p.slip)
        text += QLatin1Char('\r') + slipText(*p.slip);
    return text;
}

QString slipText(const Slip& slip)
{
    // Indexed by the value of SlipKind, so the order must stay Sales, Purchase, Receipt, Payment,
    // and a new kind needs its text here.
    static const char16_t* const kinds[] = {u"売上伝票", u"仕入伝票", u"入金伝票", u"支払伝票"};
    static const QString sep = QStringLiteral("　");
    return QString::fromUtf16(kinds[int(slip.kind)]) + sep + QStringLiteral("営業所 ") + QString::number(slip.eigCode)
        + sep + QStringLiteral("伝票No.") + QString::number(slip.dno);
}

void refuse(const Place& place)
{
    throw entry::SaveRefused(message(place));
}

}
