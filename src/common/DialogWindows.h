#pragma once
// The program's four small dialog windows and the dialog service that shows them.
//
// Screens never touch these windows: they call Utility::confirmBox, alertBox, requestBox,
// showMessage and closeMessage (shell/UtilityDialogs.h). main() installs the service once:
//   DialogWindows::install();
#include "runtime/Dialogs.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/KeyRouter.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

#include <memory>

namespace ui {
class Lintel;
}

// Two-choice question. Loaded for each question and unloaded afterwards.
class Confirm_frm : public ui::Form {
    Q_OBJECT
public:
    Confirm_frm();
    QGroupBox* Frame;                               // its title is the question
    ui::ControlArray<QRadioButton> Option{"Option"};  // 0 upper (first choice), 1 lower
    ui::Lintel* message;
    QLabel* Image1;

    void Option_KeyDown(int index, int& keyCode, int shift);

protected:
    void Form_QueryUnload(bool& cancel, UnloadMode mode) override;
};

// Message with an OK button; unloads itself when acknowledged. Short messages keep the
// designed size; a longer one grows the window (within the screen, and scrolls beyond it) so
// that every line can be read, the OK button below it.
class Alert_frm : public ui::Form {
    Q_OBJECT
public:
    Alert_frm();
    QLabel* message;             // wraps at words, and inside a word wider than the line
    QScrollArea* messageArea;    // holds message; scrolls only when the screen is too small
    QPushButton* Command;
    QLabel* Image1;

    void Command_Click();
    void Command_KeyDown(int& keyCode, int shift);
    // Sets the text and fits the window to it; call after the window was scaled.
    void setMessage(const QString& text);
};

// One-line text request; loaded on first use, afterwards only hidden and shown again.
class Request_frm : public ui::Form {
    Q_OBJECT
public:
    Request_frm();
    QLabel* message;
    QLineEdit* ebox;
    QLabel* Image1;

    void ebox_KeyDown(int& keyCode, int shift);

protected:
    void Form_QueryUnload(bool& cancel, UnloadMode mode) override;
};

// Progress note shown without waiting; loaded on first use, afterwards hidden and shown.
class Message_frm : public ui::Form {
    Q_OBJECT
public:
    Message_frm();
    QLabel* message;
    QLabel* Image1;
    QPushButton* Stop;   // 中止: shown only for a wait the person may give up
    bool stopChosen = false;

protected:
    void Form_QueryUnload(bool& cancel, UnloadMode mode) override;
};

// The dialog service over the four windows and the system message box.
class WidgetDialogService : public DialogService {
public:
    bool confirm(const QString& question, const QString& first, const QString& second) override;
    void alert(const QString& message) override;
    QString request(const QString& prompt, const QString& defaultAnswer, bool masked) override;
    void showMessage(const QString& note) override;
    void closeMessage() override;
    void showWaitingMessage(const QString& note) override;
    bool stopAsked() override;
    Answer systemMessage(const QString& text, const QString& title, Buttons buttons) override;

private:
    std::unique_ptr<ui::Run> messageRun_;   // while the progress message is shown
};

namespace DialogWindows {
// Installs the window-based service (one per program) and returns the previous one.
DialogService* install();
}
