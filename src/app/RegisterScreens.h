#pragma once
// The one place that knows every screen of the program.
namespace screens {

// Puts every built screen into the form registry (ui/FormRegistry.h) by the name the menu and
// other screens open it with. The program calls it once before loading the menu, and GUI tests
// call it in their set-up. A name that is not registered is a screen that does not exist yet:
// the menu item that would open it does nothing. Each new screen adds one line here.
void registerScreens();

}
