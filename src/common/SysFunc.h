#pragma once
// Form scaling of the program's windows by the screen scale.
class QWidget;

namespace SysFunc {

// Scales the window and its controls by Global::gScale once (the caption's leading blank marks
// it as scaled) and centres it; a scale of 0 is taken as 1 and written back. Call it between
// loading a window and showing it. The steps are those of ui::zoomForm (ui/ZoomForm.h).
void ZoomForm(QWidget* form);

// A length in twips at the screen scale, rounded as ZoomForm rounds (a scale of 0 counts as 1),
// for what a screen sizes after it was scaled: grid columns and rows.
int scaledTwips(int twips);

}
