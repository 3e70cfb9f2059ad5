#pragma once
// Cashier_frm: the receipt and payment slip screen. Its kind is taken from gMode once, when it
// loads ("Dny" receipts from customers, anything else payments to suppliers); an opener that
// needs the other kind closes it first (screens::loadForMode, through KindScreen).
//
// Header (the entry controller's nine items): slip number, year, month, day, category,
// partner, destination (receipts only; taken out of the Enter order for payments), staff,
// billing number. Six rows of kind dKubun, text dNaiyou and amount dGaku with their total
// dGakukei, and beside them the partner's ledger of the fiscal year: carry-over dKurikoshi,
// per month the sales with tax (Refers) and the receipts (Results), the closing day, and the
// balance dZandaka.
//
// The slip itself is read, checked, saved and cancelled by slips::CashStore; this screen maps
// it onto the controls:
// - Slip number Enter: empty or "0" takes the office's next number; anything else must pass
//   Utility::parseSlipNo. A stored slip is shown ("参照", EDIT), a free number starts a new
//   one ("新規", dated gCashDate). Only the number so confirmed is replaced by a save or
//   deleted by F2 and DeleteSlip.
// - F10 saves; the screen is cleared and the next number offered only when it stored.
//   A refused save puts the focus where the fault is.
// - Leaving the partner on another customer refills the destinations with nothing chosen.
// - F10 in dKurikoshi writes the carried-over balance of the chosen partner (and
//   destination) into the first fiscal month and rolls it through the year, in one
//   transaction.
//
// Opening a stored slip from another screen (the ledger list): set gMode, load, ZoomForm and
// show the screen, then
//   f->ebox(0)->setText(QString::number(dno));
//   int key = ui::key::Enter;
//   f->ebox_KeyDown(0, key, 0);
#include "common/Screens.h"
#include "entry/EntryHost.h"
#include "slips/CashStore.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

class Cashier_frm : public EntryHost, public screens::KindScreen {
    Q_OBJECT
public:
    Cashier_frm();

    static constexpr int RowCount = 6;

    ui::Lintel* Title = nullptr;
    QLabel* EigName = nullptr;
    QLabel* weekday = nullptr;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};    // captions
    ui::ControlArray<ui::Lintel> RowNo{"RowNo"};      // "１" .. "６"
    ui::ControlArray<QComboBox> dKubun{"dKubun"};
    ui::ControlArray<QLineEdit> dNaiyou{"dNaiyou"};
    ui::ControlArray<QLineEdit> dGaku{"dGaku"};
    QLabel* dGakukei = nullptr;
    QLineEdit* dKurikoshi = nullptr;
    ui::ControlArray<ui::Lintel> MonthName{"MonthName"};   // " 4 月" ..
    ui::ControlArray<QLabel> Refers{"Refers"};
    ui::ControlArray<QLabel> SimeDay{"SimeDay"};           // the closing day, twelve times
    ui::ControlArray<QLabel> Results{"Results"};
    QLabel* dZandaka = nullptr;
    ui::ControlArray<QPushButton> Command{"Command"};  // close, F1, F10, F6, F3, F4
    QPushButton* DeleteSlip = nullptr;

    // The public key handler of the header text boxes (see the file comment).
    void ebox_KeyDown(int Index, int& KeyCode, int Shift) override;

    // --- what the controller and the screen call ---------------------------------------------
    // Saves as F10 does (without clearing); true when stored.
    bool Register(const QString& aMode) override;
    // Rows, total, panel amounts, carry-over and weekday emptied; no destinations.
    void clearDisplay() override;
    bool deleteRec() override { return false; }   // F2 and DeleteSlip only
    void SumGaku();
    void InputZero();

    void dispSlip(const slips::CashSlip& slip);
    // The partner's ledger of the current office (destination 0: the customer itself).
    void dispBalance(int32_t partner, int32_t nouCode);
    void registerKurikoshi();
    // The customer's destinations billed separately, after "得意先"; false (and the list
    // empty) when it has none. Nothing chosen afterwards.
    bool fillNouCombo(int32_t torCode);
    void deleteRow(int r);
    void insertRow(int r);
    void funcKey(int& KeyCode);
    // F6 in the slip number: category, partner, then one of its slips; "" when cancelled.
    QString showSlipList();

    // The values shown, as the store reads them.
    slips::CashSlip currentSlip() const;

    bool receipts() const { return store.table() == slips::CashTable::Dny; }
    slips::CashMode slipMode() const { return slipMode_; }
    int32_t confirmedNo() const { return confirmedNo_; }
    int curRow() const { return curRow_; }
    const std::array<int16_t, 12>& fiscalMonths() const { return fiscalMonths_; }

    // --- KindScreen --------------------------------------------------------------------------
    QString loadedMode() const override { return store.tableName(); }

protected:
    void cbox_KeyDown(int Index, int& KeyCode, int Shift) override;
    void cbox_LostFocus(int Index);
    void dKubun_KeyDown(int Index, int& KeyCode, int Shift);
    void dNaiyou_KeyDown(int Index, int& KeyCode, int Shift);
    void dGaku_KeyDown(int Index, int& KeyCode, int Shift);
    void dKurikoshi_KeyDown(int& KeyCode, int Shift);
    void Command_Click(int Index);
    void DeleteSlip_Click();
    void EigName_MouseDown(int Button);

private:
    void buildHeader();
    void buildRows();
    void buildPanel();
    void buildFooter();
    // Keys every row field shares; true when handled.
    bool rowCommonKey(int Index, int& KeyCode);
    bool slipNoEnter();
    bool save();
    void focusRefusal(const slips::CashRefusal& r);
    void fillPartners(int32_t category);
    void partnerLeft();
    void lookup(int Index);
    void clearRow(int r);
    void copyRow(int from, int to);
    int32_t partnerCode() const;
    int32_t nouCode() const;
    bool askDelete() const;

    slips::CashStore store;
    slips::CashMode slipMode_ = slips::CashMode::Empty;
    int32_t confirmedNo_ = 0;
    int curRow_ = 0;
    int32_t nouFor_ = -1;   // the customer whose destinations the list holds
    std::array<int16_t, 12> fiscalMonths_{};
};
