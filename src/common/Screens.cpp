/*
 * Loads a registered screen, first unloading an open instance whose kind no longer matches the
 * global mode.
 */
#include "common/Screens.h"

#include "common/Global.h"
#include "ui/FormRegistry.h"

namespace screens {

ui::Form* loadForMode(const QString& name)
{
    if (ui::Form* open = ui::FormRegistry::find(name)) {
        // A screen that is not a KindScreen gives null here and goes straight to load, whatever
        // the mode.
        auto* kind = dynamic_cast<KindScreen*>(open);
        if (kind && kind->loadedMode() != Global::gMode && !open->unload())
            return nullptr;
    }
    return ui::FormRegistry::load(name);
}

}
