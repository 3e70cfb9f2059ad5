// One instance per screen: load, find, unload, bring forward; unloading through the close box
// and while the program ends.
#include "support/FakeDialogs.h"
#include "UiFixture.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

using namespace ui;

namespace {
// Checks that a form type has one live instance, reached by type or by registered name, and
// follows it through unloading, closing and the end of the program. Screen counts its
// constructions in loads, so a second instance shows up there as well as in the pointers. Its
// unload handlers record the mode, can refuse and can run a step chosen by the test. SetUp resets
// the count, which is shared by the tests, and registers the name before any load by name.
int loads = 0;

class Screen : public Form {
public:
    Screen()
    {
        ++loads;
        setCaption(QStringLiteral("画面"));
        setTwips(this, 0, 0, 4500, 3000);
        setTwips(ebox.add(0, new QLineEdit(this)), 300, 300, 2400, 300);
        ebox.onKeyDown([this](int, int& k, int) {
            // The form unloads itself while its own handler is still running, so the object has to
            // outlive this call.
            if (k == key::Escape)
                unload();   // "Unload Me" from the screen's own key handler
        });
    }
    ControlArray<QLineEdit> ebox{"ebox"};
    bool refuse = false;
    // May stay empty; Form_Unload checks it first because calling an empty std::function throws.
    std::function<void()> onUnload;
    std::vector<UnloadMode> modes;

protected:
    void Form_QueryUnload(bool& cancel, UnloadMode mode) override
    {
        // Recorded before the answer, so a refused attempt is listed too.
        modes.push_back(mode);
        cancel = refuse;
    }
    void Form_Unload(bool&) override
    {
        if (onUnload)
            onUnload();
    }
};

// Not registered under a name, so it is loaded by type only.
class Other : public Form {};

class Registry : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        loads = 0;
        FormRegistry::registerScreen<Screen>(QStringLiteral("Screen_frm"));
    }
    FakeDialogs fake;
};
}

TEST_F(Registry, OneInstancePerScreenByTypeOrName)
{
    EXPECT_FALSE(FormRegistry::isLoaded<Screen>());
    EXPECT_EQ(FormRegistry::find<Screen>(), nullptr);
    Screen* a = FormRegistry::load<Screen>();
    EXPECT_EQ(FormRegistry::load<Screen>(), a);
    EXPECT_EQ(FormRegistry::load(QStringLiteral("Screen_frm")), a);
    EXPECT_EQ(FormRegistry::find(QStringLiteral("Screen_frm")), a);
    EXPECT_TRUE(FormRegistry::isLoaded(QStringLiteral("Screen_frm")));
    EXPECT_EQ(loads, 1);
    // The two pointer types are unrelated, so both are cast to their common base to be compared.
    EXPECT_NE(static_cast<Form*>(FormRegistry::load<Other>()), static_cast<Form*>(a));
    EXPECT_EQ(FormRegistry::loadedForms().size(), 2);

    EXPECT_EQ(FormRegistry::load(QStringLiteral("NoSuch_frm")), nullptr);
    EXPECT_FALSE(FormRegistry::isRegistered(QStringLiteral("NoSuch_frm")));
    // Unloading a name that is not loaded counts as success, since nothing is there to refuse.
    EXPECT_TRUE(FormRegistry::unload(QStringLiteral("NoSuch_frm")));
}

TEST_F(Registry, UnloadDropsTheScreenAndTheNextLoadIsFresh)
{
    QPointer<Screen> a = FormRegistry::load<Screen>();
    a->ebox(0)->setText(QStringLiteral("入力"));
    ASSERT_TRUE(guitest::showAndActivate(a));
    EXPECT_TRUE(FormRegistry::unload<Screen>());
    EXPECT_FALSE(FormRegistry::isLoaded<Screen>());
    // The pointer is still usable here: unload hides the form at once, but its deletion is
    // deferred.
    EXPECT_FALSE(a->isVisible());
    guitest::flush();
    // Deferred deletions are requested by type, as processing events outside a running event loop
    // can leave them pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    Screen* b = FormRegistry::load<Screen>();
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(b->ebox(0)->text().isEmpty());
}

TEST_F(Registry, UnloadFromTheScreensOwnKeyHandler)
{
    QPointer<Screen> a = FormRegistry::load<Screen>();
    ASSERT_TRUE(guitest::showAndActivate(a));
    guitest::sendKey(key::Escape);
    EXPECT_FALSE(FormRegistry::isLoaded<Screen>());
    ASSERT_EQ(a ? a->modes.size() : 1u, 1u);
}

TEST_F(Registry, ShowingAnOpenScreenAgainBringsItForwardUnchanged)
{
    Screen* a = FormRegistry::load<Screen>();
    a->ebox(0)->setText(QStringLiteral("途中"));
    ASSERT_TRUE(guitest::showAndActivate(a));
    auto* other = FormRegistry::load<Other>();
    ASSERT_TRUE(guitest::showAndActivate(other));
    a->setWindowState(Qt::WindowMinimized);

    FormRegistry::load<Screen>()->showForm();
    ASSERT_TRUE(guitest::waitActive(a));
    // Only the minimized bit is tested, because a window state can combine several flags.
    EXPECT_FALSE(a->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(a->ebox(0)->text(), QStringLiteral("途中"));
    EXPECT_EQ(loads, 1);
}

TEST_F(Registry, CloseBoxUnloadsUnlessAHandlerCancels)
{
    Screen* a = FormRegistry::load<Screen>();
    ASSERT_TRUE(guitest::showAndActivate(a));
    a->refuse = true;
    EXPECT_FALSE(a->close());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(FormRegistry::isLoaded<Screen>());
    a->refuse = false;
    EXPECT_TRUE(a->close());
    EXPECT_FALSE(FormRegistry::isLoaded<Screen>());
    // One entry is the refused close, the other the accepted one. They are read before events run
    // again, while the unloaded form still exists.
    EXPECT_EQ(a->modes, (std::vector<Form::UnloadMode>{Form::UnloadMode::CloseBox,
                                                       Form::UnloadMode::CloseBox}));
}

TEST_F(Registry, ClosingWindowsWhileTheProgramEndsCannotReenterTheEnd)
{
    // the main window's unload handler ends the program, as the menu's does
    int ends = 0;
    program::setEndHandler([&](int code) {
        ++ends;
        // Throwing keeps endProgram from returning into the unload handler that called it.
        throw ProgramEnded(code);
    });
    Screen* menu = FormRegistry::load<Screen>();
    menu->onUnload = [] { program::endProgram(0); };
    ASSERT_TRUE(guitest::showAndActivate(menu));
    // The exception must be caught inside close(); escaping from it would fail the test here.
    EXPECT_TRUE(menu->close());   // the end was observed; the window closes
    EXPECT_TRUE(program::isEnding());
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(fake.alerts().isEmpty());

    // a second window closed during the end runs no handler at all
    Screen* again = FormRegistry::load<Screen>();
    again->onUnload = [] { program::endProgram(0); };
    again->show();
    EXPECT_TRUE(again->close());
    EXPECT_EQ(ends, 1);
    // Not even Form_QueryUnload ran, so refuse could not have held this window open.
    EXPECT_TRUE(again->modes.empty());
}
