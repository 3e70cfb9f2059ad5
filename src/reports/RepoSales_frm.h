#pragma once
// RepoSales_frm: the sales (mode "Uza", 売上一覧表) and purchases (mode "Kza", 仕入一覧表) of
// one billing month of the current office, per partner.
#include "reports/PartnerMonthScreen.h"

class RepoSales_frm : public PartnerMonthScreen {
    Q_OBJECT
public:
    RepoSales_frm() : PartnerMonthScreen(reports::ListKind::Sales) {}
};
