#pragma once
// Slip_frm: the sales and purchase slip screen. Its kind is taken from gMode once, when it
// loads ("Dur" sales, anything else purchases) and stays for its life; an opener that needs
// the other kind closes it first (screens::loadForMode does, through KindScreen).
//
// The slip itself (lines, tax, totals, function keys, checks, save and delete) is the widget-
// free SlipModel `model`; this screen builds the controls, implements SlipHost over them and
// serves the header:
// - Slip number: Enter on an empty box or "0" takes the office's next number; any other text
//   must pass Utility::parseSlipNo ("伝票番号が不正です。" otherwise). A stored slip of the
//   current office is shown ("参照", EDIT); a free number starts a new slip ("新規", the
//   numbering notice when it is not the office's next number). F6 picks a partner, then one of
//   its slips from SlipList_frm, and loads it as if typed.
// - Every new slip, recall and clear starts from a clean header: category and transaction-
//   type lists refilled, the partner list holding all partners, no destinations, no terms.
// - Partner left with another partner than the one whose terms are held: its terms, closing
//   day, tax notice, category (when none is chosen) and destinations (none chosen) are taken,
//   and every line's tax and the totals are worked out again for them (so is a date box that
//   is left), so the screen shows what F10 stores;
//   left on the same partner, a chosen destination stays. Then its staff when none is chosen,
//   and the billing-month check of the date.
// - Transaction type: the entries carry their role, 0 credit and 1 cash (a recalled slip's one
//   entry carries its stored Kubun); a cash choice shows the box light orange.
// - On a recalled slip the category, partner, destination and transaction-type boxes ignore
//   Left, Right, Page Up/Down, Home, End, Delete and Help.
// - F1..F15 in a header box go to model.funcKey; Esc closes; a right click on the office name
//   switches to the next office.
//
// The six line rows (fKubun, fHinCode ... fZei, ZeiInfo, LineNo) and the scroll bar Bar are
// built here and read and written by the model (which keeps the lines). Their keys, focus
// handling, hints and the product lookup are in SlipLineEntry.cpp: Enter and the arrows walk a
// slip through the rows, Enter in the amount box of line 15 saves it; the kind, code, name,
// quantity, price and second-amount boxes make their row model.curRow.
//
// F9 on a sales slip prints its delivery note after the save (printAfterSave: the style window
// SlipSelect_frm when settings row 385 exists, then Slip_prn with the printer dialog).
//
// Opening a stored slip from another screen (the ledger list): set gMode and gCaller, load,
// ZoomForm and show the screen, then
//   f->ebox(0)->setText(QString::number(dno));
//   int key = ui::key::Enter;
//   f->ebox_KeyDown(0, key, 0);
// Closing brings ListDaichou_frm forward when gCaller is "LstDaichou" and it is loaded, else
// main_menu.
#include "common/Screens.h"
#include "entry/EntryHost.h"
#include "slips/SlipHost.h"
#include "slips/SlipModel.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

class Slip_frm : public EntryHost, public slips::SlipHost, public screens::KindScreen {
    Q_OBJECT
public:
    Slip_frm();

    slips::SlipModel model;

