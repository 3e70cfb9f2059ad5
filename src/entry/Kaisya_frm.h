#pragma once
// Kaisya_frm: the company record (会社マスター), the one row of Com, with the consumption-tax
// switch kept in UserOP rows 725 (switch date, yyyymmdd) and 726 (rate after it).
//
// The screen runs on the entry-form controller without a code lookup: it always edits the
// first row of Com and never deletes it. Items, by box:
//   ebox(0..7)   name, store name, short name, phone, fax, postal code, address 1 and 2
//   ebox(30)     fiscal period number Ki            ebox(8), ebox(9)  SKai, EKai (yyyymmdd)
//   ebox(10, 11) closing day Sime, payment day sDate
//   cbox(0..3)   tax notice, rounding unit, rounding method, year display (required)
//   ebox(12..16) price-rank rates Kake1..Kake5      ebox(17) Zeiritu (rate up to the switch)
//   ebox(31..33) year, month, day of the switch     ebox(34) rate after the switch
//   ebox(18..29), cbox(4..7)  four bank accounts: bank, branch, deposit type, account number
// `start` (first month, stored as sTuki) and `fin` (last month, not stored) are derived from
// SKai and EKai; they are not items and take no typing.
//
// Saving: Enter in RecField (save, clear, close), Command(2) and F10 in a text box (save,
// close), F10 in a combo box (save, stay). A save that fails is reported and closes nothing,
// so the entries stay. A save sets gZeiritu, gNewZeiritu and gZeiChangeDate at once; the other
// values reach the global state at the next start.
//
// SKai must be a real date yyyymmdd of the fiscal year gNendo (in the plain layout, of the
// year the stored period holds: isTargetYear): leaving the box checks it, and
// a save refuses a SKai that is no date, or a changed one of another year (F10 or the save
// button while in the box would otherwise store it unchecked); a valid one gives the first
// month and EKai (one year less a day). A save also refuses a record without a closing day
// (1..31), a required choice, a tax rate or the switch date and new rate (a cleared screen
// must not blank the company row): the message names the field, which gets the focus, and
// nothing is stored or changed.
#include "entry/EntryHost.h"

#include <QLabel>
#include <QPushButton>

class Kaisya_frm : public EntryHost {
    Q_OBJECT
public:
    Kaisya_frm();

    static constexpr int SwitchDateCode = 725;
    static constexpr int NewRateCode = 726;

    static const QString BadStartMessage;      // "開始会計期間の年度設定が間違ってます。"
    static const QString OtherYearMessage;     // "ここで、対象年度は変更できません。"
    static const QString NoDeleteMessage;      // "会社は削除できません｡"
    // A save refuses a record without these (the focus goes to the field).
    static const QString NoClosingDayMessage;  // closing day not 1..31
    static QString missingMessage(int combo);  // a required choice cbox(0..3) without an entry
    static const QString NoRateMessage;        // a tax-rate box left empty
    static const QString NoSwitchDateMessage;  // a part of the switch date left empty

    ui::Lintel* Title = nullptr;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};   // field captions
    ui::ControlArray<QLabel> Percent{"Percent"};     // unit labels of the rates and the tax line
    QLineEdit* start = nullptr;
    QLineEdit* fin = nullptr;
    QLabel* weekday = nullptr;
    ui::ControlArray<QPushButton> Command{"Command"};   // Command(0) close, Command(2) save

    bool Register(const QString& pMode) override;
    void Display() override;
    void clearDisplay() override;
    bool deleteRec() override;

    // The checks of the start of the fiscal period.
    static bool isValidYmd(const QString& text);
    // The year of the period: gNendo, but in the plain layout the stored start's year (its one
    // Com holds the latest year's period whichever year is open).
    bool isTargetYear(const QString& text) const;

protected:
    void ebox_KeyDown(int Index, int& KeyCode, int Shift) override;
    void ebox_LostFocus(int Index) override;
    void RecField_KeyDown(int& KeyCode, int Shift) override;
    void Form_Unload(bool& cancel) override;

private:
    void buildControls();
    void fillCombos();
    // Checks SKai as leaving its box does; on success sets start, EKai and fin. On failure
    // tells the user, puts the cursor back into the box with its text selected, false.
    bool settleFiscalStart();
    // The whole record before a save: false when a field is missing or wrong (the user has
    // been told, the focus is on the field).
    bool checkRecord();
    bool refuseField(QWidget* field, const QString& message);
    void showSwitchDate(const QDate& date);
    void Command_Click(int Index);

    QString storedStart_;   // SKai as read at load or saved last
};
