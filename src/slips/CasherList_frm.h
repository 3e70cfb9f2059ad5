#pragma once
// The pick list of the receipt and payment screen: "番号" 800 (the slip number, digits only)
// and "日付" 2500 ("2003 年 4 月 15 日 火曜"); every row, the header included, 240 twips high.
// Use as PickList_frm describes: load, addRow(..., 240), pick(), unload.
#include "slips/SlipList_frm.h"

class CasherList_frm : public PickList_frm {
    Q_OBJECT
public:
    CasherList_frm();
};
