#pragma once
// The year-end screen: says which year closes into which and what to mind, and runs the update
// (posting/YearEnd.h) on "実行する". The program ends after a successful run; a stopped run
// leaves the screen open on the old year.
#include "posting/YearEnd.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"

#include <QPushButton>

namespace ui {
class Lintel;
}

class NenjiKosin_frm : public ui::Form {
    Q_OBJECT
public:
    NenjiKosin_frm();

    ui::Lintel* Title;
    ui::Lintel* Caution;
    ui::ControlArray<QPushButton> Command{"Command"};

    void Command_Click(int index);

    // Hooks handed to every run (tests fail steps through them; alert and terminate stay the
    // program's when empty).
    static yearend::Hooks& runHooks();

private:
    void DoNenjiKosin();
};
