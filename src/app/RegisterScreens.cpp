/*
 * Ties the screen classes to the string keys the form registry knows them by, and connects the
 * menu's tasks to the code that does them. registerScreens makes the registry entries first, then
 * fills the repair slot of the shared MenuTasks object and runs two further install steps.
 * menuTasks hands out that one object by reference, so a slot filled here is seen by every later
 * caller.
 */
#include "app/RegisterScreens.h"

#include "entry/Deal_frm.h"
#include "entry/Help_frm.h"
#include "entry/PriceNka_frm.h"
#include "entry/Price_frm.h"
#include "entry/Nou_frm.h"
#include "entry/Kaisya_frm.h"
#include "entry/Hin_frm.h"
#include "entry/Tan_frm.h"
#include "entry/ms_frm.h"
#include "posting/AfterWork_frm.h"
#include "posting/NenjiKosin_frm.h"
#include "posting/PostingRun.h"
#include "posting/TipsMenu_frm.h"
#include "reports/RepoSales_frm.h"
#include "reports/Zandaka_frm.h"
#include "reports/Chouha_frm.h"
#include "reports/RepoNippou_frm.h"
#include "reports/Seikyu_frm.h"
#include "reports/RepoGeppou_frm.h"
#include "reports/Daichou_frm.h"
#include "reports/ListDaichou_frm.h"
#include "shell/Backup_frm.h"
#include "shell/MenuEditors.h"
#include "shell/Nendo_frm.h"
#include "shell/Opt_frm.h"
#include "shell/RepairDB.h"
#include "shell/SysFunc_frm.h"
#include "shell/main_menu.h"
#include "slips/SlipDno_frm.h"
#include "slips/Slip_frm.h"
#include "slips/Cashier_frm.h"
#include "ui/FormRegistry.h"

namespace screens {

void registerScreens()
{
    using ui::FormRegistry;
    // The type argument picks the class and the string is its key, spelled here exactly like the
    // class. The compiler checks only the type: renaming a class leaves its key unchanged, and a
    // mistyped key still builds.
    FormRegistry::registerScreen<main_menu>(QStringLiteral("main_menu"));
    FormRegistry::registerScreen<Opening_frm>(QStringLiteral("Opening_frm"));
    FormRegistry::registerScreen<myHistory_frm>(QStringLiteral("myHistory_frm"));
    FormRegistry::registerScreen<AfterWork_frm>(QStringLiteral("AfterWork_frm"));
    FormRegistry::registerScreen<Help_frm>(QStringLiteral("Help_frm"));
    FormRegistry::registerScreen<ms_frm>(QStringLiteral("ms_frm"));
    FormRegistry::registerScreen<Tan_frm>(QStringLiteral("Tan_frm"));
    FormRegistry::registerScreen<Nou_frm>(QStringLiteral("Nou_frm"));
    FormRegistry::registerScreen<Kaisya_frm>(QStringLiteral("Kaisya_frm"));
    FormRegistry::registerScreen<Hin_frm>(QStringLiteral("Hin_frm"));
    FormRegistry::registerScreen<Deal_frm>(QStringLiteral("Deal_frm"));
    FormRegistry::registerScreen<Price_frm>(QStringLiteral("Price_frm"));
    FormRegistry::registerScreen<PriceNka_frm>(QStringLiteral("PriceNka_frm"));
    FormRegistry::registerScreen<SysFunc_frm>(QStringLiteral("SysFunc_frm"));
    FormRegistry::registerScreen<Opt_frm>(QStringLiteral("Opt_frm"));
    FormRegistry::registerScreen<Backup_frm>(QStringLiteral("Backup_frm"));
    FormRegistry::registerScreen<Nendo_frm>(QStringLiteral("Nendo_frm"));
    FormRegistry::registerScreen<Zandaka_frm>(QStringLiteral("Zandaka_frm"));
    FormRegistry::registerScreen<RepoSales_frm>(QStringLiteral("RepoSales_frm"));
    FormRegistry::registerScreen<Slip_frm>(QStringLiteral("Slip_frm"));
    FormRegistry::registerScreen<SlipDno_frm>(QStringLiteral("SlipDno_frm"));
    FormRegistry::registerScreen<RepoNippou_frm>(QStringLiteral("RepoNippou_frm"));
    FormRegistry::registerScreen<Chouha_frm>(QStringLiteral("Chouha_frm"));
    FormRegistry::registerScreen<Cashier_frm>(QStringLiteral("Cashier_frm"));
    FormRegistry::registerScreen<Seikyu_frm>(QStringLiteral("Seikyu_frm"));
    FormRegistry::registerScreen<RepoGeppou_frm>(QStringLiteral("RepoGeppou_frm"));
    FormRegistry::registerScreen<Daichou_frm>(QStringLiteral("Daichou_frm"));
    FormRegistry::registerScreen<ListDaichou_frm>(QStringLiteral("ListDaichou_frm"));
    FormRegistry::registerScreen<NenjiKosin_frm>(QStringLiteral("NenjiKosin_frm"));
    FormRegistry::registerScreen<TipsMenu_frm>(QStringLiteral("TipsMenu_frm"));
    // Stores the repair function without calling it. The assignment goes through the returned
    // reference into the shared object; done on a copy, it would be lost when this function
    // returns.
    menuTasks().repairDB = dbAccess::RepairDB;
    main_menu_editors::install();
    posting::installPostingRun();
}

// Returns a reference, not a copy, so callers can both fill the slots and read them. A caller that
// reads repairDB before registerScreens has run does not yet find the function set there.
MenuTasks& menuTasks()
{
    // Built on the first call and kept until the program ends, so the object is ready even for a
    // caller that runs during static initialisation.
    static MenuTasks t;
    return t;
}

}
