#pragma once
// Deal_frm: the one screen for customers (得意先, table Tor) and suppliers (仕入先, table Sir),
// chosen by the mode code the menu wrote into gMode when the screen was loaded ("Tor" or
// "Sir"; any other code is refused with std::invalid_argument). The screen serves that table
// until it is closed.
//
// 41 items on the entry-form controller with the code lookup on item 0. Items 0..17 are
// shared; items 18..26 belong to customers (LabelT captions), items 27..40 to suppliers
// (LabelS captions). The other party's block is taken out of the Enter order and hidden, and
// the supplier block moves up into the customer block's place.
//
// Own behaviour beyond the controller's:
// - F6: in the code box (and the customer's billing-customer box) first the category list,
//   then the partners of the picked category; in the payee box all suppliers; in the
//   category, title, area and staff combos their code table. A picked code counts as typed.
// - Enter in the postal code box fills an empty first address line from the postal tables.
// - Side labels: sBank (company account by BankCode), sTor (billing customer's abbreviation),
//   sSir (payee's abbreviation), refreshed by Enter in their box and by Display.
// - A stored customer's closing day cannot be changed: leaving the box puts it back, and a
//   save with a changed one is refused (F10 in the box saves before the box is left).
// - Every save (F10, Enter in RecField, the button) checks first: a customer needs a closing
//   day, every partner a category. A save whose code box no longer holds the code shown
//   (typed over without Enter) writes nothing: the code is looked up as Enter does.
// - The side labels are emptied with the entries (a new code, a save, a delete, clearing).
// - Saves go through entry::saveWithRetry: a code stored meanwhile elsewhere moves the new
//   row to the highest code + 1 ("マスターは、No." + code + "で登録しました。"); a lock is
//   waited out for a bounded time; a failure keeps the entries.
// - deleteRec refuses a partner that slips still use, then asks.
#include "entry/EntryHost.h"
#include "common/Screens.h"

#include <QLabel>
#include <QPushButton>
#include <cstdint>

class Deal_frm : public EntryHost, public screens::CategoryCheck {
    Q_OBJECT
public:
    Deal_frm();

    ui::Lintel* Title = nullptr;
    ui::Lintel* RecLabel = nullptr;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};   // captions of items 0..17
    ui::ControlArray<ui::Lintel> LabelT{"LabelT"};   // captions of the customer block
    ui::ControlArray<ui::Lintel> LabelS{"LabelS"};   // captions of the supplier block
    ui::ControlArray<QPushButton> Command{"Command"};
    QLabel* sBank = nullptr;
    QLabel* sTor = nullptr;
    QLabel* sSir = nullptr;

    // "Tor" or "Sir", fixed at load.
    const QString& tableCode() const { return table_; }
    bool isCustomer() const { return customer_; }

    // True when the category table of this screen's table is empty: the user has been told
    // and the screen has unloaded itself.
    bool CheckTbnSbn() override;

    bool Register(const QString& aMode) override;
    void Display() override;
    bool deleteRec() override;
    void clearDisplay() override;

    // The highest stored code + 1; 1 for an empty table.
    int32_t nextCode() const;

    // Messages.
    static const QString NoTbnMessage;        // "得意先分類が登録されていません。"
    static const QString NoSbnMessage;        // "仕入先分類が登録されていません。"
    static const QString SimeFixedMessage;    // "締日は変更できません｡"
    static const QString NoSimeMessage;       // "締日が記入されてません。"
    static const QString NoCategoryMessage;   // "分類コードが設定されていません。"
    static const QString BadSimeMessage;      // a closing day beyond a 16-bit number

protected:
    void ebox_KeyDown(int Index, int& KeyCode, int Shift) override;
    void ebox_LostFocus(int Index) override;
    void cbox_KeyDown(int Index, int& KeyCode, int Shift) override;
    void RecField_KeyDown(int& KeyCode, int Shift) override;
    void Form_Unload(bool& cancel) override;
    void Command_Click(int Index);

private:
    void buildControls();
    void fillCombos();
    void arrangeForTable();

    // True when the input is refused (the user has been told, the focus is on the item).
    bool checkInput();
    QString companyAccount(int n) const;
    QString torRyaku(int32_t code) const;
    QString sirRyaku(int32_t code) const;

    // Two-step lookup: category, then its partners. True when a partner was picked into box.
    bool lookUpPartner(int index);
    // The stored closing day of the customer whose code item 0 shows; false when none.
    bool storedSime(int16_t& sime) const;
    void writeCustomer();
    void writeSupplier();

    QString table_;
    bool customer_ = true;
};
