#pragma once
// Which sales lines a customer's bill holds. A destination with Nou.SeiFlag 2 is billed on its
// own; the customer row holds its own slips and those of the destinations billed through it.
#include "posting/Ledger.h"

#include <QString>

namespace reports {

// The slip's destination, for the conditions below; needs the line's header joined as Dur.
inline const QString DestinationJoin =
    QStringLiteral("LEFT JOIN Nou ON Nou.TorCode = Dur.TorCode AND Nou.Code = Dur.NouCode");

// A destination billed through its customer.
inline const QString ThroughCustomer = QStringLiteral("COALESCE(Nou.SeiFlag, 1) <> 2");

// A line of the customer row's bill.
inline const QString CustomerBill = QStringLiteral("(COALESCE(Dur.NouCode, 0) = 0 OR ") + ThroughCustomer
    + QLatin1Char(')');

// The rows `columns` (of the lines Dud) of one customer's bill, as the customer ledger counts
// them: a line counts for its header's customer and destination (posting::saleCustomerSql), so
// a listing adds up to the ledger's figures beside it. `destination` empty: the customer row's
// bill (CustomerBill), where a line without a header counts, as it always did, for the customer
// it names. `customer` and `destination` are SQL parameters ("?4"); `slips` keeps the lines found
// through their headers (Dur joined), `headerless` the lines without one.
inline QString customerBillLines(const QString& columns, const QString& customer, const QString& destination,
                                 const QString& slips, const QString& headerless)
{
    QString sql = QStringLiteral("SELECT %1 FROM Dur CROSS JOIN Dud ON Dud.EigCode = Dur.EigCode AND Dud.Dno = Dur.Dno "
                                 "%2 WHERE %3 = %4 AND %5 AND ")
                      .arg(columns, DestinationJoin, posting::saleCustomerSql(QStringLiteral("Dur")), customer, slips);
    if (!destination.isEmpty())
        return sql + QStringLiteral("Dur.NouCode = ") + destination;
    return sql + CustomerBill
        + QStringLiteral(" UNION ALL SELECT %1 FROM Dud WHERE Dud.TorCode = %2 AND %3 AND NOT EXISTS "
                         "(SELECT 1 FROM Dur WHERE Dur.EigCode = Dud.EigCode AND Dur.Dno = Dud.Dno)")
              .arg(columns, customer, headerless);
}

} // namespace reports
