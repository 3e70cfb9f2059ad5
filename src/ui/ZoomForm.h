#pragma once
// Form scaling and centring. The program calls SysFunc::ZoomForm(form) (shell/SysFunc.h),
// which passes the screen scale Global::gScale to zoomForm(); Utility::centerForm is
// centerForm(). Both work on any window whose controls are placed in twips (ui/Twips.h).
#include "runtime/Currency.h"

#include <QString>

class QWidget;

namespace ui {

// Scales the window once by scale and centres it:
// 1. a scale of 0 becomes 1 (written back);
// 2. a minimised window is set to normal;
// 3. a window whose caption begins with a blank counts as scaled: nothing more happens (it is
//    not centred again either);
// 4. the caption gets a leading blank (the mark);
// 5. each control placed in twips: a common dialog stand-in is untouched; a line's end points
//    are multiplied; any other control's Left, Top, Width and Height (a combo box's height
//    follows its font, so it grows with it), and the font size of every control that shows
//    text: text boxes, labels, command buttons, combo boxes, caption controls, frames, option
//    buttons and check boxes. Pictures, scroll bars and grids (which size their own font by
//    the scale) keep their font size;
// 6. the window's own Left, Top, Width and Height are multiplied;
// 7. centerForm(window).
// Twips values are multiplied exactly (Currency) and rounded to whole twips (halves to even);
// font sizes are multiplied as points.
void zoomForm(QWidget* form, Currency& scale);

// Centres the window on its screen (the whole screen, not the work area) and takes command
// buttons, scroll bars, check boxes and grids out of Tab order (TabStop False).
void centerForm(QWidget* form);

// The scaled mark: a caption that begins with a blank.
bool isScaledCaption(const QString& caption);

}
