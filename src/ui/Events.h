#pragma once
// How screen code receives the events of its controls, as the classic runtime gave them.
//
// A control gets its handlers either as a member of a control array (ui/ControlArray.h: every
// element shares the array's handlers and passes its own index) or singly through
// ui::events(widget) (index -1), e.g.
//   ui::onKeyDown(RecField, [this](int& keyCode, int shift) { RecField_KeyDown(keyCode, shift); });
//
// Keys (one application-wide event filter; only inside windows that are ui::Form):
// - A key goes to the control that has the focus (or, when no control has it, to the form's
//   Form_KeyDown). With Form::setKeyPreview(true) the form's Form_KeyDown sees every key of its
//   controls first.
// - Qt keys become classic codes and the shift mask (ui/KeyCodes.h). A handler that sets the
//   code to 0 consumes the key. The code as changed by one handler is what the next one sees.
// - Enter, Esc, Tab (and Shift+Tab) and F1..F24 never reach the widget's own handling (no focus
//   chain, no default button); a remaining Enter on a command button clicks it. A remaining Up or
//   Down does what the control does with it (a list moves its choice, a grid or scroll bar its
//   row), except on buttons, option buttons, check boxes and one-line text boxes: nothing.
// - Other keys go on to the widget when no handler consumed them (typing, Left/Right, Home,
//   End, Delete, Page Up/Down). A drop-down combo box never searches its list by typed letters.
// - Characters without a classic code (e.g. kana committed by the input method) reach the
//   keyPress handler (when set) and the widget; keyDown is not called for them.
// - keyPress(index, keyAscii) runs after keyDown for keys that type a character; keyAscii 0
//   consumes the character.
//
// Focus:
// - lostFocus runs at once when the focus leaves a control for another control of the form.
// - gotFocus runs after the current event has finished, and only when the control still has
//   the focus then (a focus that only passes through a control gives no gotFocus).
// - Before a key or a committed text reaches a window, the key router runs the gotFocus still
//   owed to the window's focused control (keys typed ahead wait in the queue before it), then
//   hands the input to whatever has the focus after it: keys typed ahead land as if typed
//   slowly. Each gotFocus runs once.
// - Which window a key goes to, and when, is the key router's rule (ui/KeyRouter.h): keys typed
//   right after a key that opens or closes a window, or during a run, land as if typed slowly.
// - Focus moves caused by another window (a modal window or a popup opening or closing, the
//   user switching windows) are not focus changes of the screen: neither event runs. When the
//   focus comes back to another control than the one that had it, the old control's lostFocus
//   and the new one's gotFocus run then.
//
// Mouse: click (command buttons, option buttons, check boxes, caption controls: the widget's
// click), dblClick, mouseDown(index, button, shift, x, y) with button Left 1, Right 2,
// Middle 4 and x, y in twips within the control; a press on the form's background goes to
// Form_MouseDown.
//
// Every handler runs inside the exception barrier (ui/Guard.h).
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

class QWidget;

namespace ui {

struct ControlEvents {
    std::function<void(int index, int& keyCode, int shift)> keyDown;
    std::function<void(int index, int& keyCode, int shift)> keyUp;
    std::function<void(int index, int& keyAscii)> keyPress;
    std::function<void(int index)> gotFocus;
    std::function<void(int index)> lostFocus;
    std::function<void(int index)> click;
    std::function<void(int index)> dblClick;
    std::function<void(int index, int button, int shift, int x, int y)> mouseDown;
};

namespace mouse {
constexpr int Left = 1;
constexpr int Right = 2;
constexpr int Middle = 4;
}

// Binds a control to (shared) handlers with its index; used by ControlArray. Rebinding
// replaces the earlier binding.
void bindControl(QWidget* w, std::shared_ptr<ControlEvents> events, int index);
// The handlers of a single control (binds it with index -1 on first use).
ControlEvents& events(QWidget* w);
// The index a control was bound with; -1 for a single control or one never bound.
int controlIndex(const QWidget* w);
bool isBound(const QWidget* w);

// Conveniences for single controls.
void onKeyDown(QWidget* w, std::function<void(int& keyCode, int shift)> f);
void onKeyPress(QWidget* w, std::function<void(int& keyAscii)> f);
void onGotFocus(QWidget* w, std::function<void()> f);
void onLostFocus(QWidget* w, std::function<void()> f);
void onClick(QWidget* w, std::function<void()> f);
void onDblClick(QWidget* w, std::function<void()> f);
void onMouseDown(QWidget* w, std::function<void(int button, int shift, int x, int y)> f);

// Makes sure the application-wide filter is installed (Form does this itself).
void installEventHub();

// Lets Up and Down reach the widget's own handling whatever its kind (grids set it).
void setPassesUpDown(QWidget* w, bool on);

}
