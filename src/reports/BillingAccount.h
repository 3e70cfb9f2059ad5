#pragma once
// Which sales lines a customer's bill holds. A destination with Nou.SeiFlag 2 is billed on its
// own; the customer row holds its own slips and those of the destinations billed through it.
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

} // namespace reports
