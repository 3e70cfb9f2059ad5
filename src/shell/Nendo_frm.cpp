/*
 * Lets the user pick a year and switches the running program's databases over to it. The
 * constructor builds the window and fills the list from availableYears(); the button or keys then
 * lead to applyYear() or straight to unload(). The switch works on the shared connections gDB and
 * gSlipDB and on Global::gNendo, so its steps depend on their order: close screens, set the year,
 * reopen, link, then update the menu.
 */
#include "shell/Nendo_frm.h"

#include "runtime/Clock.h"
#include "common/Global.h"
#include "shell/OpenScreens.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "shell/main_menu.h"
#include "common/slipAtatch.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QFileInfo>

namespace {
QString text(const char* utf8) { return QString::fromUtf8(utf8); }
constexpr int kFirstYear = 2000;
}

Nendo_frm::Nendo_frm()
{
    setCaption(text("対象年度"));
    ui::setTwips(this, 0, 0, 5400, 3000);

    Title = new ui::Lintel(text("対象の年度を一時的に変更します。"), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::Gothic, 11));
    ui::setTwips(Title, 240, 240, 4920, 360);

    Label1 = new ui::Lintel(text("年度"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(ui::classicFont(ui::font::Gothic, 11));
    Label1->setAlignment(Qt::AlignCenter);
    ui::setTwips(Label1, 960, 900, 1080, 360);

    cbox = new QComboBox(this);
    cbox->setObjectName(QStringLiteral("cbox"));
    cbox->setFont(ui::classicFont(ui::font::Gothic, 11));
    ui::setTwips(cbox, 2160, 900, 1560, 360);
    ui::onKeyDown(cbox, [this](int& k, int s) { cbox_KeyDown(k, s); });

    for (int i = 0; i < 2; ++i) {
        auto* b = Command.add(i, new QPushButton(text(i == 0 ? "設定" : "キャンセル"), this));
        b->setAutoDefault(false);
        b->setDefault(false);
        ui::setTwips(b, 1080 + i * 1800, 1560, 1440, 420);
    }
    Command.onClick([this](int i) { Command_Click(i); });

    message = new ui::Lintel(text("終了するまで有効です。"), this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(ui::classicFont(ui::font::PGothic, 10));
    ui::setTwips(message, 240, 2340, 4920, 300);

    // Form_Load
    for (int year : availableYears())
        cbox->addItem(QString::number(year));
    // Without any year folder the index is -1, which applyYear() treats like a cancel.
    cbox->setCurrentIndex(cbox->count() > 0 ? 0 : -1);
    cbox->setFocus();
}

QList<int> Nendo_frm::availableYears()
{
    QList<int> years;
    // One year ahead is included so that a folder already made for the next year can be chosen: in
    // 2024 the years 2000 to 2025 are tried.
    const int last = Clock::today().year() + 1;
    // The path is relative, so the search depends on the program's current directory being the
    // data folder. A missing year is skipped, so the list may have gaps, and counting upwards
    // keeps it ascending.
    for (int year = kFirstYear; year <= last; ++year)
        if (QFileInfo(QStringLiteral("%1/SLIP.MDB").arg(year)).isFile())
            years << year;
    return years;
}

void Nendo_frm::cbox_KeyDown(int& keyCode, int)
{
    if (keyCode == ui::key::Escape) {
        keyCode = 0;
        unload();
    } else if (keyCode == ui::key::Enter) {
        keyCode = 0;
        Command(0)->setFocus();
    }
}

void Nendo_frm::Command_Click(int index)
{
    if (index == 0)
        applyYear();
    else
        unload();
}

void Nendo_frm::applyYear()
{
    // With nothing selected the text would convert to year 0, so the window closes before any
    // screen or database is touched.
    if (cbox->currentIndex() < 0) {
        unload();
        return;
    }
    const int year = cbox->currentText().toInt();
    // Screens with record sets on the connection that closes now must go first.
    if (!openScreens::closeAll(this))
        return;
    // Set only after closeAll() has succeeded, so a screen that refuses to close leaves the old
    // year in force. It also stands before the open calls, which take no year as an argument.
    Global::gNendo = year;
    {
        ui::HourglassScope hourglass;
        // The main database is closed first, as its links belong to the old year. The slip
        // database is open while its tables are linked and is closed again afterwards, leaving gDB
        // as the connection that stays open. An exception in here skips the menu update and leaves
        // this window open.
        dbAccess::gDB.close();
        dbAccess::OpenMasterDB();
        dbAccess::OpenSlipDB();
        slipAtatch::AttachSlipTables();
        dbAccess::gSlipDB.close();
    }
    // The lookup gives null when no menu is loaded; the year is then changed all the same and only
    // the display is skipped.
    if (auto* menu = ui::FormRegistry::find<main_menu>())
        menu->nendo->setText(Utility::trimVar(Value(int(Global::gNendo))));
    hide();
    unload();
}
