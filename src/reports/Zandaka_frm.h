#pragma once
// Zandaka_frm: the receivable (mode "Uza", 売掛残高一覧) and payable (mode "Kza", 買掛残高一覧)
// balances of one billing month of the current office.
#include "reports/PartnerMonthScreen.h"

class Zandaka_frm : public PartnerMonthScreen {
    Q_OBJECT
public:
    Zandaka_frm() : PartnerMonthScreen(reports::ListKind::Balance) {}
};
