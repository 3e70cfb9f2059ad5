#pragma once
// The target-year screen: the user works on another fiscal year's data until the program
// ends (nothing is stored; the next start uses the year the start-up finds).
//
// The list offers each year from 2000 to the current year + 1 whose folder holds its slip
// database (<year>/SLIP.MDB), ascending, the first one selected. "設定" applies the selected
// year: the screens shown besides the menu are closed (a screen that refuses to close keeps
// everything as it was), the main database is reopened, the year's slip tables are linked
// into it, the menu shows the year, and the window closes. "キャンセル" and Esc in the list
// close the window without a change; Enter in the list moves to "設定".
#include "ui/ControlArray.h"
#include "ui/Form.h"

#include <QComboBox>
#include <QPushButton>

namespace ui {
class Lintel;
}

class Nendo_frm : public ui::Form {
    Q_OBJECT
public:
    Nendo_frm();

    ui::Lintel* Title;
    ui::Lintel* message;
    ui::Lintel* Label1;
    QComboBox* cbox;
    ui::ControlArray<QPushButton> Command{"Command"};

    void cbox_KeyDown(int& keyCode, int shift);
    void Command_Click(int index);

    // The years offered, ascending.
    static QList<int> availableYears();

private:
    void applyYear();
};