    ui::Lintel* Title = nullptr;
    QLabel* EigName = nullptr;
    QLabel* weekday = nullptr;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};   // 0..21, field captions
    QLabel* fZeiTuuchi = nullptr;
    QLabel* MSimebi = nullptr;
    QLabel* Label1 = nullptr;                        // "日" after the closing day
    ui::ControlArray<QLabel> Label{"Label"};         // 1..3 date units; 30..32, 25, 26, 33 totals
    ui::ControlArray<ui::Lintel> LineNo{"LineNo"};
    ui::ControlArray<QComboBox> fKubun{"fKubun"};
    ui::ControlArray<QLineEdit> fHinCode{"fHinCode"};
    ui::ControlArray<QLineEdit> fHinNamae{"fHinNamae"};
    ui::ControlArray<QLineEdit> fSuu{"fSuu"};
    ui::ControlArray<QLineEdit> fSTanka{"fSTanka"};
    ui::ControlArray<QLineEdit> fSGaku{"fSGaku"};
    ui::ControlArray<QLineEdit> fTanka{"fTanka"};
    ui::ControlArray<QLineEdit> fGaku{"fGaku"};
    ui::ControlArray<QLineEdit> fZei{"fZei"};
    ui::ControlArray<QLabel> ZeiInfo{"ZeiInfo"};
    QScrollBar* Bar = nullptr;
    ui::ControlArray<QPushButton> Command{"Command"};   // 0 close, 1 clear (F1), 2 save (F10)
    QPushButton* DeleteSlip = nullptr;
    QPushButton* lineDel = nullptr;
    QPushButton* lineIns = nullptr;
    QPushButton* Command2 = nullptr;                   // "一覧(F6)", caption only
    QLineEdit* ToolTipTextBox = nullptr;                // hint bubble of the line fields

    static const QString CashColorName;   // light orange of a cash slip's transaction type

    // The public key handler of the header text boxes (see the file comment).
    void ebox_KeyDown(int Index, int& KeyCode, int Shift) override;

    // --- what the controller calls ---------------------------------------------------------
    // Saves with the model's mode (the controller's own mode stays "VIEW").
    bool Register(const QString& pMode) override;
    // "CLEAR": lines and header emptied, the next number offered.
    void clearDisplay() override;
    // Deleting goes through F2 and DeleteSlip only.
    bool deleteRec() override { return false; }

    void InputZero() { model.InputZero(); }
    // Shows a stored slip: header, partner terms, lines and totals; mode EDIT.
    void dispSlip(const slips::StoredSlip& slip);

    // The transaction type's background: light orange for cash, else invalid (normal).
    QColor tradeTypeColor() const { return tradeCash_ ? QColor(255, 224, 192) : QColor(); }
    // Whose terms the screen holds (0: none).
    int32_t termsPartner() const { return termsPartner_; }
    // Beeps so far (an empty partner left forwards).
    int beeps() const { return beeps_; }

    // The text box of row r (0..5).
    QLineEdit* rowBox(int row, slips::RowBox box) const;

    // --- KindScreen --------------------------------------------------------------------------
    QString loadedMode() const override { return model.hdrTable(); }

    // --- SlipHost ----------------------------------------------------------------------------
    QString rowText(int row, slips::RowBox box) const override;
    void setRowText(int row, slips::RowBox box, const QString& text) override;
    int rowKubun(int row) const override;
    void setRowKubun(int row, int kubun) override;
    void setRowTaxCaption(int row, const QString& caption) override;
    void setLineNo(int row, const QString& text) override;
    void focusRowKubun(int row) override;
    void focusRowBox(int row, slips::RowBox box) override;
    void setBarValue(int value) override;
    void setTotal(slips::TotalLabel label, const QString& text) override;
    QString slipNoText() const override;
    void setSlipNoText(const QString& text) override;
    void selectSlipNo() override;
    QString dateText(slips::DatePart part) const override;
    void selectYear() override;
    int32_t categoryCode() const override;
    int32_t partnerCode() const override;
    void focusPartner() override;
    int destinationCount() const override;
    bool destinationChosen() const override;
    int32_t destinationCode() const override;
    void focusDestination() override;
    int16_t tradeType() const override;
    int32_t staffCode() const override;
    QString memoText() const override;
    QString billNoText() const override;
    void clearHeader() override;
    // F9 on a sales slip: the style choice (settings row 385), the printer dialog and the
    // delivery note of the slip saved under dno (Slip_prn). A print error is told in the alert
    // window; the slip stays saved and the screen goes on.
    void printAfterSave(int32_t dno) override;

    // --- line entry (SlipLineEntry.cpp) ------------------------------------------------------
    // Looks the code of row `row` up in Hin and fills the row with the product and the
    // partner's special price; a code not found stays selected, nothing else changes.
    void lookupHin(int row);
    // ZeiInfo(row) from the class of the line the row shows.
    void showZeiInfo(int row);
    // The hint bubble under a control (an empty text hides it).
    void showHint(QWidget* control, const QString& text);
    void hideHint();

protected:
    void fKubun_KeyDown(int Index, int& KeyCode, int Shift);
    void fHinCode_KeyDown(int Index, int& KeyCode, int Shift);
    void fHinNamae_KeyDown(int Index, int& KeyCode, int Shift);
    void fSuu_KeyDown(int Index, int& KeyCode, int Shift);
    void fSTanka_KeyDown(int Index, int& KeyCode, int Shift);
    void fTanka_KeyDown(int Index, int& KeyCode, int Shift);
    void fSGaku_KeyDown(int Index, int& KeyCode, int Shift);
    void fGaku_KeyDown(int Index, int& KeyCode, int Shift);
    void fZei_KeyDown(int Index, int& KeyCode, int Shift);

    void cbox_KeyDown(int Index, int& KeyCode, int Shift) override;
    // A date box left: the lines' taxes follow the date (the rate switch) at once.
    void ebox_LostFocus(int Index) override;
    void cbox_LostFocus(int Index);
    void Form_Unload(bool& cancel) override;
    void Command_Click(int Index);
    void DeleteSlip_Click();
    void EigName_MouseDown(int Button);
    void Bar_Change(int value);

private:
    bool sales() const { return model.store().sales(); }
    void buildHeader();
    void buildRows();
    void buildFooter();
    // Category, partner, destination and transaction-type lists, captions and terms as new.
    void resetHeader();
    void fillTradeTypes();
    void fillPartners(int32_t category);
    void setTradeCash(bool cash);
    void takeTerms(int32_t code);
    void partnerLeft();
    // Slip-number Enter; false when the number was refused (the key is then spent).
    bool slipNoEnter();
    QString showSlipList();
    void lookup(int Index);
    void beep();
    // line entry
    void bindLineFields();
    void showKindHint(int row);
    void openPriceList(int row);
    // False (and the focus on the kind box) when the row has no kind.
    bool kindTest(int row);
    void confirmRow(int row, bool recompute);
    void nextLine(int row);
    void focusBox(int row, slips::RowBox box);
    void plainNumber(int row, slips::RowBox box);
    void masked(int row, slips::RowBox box);

    bool tradeCash_ = false;
    int32_t termsPartner_ = 0;
    int beeps_ = 0;
    bool settingBar_ = false;
    bool clearing_ = false;   // clearHeader at work
};
