#pragma once
// Some screens offer the menu an entry of their own. The menu reaches it through the small
// interfaces below, so it needs no header of the screen:
//   class Deal_frm : public ui::Form, public screens::CategoryCheck { ... };
#include <QString>
#include <functional>

namespace ui {
class Form;
}

namespace screens {

// A screen whose kind is fixed by gMode when it loads (the slip screens). The mode it was
// loaded with:
class KindScreen {
public:
    virtual ~KindScreen() = default;
    virtual QString loadedMode() const = 0;
};

// Loads the registered screen for the kind now in gMode: a KindScreen open in another kind is
// closed first, as Esc would close it, and loaded anew. nullptr for an unknown name or when the
// open screen refused to close.
ui::Form* loadForMode(const QString& name);

// The customer and supplier screen: True when the category table its mode needs is empty
// (it has then told the user and closed itself).
class CategoryCheck {
public:
    virtual ~CategoryCheck() = default;
    virtual bool CheckTbnSbn() = 0;
};

// The backup screen's run; with aFlg 0 (the automatic backup at quit) it reports nothing on
// success and ends the program itself.
class BackupRun {
public:
    virtual ~BackupRun() = default;
    virtual void Backup(int aFlg) = 0;
};

// The menu's tasks that run in place, without a screen of their own. The modules that build
// them install them here; while one is empty, its menu item does nothing.
struct MenuTasks {
    std::function<void()> repairDB;        // repair and compaction of both files (ends the program)
    std::function<void()> editTekiyo;      // the memo editor
    std::function<void()> editScale;       // the screen-scale editor
    std::function<void()> changePassword;  // the password editor
};
MenuTasks& menuTasks();

}
