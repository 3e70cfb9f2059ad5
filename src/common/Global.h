#pragma once
// The program's global state: plain shared variables, set at start-up and changed only by
// the screens that own them (one user-interface thread, so nothing guards them). The
// database handles gWorkspace, gDB and gSlipDB live in shell/dbAccess.h.
#include "runtime/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace Global {

// Consumption tax: the rate up to and including gZeiChangeDate, and the rate after it.
extern Currency gZeiritu;
extern Currency gNewZeiritu;
extern QDate gZeiChangeDate;

// First and last calendar month of the fiscal year (4 and 3 for an April start).
extern int16_t gFirstMonth;
extern int16_t gLastMonth;

// Mode code and caller mark handed by the menu and the ledger views to the screen they open.
extern QString gMode;
extern QString gCaller;

// The current business office (0 and "" when there is none).
extern int16_t gEigCode;
extern QString gEigName;

// Com.Hiz: 1 shows and takes years in the Japanese era.
extern int16_t gWareki;
// The company's closing day (31 = month end).
extern int16_t gSime;

// Dates proposed for a new sales/purchase slip and a new receipt/payment slip.
extern QDateTime gSlipDate;
extern QDateTime gCashDate;

// The fiscal year (western) whose folder holds the data, and whether the "NENDO" file
// switched on the year-folder layout.
extern int32_t gNendo;
extern bool gNendoFile;

// Stored form of the start-up password (zSysFunc row 123).
extern QString gPassword;
// Screen scale (zSysFunc row 1); 0 counts as 1.
extern Currency gScale;

// Print switches.
extern bool gPreviewMode;
extern int16_t gSlipPrnSel;
extern int16_t gSeikyuPrnSel;
extern bool gTaiwanMode;
extern bool gQebMode;

// Puts every variable above back to its start value (empty, zero, False): for tests and a
// second start-up in one process.
void resetToStartValues();

}
