/*
 * Holds the storage of the shared variables and one function that sets them all back, so that a
 * second start-up sees nothing of the first.
 */
#include "common/Global.h"

namespace Global {

Currency gZeiritu;
Currency gNewZeiritu;
QDate gZeiChangeDate;
int16_t gFirstMonth = 0;
int16_t gLastMonth = 0;
QString gMode;
QString gCaller;
int16_t gEigCode = 0;
QString gEigName;
int16_t gWareki = 0;
int16_t gSime = 0;
QDateTime gSlipDate;
QDateTime gCashDate;
int32_t gNendo = 0;
bool gNendoFile = false;
QString gPassword;
Currency gScale;
bool gPreviewMode = false;
int16_t gSlipPrnSel = 0;
int16_t gSeikyuPrnSel = 0;
bool gTaiwanMode = false;
bool gQebMode = false;

// Start values are repeated here by hand: a variable added above needs its line here too, or it
// keeps its old value. The dates go back to null, not to some default day.
void resetToStartValues()
{
    gZeiritu = Currency();
    gNewZeiritu = Currency();
    gZeiChangeDate = QDate();
    gFirstMonth = 0;
    gLastMonth = 0;
    gMode.clear();
    gCaller.clear();
    gEigCode = 0;
    gEigName.clear();
    gWareki = 0;
    gSime = 0;
    gSlipDate = QDateTime();
    gCashDate = QDateTime();
    gNendo = 0;
    gNendoFile = false;
    gPassword.clear();
    gScale = Currency();
    gPreviewMode = false;
    gSlipPrnSel = 0;
    gSeikyuPrnSel = 0;
    gTaiwanMode = false;
    gQebMode = false;
}

}
