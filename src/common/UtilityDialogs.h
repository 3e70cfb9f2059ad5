#pragma once
// The program's small dialog windows, as every screen reaches them. They go through the
// installed dialog service (runtime/Dialogs.h): the real windows in the program
// (shell/DialogWindows.h), a scripted fake in tests (tests/support/FakeDialogs.h).
#include <QString>

namespace Utility {

// Two-choice question (window "選択"): True when the first choice is selected when the window
// closes. The first choice is selected at the start; Up and Down switch, Enter answers; Esc
// does nothing; the close box answers False.
bool confirmBox(const QString& question, const QString& firstChoice, const QString& secondChoice);

// Message with an OK button; returns when the window is closed (OK or the close box).
void alertBox(const QString& message);

// One-line text request that cannot be cancelled: the text of the box when Enter or Tab is
// pressed (or the close box is used). The default answer is selected, so typing replaces it.
// Masked shows an asterisk for every character.
QString requestBox(const QString& prompt, const QString& defaultAnswer = QString(),
                   bool masked = false);

// Progress note shown without waiting (drawn once now; again only when the event loop runs),
// and its hiding. closeMessage without a note shown does nothing.
void showMessage(const QString& note);
void closeMessage();

}
