#pragma once
// A fresh working folder, the scripted dialogs and a catchable program end, for tests that
// start the program through its menu form.
#include "FakeDialogs.h"
#include "GuiTest.h"
#include "TempWorkFolder.h"

#include "dao/Database.h"
#include "posting/AfterWork_frm.h"
#include "app/RegisterScreens.h"
#include "common/Screens.h"
#include "common/UtilitySlipNo.h"
#include "shell/main_menu.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/ScreenServices.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        screens::registerScreens();
        useFolder();
    }

    void TearDown() override
    {
        ui::FormRegistry::clear();
        Utility::setOfficeChangedHandler({});
        AfterWork_frm::setPasses({});
        screens::menuTasks() = {};
        ui::setHourglass(false);
        folder.reset();
        // Tests may stand in for screens that are not built; the real ones come back.
        screens::registerScreens();
    }

    // A new working folder (the previous one goes first).
    void useFolder(int year = 2024, TempWorkFolder::Layout layout = TempWorkFolder::Layout::YearFolder)
    {
        ui::FormRegistry::clear();
        folder.reset();
        folder = std::make_unique<TempWorkFolder>(year, layout);
    }

    // One statement on a database file of the folder, before the start.
    static void run(const QString& file, const QString& sql, const dao::Params& params = {})
    {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file);
        db.execute(sql, params);
        db.close();
    }
    void master(const QString& sql, const dao::Params& params = {}) { run(folder->masterPath(), sql, params); }
    void slip(const QString& sql, const dao::Params& params = {}) { run(folder->slipPath(), sql, params); }

    static Value value(const QString& file, const QString& sql, const dao::Params& params = {})
    {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file);
        Value v = db.scalar(sql, params);
        db.close();
        return v;
    }
    Value masterValue(const QString& sql, const dao::Params& params = {}) { return value(folder->masterPath(), sql, params); }

    // Loads the menu (the start-up), answering the password prompt.
    main_menu* start(const QString& answer = QString())
    {
        dialogs.answerRequest(answer);
        return ui::FormRegistry::load<main_menu>();
    }

    // The menu rows of the settings table replaced by these ("<digit><caption>").
    void setMenuRows(const QStringList& rows)
    {
        master(QStringLiteral("DELETE FROM zSysFunc WHERE Code > 20000 AND Code < 21000"));
        int code = 20001;
        for (const QString& r : rows)
            master(QStringLiteral("INSERT INTO zSysFunc (Code, contents) VALUES (?, ?)"),
                   {Value(code++), Value(r)});
    }

    FakeDialogs dialogs;
    ScopedEndCatcher end;
    std::unique_ptr<TempWorkFolder> folder;
};
