#pragma once
// What each menu caption does: the mode code and caller mark it writes, whether it asks the
// posting question first, and the screen it opens or the task it runs. The captions are the
// texts the settings table gives the menu; the first exact match wins.
#include <QString>
#include <span>

namespace menu {

enum class Action {
    Screen,          // load, scale and show the named screen
    RepairDB,        // confirmation, then the repair and compaction of both files
    EditTekiyo,      // the memo editor
    EditScale,       // the screen-scale editor
    ChangePassword,  // the password editor
};

struct DispatchRow {
    const char* caption;      // UTF-8, compared as a whole text
    const char* mode;         // written into gMode; nullptr leaves it unchanged
    const char* caller;       // written into gCaller; nullptr leaves it unchanged
    bool postingFirst;        // ask the posting question before anything else
    Action action;
    const char* screen;       // the form's registered name for Action::Screen
    bool categoryCheck;       // ask the screen's CheckTbnSbn before showing it
};

// The whole table, in the order in which captions are compared.
std::span<const DispatchRow> dispatchTable();

// The row for a caption, or nullptr when no row has exactly that caption.
const DispatchRow* findDispatchRow(const QString& caption);

}
