#pragma once
// The first office as the slip tests run it: tax at 10 % since 2000, closing at month end; where
// numbered, its sales slips numbered from 57 and its receipts from 1.
#include "common/Global.h"
#include "common/dbAccess.h"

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
