#include "shell/OpenScreens.h"

#include "ui/FormRegistry.h"

#include <QPointer>

namespace openScreens {

bool closeAll(const ui::Form* except)
{
    QList<QPointer<ui::Form>> shown;
    for (ui::Form* f : ui::FormRegistry::loadedForms())
        if (f != except && f->isVisible() && !f->inherits("main_menu"))
            shown << f;
    // Closing one screen may close or bring forward another: each is looked at again.
    for (const QPointer<ui::Form>& f : shown)
        if (f && !f->isUnloaded() && !f->unload())
            return false;
    return true;
}

}
