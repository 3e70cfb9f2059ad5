#pragma once
// Nou_frm: the delivery destinations (納入先) of each customer, table Nou, keyed by the pair
// (TorCode, Code): the customer's number and the destination's own number within it.
//
// The controller runs without its code lookup: the screen itself checks the customer, proposes
// the customer's next free destination number and looks a destination up.
// - Customer box: Enter or Down narrows myrs to that customer's destinations (an empty or zero
//   box keeps the focus); leaving it with a number no customer has clears the screen; F6 picks
//   a category, then one of its customers.
// - Destination box: Enter or Down on an empty box proposes the highest number + 1; a stored
//   number is shown ("参照") and keeps the focus until a second Enter; any other number is
//   prepared as new ("新規", both billing choices offered). F6 lists the customer's
//   destinations. A number is looked up again whenever the customer changed; a destination
//   box reached without confirming the customer works on the customer typed.
// - Postal-code box: Enter fills an empty first address line from the postal-code table.
// - Register saves by both numbers; a pair prepared as new that another workstation stored
//   meanwhile is left to it, and the new row takes the customer's highest number + 1
//   ("納入先は、No.<n>で登録しました。"). A save is refused while
//   the customer is not stored or either number is 0 (nothing sensible could be kept).
//   A save whose boxes no longer hold the destination on screen (typed over without Enter)
//   writes nothing: the numbers are looked up as Enter does and the user saves again.
// - The billing mode (SeiFlag) of a destination named by a sales slip or a receipt of the
//   year cannot be changed: its postings followed it ("請求区分は変更できません。").
// - deleteRec refuses a destination that a sales slip or a receipt names, else asks; with no
//   stored row for the two numbers it does nothing.
// "一覧(F6)" opens the lookup of the destination box when that box was the last one used,
// else of the customer box.
#include "entry/EntryHost.h"

#include <QLabel>
#include <QPushButton>
#include <cstdint>
#include <optional>

class Nou_frm : public EntryHost {
    Q_OBJECT
public:
    Nou_frm();

    ui::Lintel* Title = nullptr;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};   // field captions; 27 beside RecField
    ui::ControlArray<QPushButton> Command{"Command"};
    QLabel* TorLabel = nullptr;                      // the customer's name

    bool Register(const QString& aMode) override;
    void clearDisplay() override;
    bool deleteRec() override;

    // The destination number last shown or prepared as new; 0 after clearing and saving.
    int32_t rememberedCode() const { return remembered_; }

    static const QString InSlipsMessage;     // "この納入先が伝票に存在するので、削除はできません。"
    static const QString DeleteQuestion;     // "この納入先を削除しますか？"
    static const QString NoCustomerMessage;  // save refused: no such customer
    static const QString NoCodeMessage;      // save refused: destination number 0
    static const QString BillingFixedMessage;   // "請求区分は変更できません。"

protected:
    void ebox_KeyDown(int Index, int& KeyCode, int Shift) override;
    void ebox_LostFocus(int Index) override;
    void Form_Unload(bool& cancel) override;
    void Command_Click(int Index);

private:
    void showRecord();
    int32_t nextCodeInList();
    int32_t nextCode() const;
    // myrs := the destinations of one customer, ordered by Code.
    void openCustomerList(double torCode);
    bool lookUpCustomer();
    bool lookUpDestination();
    // Looks the two boxes up as Enter in the destination box does: true when a stored
    // destination is now shown, false when the number was already shown or is prepared as new.
    bool lookUpTyped();
    // True when a sales slip or a receipt of the year names the destination.
    static bool usedBySlips(const Value& tor, const Value& code);

    int32_t remembered_ = 0;
    bool preparedNew_ = false;             // remembered_ was prepared as new ("新規")
    std::optional<double> listCustomer_;   // whose destinations myrs holds; none: every row
};
