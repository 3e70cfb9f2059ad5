// The program: the menu's load does the whole start-up in the current (working) folder.
#include "runtime/ProgramEnd.h"
#include "common/DialogWindows.h"
#include "app/RegisterScreens.h"
#include "shell/main_menu.h"
#include "ui/Fonts.h"
#include "ui/Application.h"
#include "ui/Translations.h"
#include "ui/XKeys.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (const int watch = ui::xkeys::runWatchIfAsked(argc, argv); watch >= 0)
        return watch;
    ui::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("soranex"));
    ui::installQtTranslation();   // without the file Qt's own dialogs stay in English
    // Only the menu's quit paths end the program.
    app.setQuitOnLastWindowClosed(false);
    // The end can come from deep inside an event handler: the shutdown hooks have closed the
    // databases by then, so the process leaves at once without unwinding the event loop.
    program::setEndHandler([](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    });
    ui::setupFonts();
    DialogWindows::install();
    screens::registerScreens();
    main_menu::startProgram();
    return app.exec();
}
