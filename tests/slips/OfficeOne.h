#pragma once
// The first office and a new slip on it, as the slip tests run them.
#include "FakeSlipHost.h"
#include "common/Global.h"
#include "common/dbAccess.h"
#include "slips/SlipModel.h"

// Tax at 10 % since 2000, closing at month end; where numbered, its sales slips numbered from 57
// and its receipts from 1.
inline void enterOfficeOne(bool numbered)
{
    Global::gEigCode = 1;
    Global::gZeiritu = Currency(10);
    Global::gNewZeiritu = Currency(10);
    Global::gZeiChangeDate = QDate(2000, 1, 1);
    Global::gSime = 31;
    if (numbered)
        dbAccess::gDB.execute(QStringLiteral("UPDATE Eig SET DurNo = 57, DsrNo = 1 WHERE Code = 1"));
}

// A new slip on the screen numbered no, dated 2024-06-15, for customer 7 whose closing day is
// closingDay; where sorted, in category 2 by staff 3.
inline void startSlip(FakeSlipHost& h, slips::SlipModel& m, const QString& no, int16_t closingDay, bool sorted)
{
    m.initLines();
    m.setNewMode();
    h.slipNo = no;
    h.year = QStringLiteral("2024");
    h.month = QStringLiteral("6");
    h.day = QStringLiteral("15");
    h.partner = 7;
    if (sorted) {
        h.category = 2;
        h.staff = 3;
    }
    m.terms = {1, 1, 3, closingDay};
}
