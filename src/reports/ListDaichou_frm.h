#pragma once
// ListDaichou_frm, the ledger list (元帳): the rows of reports/LedgerList.h fifteen at a time,
// newest first, with the month's header boxes. The range dialog Daichou_frm writes the public
// variables, sets gMode, calls Init and shows the screen.
//
// Keys: on the scroll bar Esc closes, F9 prints, F10 exports, Left/Right go to the print
// button; on the print button the arrows go to the scroll bar, F9 prints, F10 exports, Esc
// closes. A double click on a row's date opens its slip (Slip_frm or Cashier_frm) with
// gCaller "LstDaichou"; an empty row does nothing.
#include "reports/LedgerList.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Lintel.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

class ListDaichou_frm : public ui::Form {
    Q_OBJECT
public:
    ListDaichou_frm();

    // Written by the caller before Init.
    QString pMode;
    int32_t pTorCode = 0;
    int32_t pNouCode = 0;
    int16_t pMonth = 0;
    int16_t sTuki = 0, sHi = 0, eTuki = 0, eHi = 0;

    // Builds the listing for the variables and gMode and shows its first page;
    // "対象がありません。" when nothing is found.
    void Init();

    ui::Lintel* Title;
    ui::Lintel* TorName;
    QLabel* tukiBox;
    ui::ControlArray<QLabel> Range{"Range"};
    ui::ControlArray<ui::Lintel> LabelHeader{"LabelHeader"};
    ui::ControlArray<QLabel> LabelHValue{"LabelHValue"};
    ui::ControlArray<QLabel> Hizuke{"Hizuke"};
    ui::ControlArray<QLabel> Kubun{"Kubun"};
    ui::ControlArray<QLabel> fHinNamae{"fHinNamae"};
    ui::ControlArray<QLabel> fSuu{"fSuu"};
    ui::ControlArray<QLabel> fTanka{"fTanka"};
    ui::ControlArray<QLabel> fGaku{"fGaku"};
    QScrollBar* Bar;
    QPushButton* Command;
    QPushButton* DoExcel;

    reports::LedgerList& list() { return list_; }
    // The slip number and mark kept for row i of the page shown.
    int32_t rowDno(int i) const { return dno_[size_t(i)]; }
    QString rowMark(int i) const { return mark_[size_t(i)]; }

    void Command_Click();
    void DoExcel_Click();
    void Hizuke_DblClick(int index);

protected:
    void Form_Unload(bool& cancel) override;

private:
    void showPage(int top);
    bool listKey(int& keyCode);
    void Bar_KeyDown(int& keyCode, int shift);
    void Command_KeyDown(int& keyCode, int shift);

    reports::LedgerList list_;
    std::array<int32_t, reports::LedgerList::PageRows> dno_{};
    std::array<QString, reports::LedgerList::PageRows> mark_;
};
