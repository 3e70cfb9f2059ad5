#include "common/SysFunc.h"

#include "common/Global.h"
#include "ui/ZoomForm.h"

namespace SysFunc {

void ZoomForm(QWidget* form)
{
    ui::zoomForm(form, Global::gScale);
}

}
