#pragma once
// SysFunc_frm: maintenance of the settings table zSysFunc (one text per numbered code).
//
// Hidden from the menu: the main menu opens it on a click on its background with Ctrl,
// Shift and Alt held. Any row can be looked up by its code, created, changed or deleted.
// The screen runs on the entry-form controller with two items (the code and its text) and
// looks the code up itself, so the controller's own mode stays "VIEW" and the `mode`
// caption only ever shows "参照" or "新規".
//
// Row 123 holds the start-up password as a salted digest (shell/Password.h). Its stored
// value is never shown, not even in the delete question; saving it with an empty box keeps
// the stored value, and text typed for it is stored as its digest.
#include "entry/EntryHost.h"

#include <QPushButton>
#include <cstdint>

class SysFunc_frm : public EntryHost {
    Q_OBJECT
public:
    SysFunc_frm();

    static constexpr int32_t PasswordCode = 123;

    ui::Lintel* Title = nullptr;
    ui::ControlArray<QPushButton> Command{"Command"};
    QLineEdit* codeBox = nullptr;       // ebox(0)
    QLineEdit* contentsBox = nullptr;   // ebox(1)

    // The code last looked up by the screen itself (0 after "CLEAR").
    int32_t lastCode = 0;

    bool Register(const QString& aMode) override;
    void Display() override;
    bool deleteRec() override;
    void clearDisplay() override;

protected:
    void ebox_KeyDown(int Index, int& KeyCode, int Shift) override;
    void Form_Unload(bool& cancel) override;

private:
    void Command_Click(int Index);
};
