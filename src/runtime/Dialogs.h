#pragma once
// The one way screens and runs talk to the user through the program's own small windows.
// The widget implementation lives in ui/; tests install a scripted fake.
#include <QString>

class DialogService {
public:
    virtual ~DialogService() = default;
    // Two-choice question: True when the first choice was taken.
    virtual bool confirm(const QString& question, const QString& first, const QString& second) = 0;
    // Message with an OK button; returns when acknowledged.
    virtual void alert(const QString& message) = 0;
    // One-line text request that cannot be cancelled.
    virtual QString request(const QString& prompt, const QString& defaultAnswer, bool masked) = 0;
    // Progress note shown without waiting, and its hiding.
    virtual void showMessage(const QString& note) = 0;
    virtual void closeMessage() = 0;
    // A progress note for a wait the person may give up: shown as showMessage shows it, with a
    // button to stop. stopAsked(), called while the wait lasts, lets that button be chosen and
    // is true once it was; closeMessage hides the note.
    virtual void showWaitingMessage(const QString& note) { showMessage(note); }
    virtual bool stopAsked() { return false; }

    // The system message box, used only for fatal open errors and a few confirmations.
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Answer { Ok, Cancel, Yes, No };
    virtual Answer systemMessage(const QString& text, const QString& title, Buttons buttons) = 0;
};

namespace dialogs {
// The installed service; never null once the program or a test has installed one.
DialogService& service();
// Installs a service (not owned) and returns the previous one.
DialogService* install(DialogService* s);
}
