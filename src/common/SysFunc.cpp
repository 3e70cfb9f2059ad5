/*
 * Applies the global screen scale to whole windows and to single lengths.
 */
#include "common/SysFunc.h"

#include "common/Global.h"
#include "ui/ZoomForm.h"

namespace SysFunc {

void ZoomForm(QWidget* form)
{
    ui::zoomForm(form, Global::gScale);
}

int scaledTwips(int twips)
{
    // A zero scale would shrink every length to nothing, so it counts as 1; the global itself
    // stays unchanged here.
    const Currency s = Global::gScale == Currency() ? Currency(1) : Global::gScale;
    return int((Currency(twips) * s).roundHalfEven());
}

}
