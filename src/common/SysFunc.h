#pragma once
// Form scaling of the program's windows by the screen scale.
class QWidget;

namespace SysFunc {

// Scales the window and its controls by Global::gScale once (the caption's leading blank marks
// it as scaled) and centres it; a scale of 0 is taken as 1 and written back. Call it between
// loading a window and showing it. The steps are those of ui::zoomForm (ui/ZoomForm.h).
void ZoomForm(QWidget* form);

}
