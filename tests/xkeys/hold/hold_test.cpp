// The program's hold of the keyboard while no window of its own can take the keys (ui/XKeys.cpp)
// on a real X server, with the person's input made through XTest (xdotool): the hold never keeps
// the person from another window, whatever the program's own thread is busy with. The thread
// running these tests reads no event while a case is on, as the program's does while it works.
#include "ui/XKeys.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

void busy(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

void xdotool(const std::string& args)
{
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
}

// Another program on the same display: its window, its grabs, its keys.
class Other {
public:
    Other() : c_(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = s->root;
        win_ = xcb_generate_id(c_);
        const uint32_t mask[] = {XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, win_, root_, 600, 600, 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
        xcb_map_window(c_, win_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~Other() { xcb_disconnect(c_); }

    // Whether the keyboard is free (no other client holds it): this one takes it and lets go.
    bool keyboardFree()
    {
        xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
            c_, xcb_grab_keyboard(c_, 0, win_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool free = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        if (free)
            xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        return free;
    }

    // A window manager's key: Alt+Tab, grabbed on the root as window managers do.
    void grabAltTab()
    {
        tab_ = keycodeOf(0xff09);   // XK_Tab
        xcb_grab_key(c_, 1, root_, XCB_MOD_MASK_1, tab_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    // Whether this client received the press of Tab within a second.
    bool gotTab() { return got(tab_); }
    // Whether this client received the press of X within a second.
    bool gotX() { return got(keycodeOf(0x78)); }

    void pointAtWindow() { xdotool("mousemove 700 700"); }

    // What a window manager does as it gives this program's window the focus (one that follows
    // the pointer, a task bar): marks it managed and active, and focuses it. `type`: the window's
    // kind, as a desktop or panel names itself.
    void activate(const char* type = nullptr)
    {
        const uint32_t state[] = {1, XCB_NONE};   // NormalState
        const xcb_atom_t wmState = atom("WM_STATE");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win_, wmState, wmState, 32, 2, state);
        const uint32_t pid = 1;   // not the program's
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (type) {
            const xcb_atom_t kind = atom(type);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win_, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                                &kind);
        } else {
            xcb_delete_property(c_, win_, atom("_NET_WM_WINDOW_TYPE"));
        }
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, win_, XCB_CURRENT_TIME);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &win_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    bool got(xcb_keycode_t key)
    {
        for (int i = 0; i < 100; ++i) {
            while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
                const bool pressed = (ev->response_type & 0x7f) == XCB_KEY_PRESS
                    && reinterpret_cast<xcb_key_press_event_t*>(ev)->detail == key;
                std::free(ev);
                if (pressed)
                    return true;
            }
            busy(10ms);
        }
        return false;
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    // The key the server's map gives a keysym.
    xcb_keycode_t keycodeOf(xcb_keysym_t sym)
    {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t found = 0;
        if (r) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
            for (int i = 0; i < count * r->keysyms_per_keycode && !found; ++i)
                if (syms[i] == sym)
                    found = xcb_keycode_t(setup->min_keycode + i / r->keysyms_per_keycode);
        }
        std::free(r);
        return found;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE, win_ = XCB_NONE;
    xcb_keycode_t tab_ = 0;
};

class Hold : public ::testing::Test {
protected:
    // The person types into the program's window, which then closes with the focus while no
    // other window of the program's is shown: the keyboard is held on the program's sink.
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(100, 100, 300, 200);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        xdotool("mousemove 200 200");
        typeIntoWindow();
    }

    // The window has the focus, and the person types into it.
    void typeIntoWindow()
    {
        xdotool("windowfocus --sync " + std::to_string(window_->winId()));
        QTest::qWait(100);
        xdotool("key x");
        QTest::qWait(200);
    }

    void TearDown() override
    {
        QTest::qWait(4000);   // every hold over, its events read
        window_.reset();
    }

    void closeWithFocus() { ui::xkeys::handOver(window_.get(), nullptr); }

    Other other_;
    std::unique_ptr<QWidget> window_;
};

// Let go for the time alone, the keys typed on are still the program's (the pointer, put over
// another program's window by no move of the person's, gets none).
TEST_F(Hold, HeldWhileNoWindowTakesTheKeysAndLetGoWithinSecondsWhileTheProgramIsBusy)
{
    closeWithFocus();
    EXPECT_FALSE(other_.keyboardFree());   // the keys typed meanwhile stay with the program
    other_.pointAtWindow();                // a warp, not the person's move
    busy(4s);
    EXPECT_TRUE(other_.keyboardFree());
    xdotool("key x");
    EXPECT_FALSE(other_.gotX());
}

TEST_F(Hold, AButtonPressedAnywhereEndsItAtOnceWhileTheProgramIsBusy)
{
    closeWithFocus();
    ASSERT_FALSE(other_.keyboardFree());
    other_.pointAtWindow();
    xdotool("click 1");
    busy(300ms);
    EXPECT_TRUE(other_.keyboardFree());
}

TEST_F(Hold, TheWindowManagersKeysReachItWhileTheProgramIsBusy)
{
    other_.grabAltTab();
    closeWithFocus();
    ASSERT_FALSE(other_.keyboardFree());
    xdotool("key alt+Tab");
    EXPECT_TRUE(other_.gotTab());
}

// A window the window manager makes active: another program's after the pointer moved (a focus
// that follows the pointer, with no button or modifier pressed) ends it at once; one it makes
// active by itself as the program's window closes (its own choice, not the person's), or the
// desktop, keeps it: the keys typed meanwhile stay.
TEST_F(Hold, AWindowMadeActiveEndsItOnlyAfterThePointerMovedToAnotherProgram)
{
    const struct {
        const char* what;
        bool pointerMoved;
        const char* type;
        bool ends;
    } cases[] = {
        {"another program's window, no input", false, nullptr, false},
        {"the desktop, the pointer moved", true, "_NET_WM_WINDOW_TYPE_DESKTOP", false},
        {"another program's window, the pointer moved", true, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xdotool("mousemove 200 200");
        typeIntoWindow();
        closeWithFocus();
        ASSERT_FALSE(other_.keyboardFree());
        if (c.pointerMoved)
            xdotool("mousemove_relative 500 500");   // the person's own move, through XTest
        other_.activate(c.type);
        busy(300ms);
        EXPECT_EQ(other_.keyboardFree(), c.ends);
    }
}

// The program stopped (a debugger, SIGSTOP) while it holds the keyboard: a click on another
// program's window gives that program the keys at once, the program still stopped.
TEST_F(Hold, AClickEndsItWhileTheProgramIsStopped)
{
    closeWithFocus();
    ASSERT_FALSE(other_.keyboardFree());
    const std::string self = std::to_string(::getpid());
    ASSERT_EQ(std::system(("kill -STOP " + self + "; xdotool mousemove 700 700 click 1 sleep 0.3 key x; kill -CONT "
                           + self)
                              .c_str()),
              0);
    EXPECT_TRUE(other_.gotX());
}

// An Alt+Tab begun as the program's window closes: the Alt is down before the hold would begin,
// and the Tab reaches the window manager.
TEST_F(Hold, AModifierDownAsItWouldBeginLeavesTheWindowManagerItsKeys)
{
    other_.grabAltTab();
    xdotool("keydown alt");
    closeWithFocus();
    xdotool("key Tab");
    xdotool("keyup alt");
    EXPECT_TRUE(other_.gotTab());
}

TEST_F(Hold, NoneAfterAClickInAnotherProgramSinceTheAct)
{
    other_.pointAtWindow();
    xdotool("click 1");
    busy(200ms);
    closeWithFocus();
    EXPECT_TRUE(other_.keyboardFree());
}

}

int main(int argc, char** argv)
{
    if (const int watch = ui::xkeys::runWatchIfAsked(argc, argv); watch >= 0)
        return watch;
    QApplication app(argc, argv);
    ui::xkeys::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
