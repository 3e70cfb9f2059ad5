#pragma once
// The focus mark of drop-downs.
//
// A text box shows its caret, but a drop-down that the screen gave the focus (on Enter, not by
// a click or Tab) looks like every other one in the style. While a combo box has the focus its
// face is drawn in FocusMarkColor; the look it had comes back when the focus leaves (not when
// its own list pops up). Installed once for the whole program by the first form.
#include <QColor>

class QComboBox;

namespace ui {

inline const QColor FocusMarkColor{0xFF, 0xF2, 0xA8};

void installFocusMark();

// Marks or unmarks the box by hand (what the installed filter does on focus changes).
void setFocusMark(QComboBox* box, bool on);
bool hasFocusMark(const QComboBox* box);

}
