#pragma once
// Key mapping and centring helpers of the entry screens.
class QWidget;

namespace Utility {

// Tab acts as Enter and Shift+Tab as Up: 38 for Tab (9) with the shift state exactly 1
// (Shift alone); 13 for Tab with any other shift state (none, Ctrl, Alt, Ctrl+Shift); any
// other key code unchanged. A key handler replaces its key code with the result first:
//   keyCode = Utility::mapTabKey(keyCode, shift);
int mapTabKey(int keyCode, int shift);

// Centres the window on the screen and takes its command buttons, scroll bars, check boxes
// and grids out of Tab order.
void centerForm(QWidget* form);

}
