#pragma once
// The start-up form and main window: the start-up itself (the constructor), the two-column
// menu, the dispatch of its captions, and quitting.
//
// Loading it runs the whole start-up: it refuses a second copy in the same working folder,
// finishes a year-end update cut off at its switch (yearend::finishSwitch), opens and links
// the databases, fills the global state, asks for the password, builds the
// menu from the settings table and shows it. It either ends the program (second copy, wrong
// password, a database that cannot be opened) or leaves the menu shown:
//   ui::FormRegistry::load<main_menu>();
#include "shell/MenuModel.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"

#include <QLabel>
#include <QString>

class QComboBox;

namespace ui {
class Lintel;
}

class main_menu : public ui::Form {
    Q_OBJECT
public:
    main_menu();
    ~main_menu() override;

    ui::Lintel* Title;
    ui::Lintel* EigLabel;
    QLabel* EigListBox;
    ui::Lintel* nendoLabel;
    QLabel* nendo;
    ui::ControlArray<ui::Lintel> LeftBtn{"LeftBtn"};
    ui::ControlArray<ui::Lintel> RightBtn{"RightBtn"};
    ui::Lintel* message;
    QLabel* ImageBtn;

    // Runs one menu item by its caption (the dispatch table of shell/MenuDispatch.h). An
    // unknown caption, or one whose screen or task is not built, does nothing.
    void SelectMenu(const QString& caption);
    // True when some category holds the caption.
    bool ExistMenu(const QString& aMenu) const { return model_.ExistMenu(aMenu); }
    // The quit question; on yes: posting, the automatic backup when switched on, end.
    void DoEndingAction();

    // The program's start: loads the menu. An error that escapes the start-up is shown in the
    // program's error window (ui::guard) and ends the program.
    static void startProgram();

    // The menu's state, for the screens that look at it and for tests.
    const MenuModel& model() const { return model_; }

    // The lock file that keeps a second copy out of the working folder. When it cannot be
    // made (a read-only folder) the start-up shows ReadOnlyFolderMessage and goes on.
    static QString instanceLockName();
    static const QString ReadOnlyFolderMessage;
    // Where the lock file is made: "" is the working folder (tests point it elsewhere).
    static void setInstanceLockFolder(const QString& folder);
    // The start-up's first step: takes that lock (a lock of this process, gone with it) and
    // keeps it until the program ends. False when a copy of this machine holds it (nothing is
    // shown) or the file is refused (a link, no regular file: told in a window).
    static bool takeInstanceLock();

protected:
    void Form_KeyDown(int& keyCode, int shift) override;
    void Form_MouseDown(int button, int shift, int x, int y) override;
    void Form_Unload(bool& cancel) override;
    void changeEvent(QEvent* e) override;

private:
    void Form_Load();
    void showCompanyName();
    void buildControls();
    void LeftBtn_Click(int index);
    void RightBtn_Click(int index);
    void ImageBtn_MouseDown(int button, int shift, int x, int y);

    // Start-up steps.
    void readCompany();
    void readOffices();
    void readSwitches();
    void checkPassword();
    void buildMenu();
    void readTaxSwitch();

    void AskAfterWork();
    void runPosting();
    void DoAutoBackup();
    void closeDatabases();
    void openByName(const QString& name);

    // Copies the model's buttons onto the caption controls.
    void syncButtons();

    MenuModel model_;
};

// The splash window shown during the start-up.
class Opening_frm : public ui::Form {
    Q_OBJECT
public:
    Opening_frm();
    QLabel* Image1;
};

// The change-history note, opened from the menu's logo.
class myHistory_frm : public ui::Form {
    Q_OBJECT
public:
    myHistory_frm();
    QComboBox* cbox;
    QLabel* ebox;

    void cbox_Click();

private:
    void showNote();
};
