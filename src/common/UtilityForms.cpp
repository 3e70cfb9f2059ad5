/*
 * Passes key mapping and window centring straight to the ui helpers.
 */
#include "common/UtilityForms.h"

#include "ui/KeyCodes.h"
#include "ui/ZoomForm.h"

namespace Utility {

int mapTabKey(int keyCode, int shift) { return ui::mapTabKey(keyCode, shift); }

void centerForm(QWidget* form) { ui::centerForm(form); }

}
