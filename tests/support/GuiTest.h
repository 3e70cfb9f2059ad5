#pragma once
// Helpers for tests that drive real windows with real key events (headless).
//
//   ASSERT_TRUE(guitest::showAndActivate(form));
//   guitest::sendKey(ui::key::Enter);                // to the focus widget, then flush
//   guitest::sendKey(ui::key::Tab, ui::shift::Shift);
//   guitest::typeText(QStringLiteral("カナ123"));     // one character at a time
//
// A modal window blocks the test until it is closed: arrange what to do in it beforehand:
//   guitest::whenModal([](QWidget* dlg) { guitest::sendKey(ui::key::Down);
//                                         guitest::sendKey(ui::key::Enter); });
//   bool answer = Utility::confirmBox(...);
#include <QString>
#include <functional>

class QWidget;

namespace guitest {

// Shows the window, waits until it is exposed, activates it and waits until it is active.
bool showAndActivate(QWidget* w, int timeoutMs = 5000);
// Waits until the window is active (e.g. after a modal window closed).
bool waitActive(QWidget* w, int timeoutMs = 5000);

// Sends a classic key (press and release) to the focus widget (or to `to` when given) and lets
// the posted events run (deferred got-focus handlers included).
void sendKey(int classicCode, int shift = 0, QWidget* to = nullptr);
// Types text into the focus widget, one character at a time (non-ASCII safe).
void typeText(const QString& text, QWidget* to = nullptr);
// Runs the posted events and the event loop until nothing is left (a few rounds).
void flush();

// Runs fn with the modal window once one is shown and active (polled; gives up after
// timeoutMs). Use before the call that opens the modal window.
void whenModal(std::function<void(QWidget* modal)> fn, int timeoutMs = 5000);

}
