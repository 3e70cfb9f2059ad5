#pragma once
// Opt_frm: the options screen ("オプション") for the two options a user sets here, the
// backup folder (UserOP row 5) and the backup when the program ends (row 15, 1 = yes).
//
// UserOP (main database) holds one text per option code: 5 the backup folder, 15 the
// backup at quit, 725/726 the consumption-tax switch date and rate (written by the start-up
// and the company record screen). A row is added only when its code is missing.
//
// The screen runs on the entry-form controller with two text items and no code lookup. It
// has no `mode` caption and deletes nothing: F10 saves and stays open, F2 does nothing,
// Enter in RecField saves and closes, Esc closes without saving.
#include "entry/EntryHost.h"

#include <QPushButton>

class Opt_frm : public EntryHost {
    Q_OBJECT
public:
    Opt_frm();

    static constexpr int BackupFolderCode = 5;
    static constexpr int BackupAtQuitCode = 15;

    ui::Lintel* Title = nullptr;
    ui::Lintel* Label1 = nullptr;
    ui::ControlArray<QPushButton> Command{"Command"};   // Command(0) close, Command(2) save

    // Stores both boxes (trimmed; one blank when empty) into rows 5 and 15.
    bool Register(const QString& dummyMode) override;

protected:
    void RecField_KeyDown(int& KeyCode, int Shift) override;

private:
    void showOptions();
    void Command_Click(int Index);
};
