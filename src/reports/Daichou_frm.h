#pragma once
// Daichou_frm, the ledger range dialog (台帳範囲) of the customer ledger (gMode "Tdc") and the
// supplier ledger ("Sdc", read when the dialog loads): a billing month or a date range, a
// category, a partner and, for customers, a destination. The display button hands the choice
// to ListDaichou_frm and shows it; the dialog stays open behind it.
//
// Keys: Enter and Up move through the controls (Tab and Shift+Tab count as Enter and Up); F6
// in a combo box opens the lookup; Delete there clears the choice; Esc closes the dialog.
// The month and day boxes warn as they are left when out of range; the display button checks
// them again and refuses with the same messages.
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Lintel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class Daichou_frm : public ui::Form {
    Q_OBJECT
public:
    Daichou_frm();

    static const QString MonthRangeText;     // "範囲は１から１２です。"
    static const QString DayRangeText;       // "範囲は１から３１です。"
    static const QString GetudoRangeText;    // "範囲は１から１３です。"

    // A box's number: its digits, "." and "-", read as a 16-bit whole number (halves to even,
    // too large clamps); an empty box is 0.
    static int16_t boxValue(const QString& text);

    const QString& myMode() const { return myMode_; }
    const QString& myKind() const { return myKind_; }

    QComboBox* ModeBox;
    ui::Lintel* Lintel1;
    ui::ControlArray<ui::Lintel> Label{"Label"};
    ui::ControlArray<QComboBox> cbox{"cbox"};
    QLineEdit* StartMonth;
    QLineEdit* StartDay;
    QLineEdit* EndMonth;
    QLineEdit* EndDay;
    ui::ControlArray<QLabel> LabelDay{"LabelDay"};
    QLineEdit* eGetudo;
    QLabel* LabelMonth;
    QPushButton* DispCommand;

    void DispCommand_Click();

private:
    void setCategoryCombo(const QString& sql, int index);
    QLineEdit* monthBox() const;
    void focusBox(QLineEdit* box);
    void lookup(int index);
    // Shows the box's range message when its value is out of range.
    bool rangeOk(QLineEdit* box);
    void showPartnerRows();

    void ModeBox_KeyDown(int& keyCode, int shift);
    void ModeBox_LostFocus();
    void cbox_KeyDown(int index, int& keyCode, int shift);
    void cbox_LostFocus(int index);
    void box_KeyDown(QLineEdit* box, int& keyCode, int shift);
    void DispCommand_KeyDown(int& keyCode, int shift);

    QString myMode_;
    QString myKind_;
};
