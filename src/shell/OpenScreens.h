#pragma once
// Closing the open screens before the databases under them are closed or replaced.
namespace ui {
class Form;
}

namespace openScreens {

// Unloads every shown screen except the main menu and `except` (the screen that asks), so no
// screen goes on working with record sets of a connection that is about to close. Hidden
// windows stay loaded (the lookup window between uses, the dialog windows). False when a
// screen refused to close; the ones closed before it stay closed.
bool closeAll(const ui::Form* except = nullptr);

}
