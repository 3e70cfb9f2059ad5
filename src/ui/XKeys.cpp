#include "ui/XKeys.h"

#include "runtime/ProgramEnd.h"
#include "ui/InputMethod.h"
#include "ui/KeyRouter.h"
#include "ui/KeyTrace.h"
#include "ui/XkbKeys.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qtx11extras_p.h>
#include <QtGui/private/qxkbcommon_p.h>
#include <QtGui/private/qwindow_p.h>
#include <QtGui/qguiapplication_platform.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ui::xkeys {

namespace {

// The keyboard map of the server's core keyboard, as the keys handed on by the program read it.
class Keymap {
public:
    explicit Keymap(xcb_connection_t* c) : conn_(c), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
    {
        hasXkb_ = xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                              XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEvent_,
                                              nullptr);
    }

    // Forgets the map when the server says it changed (read again when next needed).
    void seen(const xcb_generic_event_t* ev)
    {
        const uint8_t type = ev->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY
            || (hasXkb_ && type == xkbEvent_
                && (ev->pad0 == NewKeyboardNotify || ev->pad0 == MapNotify)))
            map_.reset();
    }

    xkb_keymap* get()
    {
        if (!map_ && hasXkb_ && context_) {
            const int32_t device = xkb_x11_get_core_keyboard_device_id(conn_);
            if (device != -1)
                map_.reset(xkb_x11_keymap_new_from_device(context_.get(), conn_, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
        }
        return map_.get();
    }

private:
    // XKB's event kinds (xcb/xkb.h does not build as C++)
    static constexpr uint8_t NewKeyboardNotify = 0;
    static constexpr uint8_t MapNotify = 1;
    xcb_connection_t* conn_;
    QXkbCommon::ScopedXKBContext context_;
    QXkbCommon::ScopedXKBKeymap map_;
    bool hasXkb_ = false;
    uint8_t xkbEvent_ = 0;
};

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Whether server time a comes after than (the server's clock wraps; 0: no time).
bool later(xcb_timestamp_t a, xcb_timestamp_t than)
{
    return a != XCB_CURRENT_TIME && (than == XCB_CURRENT_TIME || int32_t(a - than) > 0);
}

// The keys of the modifiers a window manager's keys are pressed with (Control, Mod1 to Mod5).
std::bitset<256> modifierKeys(xcb_connection_t* c)
{
    std::bitset<256> keys;
    xcb_get_modifier_mapping_reply_t* r = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!r)
        return keys;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r);
    for (int m = 2; m < 8; ++m)
        for (int i = 0; i < r->keycodes_per_modifier; ++i)
            if (const xcb_keycode_t code = codes[m * r->keycodes_per_modifier + i])
                keys.set(code);
    std::free(r);
    return keys;
}

// Whether one of these keys is down now (an Alt+Tab begun).
bool anyDown(xcb_connection_t* c, const std::bitset<256>& keys)
{
    xcb_query_keymap_reply_t* r = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    bool down = false;
    for (int code = 0; r && code < 256 && !down; ++code)
        down = keys.test(size_t(code)) && (r->keys[code / 8] & (1 << (code % 8)));
    std::free(r);
    return down;
}

// What the program tells its keyboard's watch.
struct HoldMessage {
    uint32_t held;    // 1: the keyboard is held on the sink from now on; 0: the hold has ended
    uint32_t since;   // the person's act it follows
};

constexpr const char* WatchArgument = "--keyboard-watch";

// The program's hold of the keyboard on its sink (Carrier::keepOnSink). What ends it lives in a
// process of its own (the watch, runWatch), so that it ends whatever the program is doing, also
// while the program is stopped or stalled: the watch makes the sink unviewable, and with it the
// X server itself ends the hold. It does so at once when a button is pressed anywhere (the
// person chooses a window), when a modifier key is down (a window manager's keys, Alt+Tab and the
// like, also one pressed before the hold began: the window manager's grab of the key that follows
// then takes it), when the window manager makes another program's window active after the
// pointer moved (a focus that follows the pointer), and at the latest after a few seconds. A
// window the window manager makes active by itself (its own choice as a window closes) is no
// choice of the person's. Where the watch cannot run, the keyboard is never held.
class KeyboardHold {
public:
    KeyboardHold(xcb_connection_t* c, xcb_window_t sink) : conn_(c), sink_(sink)
    {
        int pair[2];
        if (sink_ == XCB_NONE || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, pair[1], WatchFd);
        const std::string window = std::to_string(sink_);
        char* argv[] = {const_cast<char*>("soranex-keyboard-watch"), const_cast<char*>(WatchArgument),
                        const_cast<char*>(window.c_str()), nullptr};
        watching_ = ::posix_spawn(&watch_, "/proc/self/exe", &files, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&files);
        ::close(pair[1]);
        tell_ = pair[0];
        modifierKeys_ = modifierKeys(c);
    }

    ~KeyboardHold()
    {
        if (held_)
            ungrab();
        if (tell_ >= 0)
            ::close(tell_);
        if (watching_) {
            ::kill(watch_, SIGKILL);
            ::waitpid(watch_, nullptr, 0);
        }
    }

    // Holds the keyboard on the sink, unless the watch cannot end it, another program holds it, or
    // a modifier key is down (the person has begun a window manager's key).
    bool begin(xcb_timestamp_t since)
    {
        if (!watching_ || held_)
            return false;
        const xcb_grab_keyboard_cookie_t c =
            xcb_grab_keyboard(conn_, 0, sink_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        grabbedAt_ = c.sequence;
        xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(conn_, c, nullptr);
        held_ = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        if (held_ && anyDown(conn_, modifierKeys_)) {
            end();
            return false;
        }
        if (held_ && !tell({1, since})) {
            end();   // the watch is gone
            watching_ = false;
        }
        return held_;
    }

    // Ends the hold; `release` false: the program's own later grab (a popup's) has replaced it.
    bool end(bool release = true)
    {
        if (!held_)
            return false;
        held_ = false;
        if (release)
            ungrab();
        tell({0, 0});
        return true;
    }

    // The watch made the sink unviewable, which ended the hold: it is mapped again for the next.
    void sinkUnmapped()
    {
        held_ = false;
        xcb_map_window(conn_, sink_);
        xcb_flush(conn_);
    }

    // A focus event the hold made (as it began or ended): the focus stayed where it was.
    bool made(const xcb_generic_event_t* ev, uint8_t mode) const
    {
        return (mode == XCB_NOTIFY_MODE_GRAB && ev->full_sequence == grabbedAt_)
            || (mode == XCB_NOTIFY_MODE_UNGRAB && ev->full_sequence == ungrabbedAt_);
    }

    unsigned grabbedAt() const { return grabbedAt_; }

    void mappingChanged() { modifierKeys_ = modifierKeys(conn_); }

    static constexpr int WatchFd = 3;

private:
    bool tell(const HoldMessage& m)
    {
        xcb_flush(conn_);   // the grab reaches the server before the watch may end it
        return tell_ >= 0 && ::send(tell_, &m, sizeof m, MSG_NOSIGNAL) == ssize_t(sizeof m);
    }

    void ungrab()
    {
        ungrabbedAt_ = xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME).sequence;
        xcb_flush(conn_);
    }

    xcb_connection_t* conn_;   // the program's: the hold is its
    xcb_window_t sink_;
    pid_t watch_ = -1;
    int tell_ = -1;
    bool watching_ = false;
    bool held_ = false;
    std::bitset<256> modifierKeys_;
    unsigned grabbedAt_ = 0, ungrabbedAt_ = 0;
};

// The watch of the program's hold (KeyboardHold), in a process of its own with a connection of
// its own. It reads the person's input as XInput 2's raw events, which reach it whoever holds the
// keyboard, and what the program tells it; it ends once the program is gone.
class Watch {
public:
    static constexpr auto Limit = std::chrono::seconds(3);

    explicit Watch(xcb_window_t sink) : sink_(sink) {}
    ~Watch()
    {
        if (conn_)
            xcb_disconnect(conn_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    int run()
    {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_) || !selectInput())
            return 1;
        modifierKeys_ = modifierKeys(conn_);
        const int fd = xcb_get_file_descriptor(conn_);
        for (;;) {
            int timeout = -1;
            if (held_) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(until_ - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    letGo("no window of the program's took the keys in time", true);
                    continue;
                }
                timeout = int(left.count()) + 1;
            }
            pollfd fds[] = {{fd, POLLIN, 0}, {KeyboardHold::WatchFd, POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
                return 1;
            if (fds[1].revents) {
                HoldMessage m;
                const ssize_t n = ::recv(KeyboardHold::WatchFd, &m, sizeof m, MSG_WAITALL);
                if (n != ssize_t(sizeof m))
                    return 0;   // the program is gone
                told(m);
            }
            while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
                seen(ev);
                std::free(ev);
            }
            if (xcb_connection_has_error(conn_))
                return 1;
        }
    }

private:
    bool selectInput()
    {
        xcb_input_xi_query_version_reply_t* v =
            xcb_input_xi_query_version_reply(conn_, xcb_input_xi_query_version(conn_, 2, 2), nullptr);
        const bool xi22 = v && (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 2));
        std::free(v);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        if (!xi22 || !screen)
            return false;
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                 XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS
                     | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
        xcb_generic_error_t* err =
            xcb_request_check(conn_, xcb_input_xi_select_events_checked(conn_, screen->root, 1, &select.head));
        std::free(err);
        opcode_ = xcb_get_extension_data(conn_, &xcb_input_id)->major_opcode;
        if (err)
            return false;
        root_ = screen->root;
        netActive_ = internAtom(conn_, "_NET_ACTIVE_WINDOW");
        wmState_ = internAtom(conn_, "WM_STATE");
        wmPid_ = internAtom(conn_, "_NET_WM_PID");
        windowType_ = internAtom(conn_, "_NET_WM_WINDOW_TYPE");
        typeDesktop_ = internAtom(conn_, "_NET_WM_WINDOW_TYPE_DESKTOP");
        typeDock_ = internAtom(conn_, "_NET_WM_WINDOW_TYPE_DOCK");
        const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, mask);
        xcb_flush(conn_);
        return true;
    }

    void told(const HoldMessage& m)
    {
        held_ = m.held != 0;
        if (!held_)
            return;
        until_ = std::chrono::steady_clock::now() + Limit;
        moved_ = false;
        if (later(lastPress_, m.since))
            letGo("a button was pressed since the act");
        else if (anyDown(conn_, modifierKeys_))
            letGo("a modifier key is down");
    }

    // The 32-bit values of a window's property (none where it has none).
    std::vector<uint32_t> property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
    {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, name, type, 0, 64), nullptr);
        if (r && r->format == 32) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            values.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return values;
    }

    // Whether the window the window manager made active is another program's, one the person
    // works in: a managed window of another process, not the desktop or a panel (window managers
    // may make those active as a window of the program's closes).
    bool anotherProgramsWindow(xcb_window_t w)
    {
        if (w == XCB_NONE || property(w, wmState_, wmState_).empty())
            return false;
        const std::vector<uint32_t> pid = property(w, wmPid_, XCB_ATOM_CARDINAL);
        if (!pid.empty() && pid.front() == uint32_t(::getppid()))
            return false;
        for (uint32_t type : property(w, windowType_, XCB_ATOM_ATOM))
            if (type == typeDesktop_ || type == typeDock_)
                return false;
        return true;
    }

    void seen(const xcb_generic_event_t* ev)
    {
        const uint8_t type = ev->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            modifierKeys_ = modifierKeys(conn_);
            return;
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
            if (p->window != root_ || p->atom != netActive_ || !held_ || !moved_)
                return;
            const std::vector<uint32_t> active = property(root_, netActive_, XCB_ATOM_WINDOW);
            if (!active.empty() && anotherProgramsWindow(active.front()))
                letGo("the pointer moved and the window manager made another program's window active");
            return;
        }
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
        if (type != XCB_GE_GENERIC || ge->extension != opcode_)
            return;
        if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            const xcb_timestamp_t time = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev)->time;
            if (!later(lastPress_, time))
                lastPress_ = time;
            if (held_)
                letGo("a button was pressed");
        } else if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            if (held_ && modifierKeys_.test(reinterpret_cast<const xcb_input_raw_key_press_event_t*>(ev)->detail))
                letGo("a modifier key was pressed");
        } else if (ge->event_type == XCB_INPUT_RAW_MOTION) {
            moved_ = held_;
        }
    }

    // Ends the hold: the sink unviewable, the X server ends the program's hold itself. Where no
    // input of the person's ended it (only time), a sink that had the focus keeps it: the keys
    // typed on are still the program's, as they would be without a hold.
    void letGo(const char* why, bool keepFocus = false)
    {
        held_ = false;
        xcb_get_input_focus_reply_t* r =
            keepFocus ? xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr) : nullptr;
        const bool focused = r && r->focus == sink_;
        std::free(r);
        xcb_unmap_window(conn_, sink_);
        if (focused) {
            xcb_map_window(conn_, sink_);
            xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, sink_, XCB_CURRENT_TIME);
        }
        xcb_flush(conn_);
        UI_KEYTRACE(QStringLiteral("x keyboard let go by the watch: %1").arg(QLatin1String(why)));
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t sink_;
    uint8_t opcode_ = 0;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t netActive_ = XCB_ATOM_NONE, wmState_ = XCB_ATOM_NONE, wmPid_ = XCB_ATOM_NONE,
               windowType_ = XCB_ATOM_NONE, typeDesktop_ = XCB_ATOM_NONE, typeDock_ = XCB_ATOM_NONE;
    bool held_ = false;
    bool moved_ = false;   // the pointer, since the hold began
    std::chrono::steady_clock::time_point until_;
    xcb_timestamp_t lastPress_ = XCB_CURRENT_TIME;
    std::bitset<256> modifierKeys_;
};

class Carrier : public QAbstractNativeEventFilter {
    // Where an act of the person's went.
    enum class Where { Program, Desktop, Other };
    struct Act {
        Where where = Where::Program;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        uint64_t seq = 0;   // the acts counted in the order read; 0: none yet
    };

public:
    explicit Carrier(xcb_connection_t* c) : conn_(c), keymap_(c)
    {
        // Never shown, and of a type no modal window blocks: Qt hands every key given to it on
        // to the application's filters, the router's among them, whatever is open by then.
        inbox_.setFlags(Qt::ToolTip);
        inbox_.setObjectName(QStringLiteral("keys"));
        keymap_.get();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        keymap_.seen(ev);
        if ((ev->response_type & 0x7f) == XCB_MAPPING_NOTIFY && hold_)
            hold_->mappingChanged();
        switch (ev->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            return onKey(*reinterpret_cast<const xcb_key_press_event_t*>(ev));
        case XCB_MAP_NOTIFY:
            mapping_.remove(reinterpret_cast<const xcb_map_notify_event_t*>(ev)->window);
            focusPending();
            return false;
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->window == sink_ && hold_) {
                UI_KEYTRACE(QStringLiteral("x keyboard let go: the watch made the sink unviewable"));
                hold_->sinkUnmapped();
            }
            return false;
        case XCB_DESTROY_NOTIFY:
            timeWindows_.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window);
            return false;
        case XCB_CLIENT_MESSAGE:
            // Read here only: Qt takes a request sent to the root (which the program now sees) as
            // its window's focus.
            return activationAsked(*reinterpret_cast<const xcb_client_message_event_t*>(ev));
        case XCB_GE_GENERIC:
            rawPress(ev);
            rawInput(ev);
            return false;
        case XCB_FOCUS_IN: {
            const auto& in = *reinterpret_cast<const xcb_focus_in_event_t*>(ev);
            UI_KEYTRACE(QStringLiteral("x focus-in 0x%1 detail %2 mode %3").arg(in.event, 0, 16).arg(in.detail).arg(in.mode));
            if (byOwnGrab(ev, in.mode))
                return true;
            if (ours(in.event)) {
                hadFocus_ = true;
                focused_ = in.event;
                if (in.event != sink_ && in.detail != XCB_NOTIFY_DETAIL_POINTER && in.detail != XCB_NOTIFY_DETAIL_INFERIOR
                    && hold_ && ev->full_sequence >= hold_->grabbedAt())
                    releaseKeyboard("a window of the program's has the focus");
            }
            focusPending();   // it may have become viewable
            return false;
        }
        case XCB_FOCUS_OUT:
            return byOwnGrab(ev, reinterpret_cast<const xcb_focus_out_event_t*>(ev)->mode);
        case XCB_EXPOSE:
            focusPending();   // it may have become viewable
            return false;
        default:
            return false;
        }
    }

    void focusWhenShown(QWidget* window)
    {
        if (!rule().allowed)
            return;   // the person turned to another program, or has given no input yet
        ask(window);
    }

    // The person clicked into one of the program's windows (told by Qt, whichever input extension
    // brought the click).
    void clicked(const QWindow* window, xcb_timestamp_t time)
    {
        UI_KEYTRACE(QStringLiteral("x click at 0x%1").arg(window && window->handle() ? window->winId() : 0, 0, 16));
        noteAct(Where::Program, time);
    }

    // The program makes a window active itself: the focus goes to it once it is viewable.
    void activate(QWidget* window) { ask(window); }

    // A focus move to a window of the program's, asked after the person's latest act: made once
    // the window is viewable, unless the person chose a window since (a click anywhere, an activation).
    void ask(QWidget* window)
    {
        pending_ = window;
        pendingAsked_ = lastAct_.seq;
        focusPending();
    }

    void handOver(const QWidget* leaving, QWidget* next)
    {
        const xcb_window_t at = inputFocus();
        if (!ours(at)) {
            UI_KEYTRACE(QStringLiteral("x hand over: the focus is at 0x%1, not ours").arg(at, 0, 16));
            return;
        }
        hadFocus_ = true;
        pending_ = next;
        pendingAsked_ = lastAct_.seq;
        if (!next || !focus(next))
            keepOnSink();
        const xcb_window_t closing = idOf(leaving);
        if (closing == XCB_NONE || at != closing || inputFocus() != closing)
            return;
        // Ignored: the window manager focused the closing window after the time the move carried
        // was read. Made once more with a time read now; should the window manager focus it later
        // still, the focus falls to the pointer as the window unmaps (see onKey).
        UI_KEYTRACE(QStringLiteral("x hand over ignored: the window manager focused 0x%1").arg(closing, 0, 16));
        if (!next || !focus(next))
            keepOnSink();
    }

    // No window of the program's can take the keys yet: they go to its sink, and the keyboard is
    // held there (KeyboardHold). The window manager may still move the focus because of the window
    // that closed (icewm, once it lets go of the window it had focused and sees no other, focuses
    // a window of its own, however late it gets to it), and keys typed meanwhile would be lost.
    // The hold ends once a window of the program's has the focus (the window manager has handled
    // the closed window before it maps the next one), when the move waiting for a window is given
    // up, when the person presses a button anywhere or a modifier key is down, and at the latest
    // after a few seconds, whatever the program is doing (the watch, in a process of its own). Only after the person's act in the program or on the desktop, with no button
    // pressed since; never while the program ends (the keys are no longer its), nor under a popup
    // of Qt's (it holds the keyboard itself).
    void keepOnSink()
    {
        xcb_map_window(conn_, sink_);   // the watch makes it unviewable to end a hold
        setFocus(sink_);                // reads the acts before it first
        if (!hold_ || !rule().allowed || lastChoice_ > pendingAsked_ || program::isEnding()
            || QApplication::activePopupWidget())
            return;
        const bool held = hold_->begin(lastAct_.time);
        UI_KEYTRACE(QStringLiteral("x keyboard %1 on the sink").arg(held ? "held" : "not to be held"));
    }

    void releaseKeyboard(const char* why)
    {
        // under Qt's popup, its own hold has replaced the sink's: Qt ends it itself
        if (hold_ && hold_->end(!QApplication::activePopupWidget()))
            UI_KEYTRACE(QStringLiteral("x keyboard let go: %1").arg(QLatin1String(why)));
    }

    // A focus event the program's own hold of the keyboard made (as it began or ended): the focus
    // stayed where it was, and Qt is not told.
    bool byOwnGrab(const xcb_generic_event_t* ev, uint8_t mode) const { return hold_ && hold_->made(ev, mode); }

    // Before Qt closes the connection: the watch ends, and with it any hold.
    void endHold() { hold_.reset(); }

    xcb_window_t inputFocus()
    {
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        const xcb_window_t at = r ? r->focus : xcb_window_t(XCB_NONE);
        std::free(r);
        return at;
    }

    static xcb_window_t idOf(const QWidget* w)
    {
        const QWindow* handle = w ? w->windowHandle() : nullptr;
        return handle && handle->handle() ? xcb_window_t(handle->winId()) : xcb_window_t(XCB_NONE);
    }

    bool broughtForward(const QWidget* window, const QWidget* front)
    {
        const xcb_window_t win = idOf(window);
        if (win == XCB_NONE || pending_ || inputFocus() != win)
            return false;
        if (!front)
            return true;
        // the window manager's stacking, bottom first
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        if (!screen)
            return false;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            conn_,
            xcb_get_property(conn_, 0, screen->root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096),
            nullptr);
        int at = -1, frontAt = -1;
        if (r && r->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            const int n = xcb_get_property_value_length(r) / int(sizeof(xcb_window_t));
            for (int i = 0; i < n; ++i) {
                if (ids[i] == win)
                    at = i;
                if (ids[i] == idOf(front))
                    frontAt = i;
            }
        }
        std::free(r);
        return at >= 0 && frontAt >= 0 && at > frontAt;
    }

    // Whether one of the program's windows has the input focus.
    bool ownsFocus()
    {
        if (!ours(inputFocus()))
            return false;
        hadFocus_ = true;
        return true;
    }

    // A window of the program's is about to be mapped (its QWindow's Show event; Qt maps it next,
    // with nothing in between that reads an event). The window manager reads the time of the
    // person's latest act (rule) on the window as it manages it, however soon after the map. Qt
    // writes the latest server time it has seen there as it maps the window, which is no person's
    // input: after an act in the program or on the desktop, Qt's time is made that act's until the
    // map has been asked, so that Qt writes it itself, and nothing of the display is held (a
    // program stopped or stalled there would hold it for everyone). After an act in another
    // program the window must carry 0, which Qt writes only in its own way of showing a window
    // that is never to be focused, one that removes the window's own time (which icewm reads) as
    // it first makes the window Qt keeps the time on: there the server is held from here until
    // mapRequested has written 0, as briefly as Qt's map takes. Qt would also ask the window
    // manager to activate a modal window as soon as it is mapped, with its own time: granted, the
    // window manager would move the focus with a time of its own, or after the person turned to
    // another program. So Qt shows it as a window without modality, and it becomes modal again at
    // once (mapRequested); the window manager reads it as modal all the same. Before any input,
    // the window manager focuses the program's first windows as Qt asks it to.
    void aboutToMap(QWidget* window)
    {
        QWindow* handle = window->windowHandle();
        if (!handle || !handle->handle() || inputTime_ == XCB_CURRENT_TIME)
            return;
        const auto win = xcb_window_t(handle->winId());
        const uint32_t userTime = rule().userTime;
        UI_KEYTRACE(QStringLiteral("x about to map %1, user time %2").arg(keytrace::name(window)).arg(userTime));
        if (handle->modality() != Qt::NonModal) {
            held_.push_back({handle, handle->modality()});
            handle->setModality(Qt::NonModal);
            addState(win, netWmStateModal_);   // Qt keeps the states a window has as it maps it
        }
        if (!showing_) {
            showing_ = true;
            qtTime_ = QX11Info::appTime();
            // whatever becomes of the show, Qt's time, the modality and the server are given back
            QMetaObject::invokeMethod(&inbox_, [this] { shown(); }, Qt::QueuedConnection);
        }
        if (userTime == 0) {
            if (!grabbed_) {
                xcb_grab_server(conn_);
                grabbed_ = true;
            }
            return;
        }
        // EWMH: on the window itself and on the one Qt keeps the time on; window managers read
        // one or the other (openbox and icewm the window's own, metacity the other one).
        writeUserTime(win, userTimeWindow(win), userTime);
        if (!setQtTime(userTime))
            UI_KEYTRACE(QStringLiteral("x Qt's time stays %1").arg(QX11Info::appTime()));
    }

    // Qt has asked for the map: the window manager reads the person's latest act on the window,
    // and the acts until it has mapped it are the window's too. The window is modal again where
    // it was.
    void mapRequested(QWidget* window)
    {
        QWindow* handle = window->windowHandle();
        if (!showing_ || !handle || !handle->handle())
            return;
        const auto win = xcb_window_t(handle->winId());
        // (Qt may have made its user-time window just now)
        const xcb_window_t timeWindow = userTimeWindow(win);
        const uint32_t userTime = rule().userTime;
        writeUserTime(win, timeWindow, userTime);
        // Until the window manager has mapped it, the person's further acts are the window's too:
        // keys typed ahead into the window in front carry later times there (metacity maps a
        // window whose time is older than the focused window's behind it, unfocused), and a turn
        // to another program makes it 0 (the window manager maps it without the focus).
        mapping_.insert(win, {handle, timeWindow});
        UI_KEYTRACE(QStringLiteral("x mapping %1, user time %2").arg(keytrace::name(window)).arg(userTime));
        const auto held = std::find_if(held_.begin(), held_.end(), [handle](const Held& h) { return h.window == handle; });
        if (held != held_.end()) {
            handle->setModality(held->modality);
            held_.erase(held);
            QGuiApplicationPrivate::showModalWindow(handle);
        }
        shown();
    }

    void shown()
    {
        // a show that never asked for the map leaves the window as modal as it was
        for (const Held& h : held_)
            if (h.window)
                h.window->setModality(h.modality);
        held_.clear();
        if (!showing_)
            return;
        showing_ = false;
        setQtTime(qtTime_);
        if (grabbed_) {
            grabbed_ = false;
            xcb_ungrab_server(conn_);
            xcb_flush(conn_);
        }
    }

    // Sets the server time Qt takes as its latest. Qt moves it only forward, and the server's
    // clock wraps: it is moved forward around the clock, a quarter at a time, to the time wanted.
    // Whether Qt has it now.
    static bool setQtTime(xcb_timestamp_t time)
    {
        for (int step = 0; step < 4; ++step) {
            const xcb_timestamp_t now = QX11Info::appTime();
            if (now == time || now == XCB_CURRENT_TIME || int32_t(time - now) > 0)
                break;
            QX11Info::setAppTime(now + (1u << 30));
        }
        QX11Info::setAppTime(time);
        return QX11Info::appTime() == time;
    }

    // Adds a state to a window not mapped yet (EWMH _NET_WM_STATE).
    void addState(xcb_window_t win, xcb_atom_t state)
    {
        const QByteArray states = property(win, netWmState_);
        const auto* at = reinterpret_cast<const xcb_atom_t*>(states.constData());
        if (std::find(at, at + states.size() / int(sizeof(xcb_atom_t)), state) == at + states.size() / int(sizeof(xcb_atom_t)))
            xcb_change_property(conn_, XCB_PROP_MODE_APPEND, win, netWmState_, XCB_ATOM_ATOM, 32, 1, &state);
    }

    // The window the window manager reads a window's _NET_WM_USER_TIME on (Qt makes one of its own
    // where the window manager supports it).
    xcb_window_t userTimeWindow(xcb_window_t win)
    {
        if (const auto known = timeWindows_.constFind(win); known != timeWindows_.cend())
            return known.value();
        const QByteArray v = property(win, netWmUserTimeWindow_);
        xcb_window_t at = XCB_NONE;
        if (v.size() >= int(sizeof(at)))
            std::memcpy(&at, v.constData(), sizeof(at));
        if (at == XCB_NONE)
            return win;
        timeWindows_.insert(win, at);
        return at;
    }

    QByteArray property(xcb_window_t win, xcb_atom_t name)
    {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, win, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        QByteArray value;
        if (r && r->format == 32)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return value;
    }

    void setProperty(xcb_window_t win, xcb_atom_t name, xcb_atom_t type, const QByteArray& value)
    {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, win, name, type, 32,
                            uint32_t(value.size() / int(sizeof(uint32_t))), value.constData());
    }

    xcb_atom_t atom(const char* name) { return internAtom(conn_, name); }

    // The person works in another program: their latest act was there, or another program has
    // the focus, the program has had it before (a program just started has its first window
    // focused by the window manager), and the person gave input the program did not take since
    // their last act in it (a window manager's keys, a focus that follows the pointer). A window
    // the window manager makes active by itself (as a window of the program's closes) is not the
    // person's choice.
    bool typingElsewhere()
    {
        return lastAct_.where == Where::Other
            || (hadFocus_ && later(lastInput_, inputTime_) && !ownsFocus() && anotherActive());
    }

    // The window manager names another program's window as the active one (not none, as while
    // it moves the focus between windows of ours).
    bool anotherActive()
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        if (!screen)
            return false;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, screen->root, netActiveWindow_, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t active = XCB_NONE;
        if (r && xcb_get_property_value_length(r) >= int(sizeof(xcb_window_t)))
            active = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        std::free(r);
        return active != XCB_NONE && !madeHere(active);
    }

    // A window this connection made, shown or long gone (a closed window the window manager
    // still names as active is none of another program's).
    bool madeHere(xcb_window_t w) const
    {
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        return (w & ~setup->resource_id_mask) == setup->resource_id_base;
    }

    bool ours(xcb_window_t w) const
    {
        if (w == sink_)
            return true;
        for (QWindow* q : QGuiApplication::allWindows())
            if (q->handle() && xcb_window_t(q->winId()) == w)
                return true;
        return false;
    }

    bool focus(QWidget* window)
    {
        QWindow* handle = window ? window->windowHandle() : nullptr;
        if (!handle || !handle->handle() || !window->isVisible())
            return false;
        return setFocus(xcb_window_t(handle->winId()));
    }

    // The focus rule: the person's own acts decide. Whether the program may move the X focus to a
    // window of its own, and the time a window it maps tells the window manager (EWMH
    // _NET_WM_USER_TIME, which its focus-stealing prevention weighs against the person's acts
    // elsewhere).
    //  - Before any input from the person nothing tells what the person chose: no move, and the
    //    window manager focuses the program's first windows as Qt asks it to.
    //  - After their act in another program (a click into its window, a switch to it by the task
    //    bar), or while it has the focus: no move, and a window mapped asks not to be focused (0).
    //    The window manager's own means bring it forward (title bar, task bar, switch list, a click).
    //  - After their act in the program (a key, a click) or on no program's window (the desktop):
    //    the move is made, and a window mapped carries that act's time. A move asked then and made
    //    later (the window not yet viewable) is made only if the person chose no window since (a click anywhere, an activation)
    //    (focusPending), and carries the server's time read just before it, after every act the
    //    server saw until then was read (setFocus): it comes after the window manager's own moves
    //    (to its own window, to a window it mapped), and a later act's move comes after it.
    struct Move {
        bool allowed;
        xcb_timestamp_t userTime;   // of a window mapped
    };
    Move rule()
    {
        if (inputTime_ == XCB_CURRENT_TIME)
            return {false, XCB_CURRENT_TIME};
        if (typingElsewhere())
            return {false, 0};
        return {true, lastAct_.time};
    }

    // Moves the focus as the rule allows. Should the window unmap with the focus, the focus reverts
    // to the window under the pointer, not to nothing (keys arriving at the root then are the
    // program's: see onKey). False where the window is not viewable yet.
    bool setFocus(xcb_window_t to)
    {
        xcb_timestamp_t now = XCB_CURRENT_TIME;
        if (rule().allowed) {
            // the server's time now, the acts before it read first
            now = QX11Info::getTimestamp();
            readQueuedActs();
        }
        if (!rule().allowed || lastChoice_ > pendingAsked_) {
            UI_KEYTRACE(QStringLiteral("x focus for 0x%1 left to the window manager").arg(to, 0, 16));
            return true;
        }
        UI_KEYTRACE(QStringLiteral("x set focus 0x%1 at %2").arg(to, 0, 16).arg(now));
        const xcb_void_cookie_t c = xcb_set_input_focus_checked(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, to, now);
        if (xcb_generic_error_t* err = xcb_request_check(conn_, c)) {
            std::free(err);   // not viewable yet
            UI_KEYTRACE(QStringLiteral("x set focus 0x%1 refused").arg(to, 0, 16));
            return false;
        }
        return true;
    }

    // A window of the program's that is never seen (one pixel, off the screen, unmanaged): it
    // takes the keys while none of the program's windows can.
    void makeSink()
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        if (!screen)
            return;
        sink_ = xcb_generate_id(conn_);
        const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, sink_, screen->root, -16, -16, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(conn_, sink_);
        hold_ = std::make_unique<KeyboardHold>(conn_, sink_);
        // Keys at the root: while a closing window's focus reverts to the pointer before the
        // window manager focuses the next window, a key arrives there when the pointer is over
        // no window that takes keys (the closing window's frame, the desktop).
        root_ = screen->root;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, root_), nullptr);
        // And the requests to the window manager sent to the root (activation by a task bar).
        const uint32_t mask[] = {(a ? a->your_event_mask : 0) | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE
                                 | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        std::free(a);
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, mask);
        // Every button pressed, wherever it goes (XInput 2.2, which Qt has asked the server for).
        const xcb_query_extension_reply_t* xi = xcb_get_extension_data(conn_, &xcb_input_id);
        if (xi && xi->present) {
            struct {
                xcb_input_event_mask_t head;
                uint32_t bits;
            } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                     XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS
                         | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
            const xcb_void_cookie_t c = xcb_input_xi_select_events_checked(conn_, root_, 1, &select.head);
            if (xcb_generic_error_t* err = xcb_request_check(conn_, c))
                std::free(err);   // none: the program learns of clicks elsewhere only as focus moves
            else
                xiOpcode_ = xi->major_opcode;
        }
        xcb_flush(conn_);
    }

private:
    bool onKey(const xcb_key_press_event_t& key)
    {
        const bool press = (key.response_type & 0x7f) == XCB_KEY_PRESS;
        if (key.event == root_ && root_ != XCB_NONE && !holdsKeys()) {
            UI_KEYTRACE(QStringLiteral("x key %1 at the root: another program's").arg(press ? "press" : "release"));
            return true;   // the person works in another program: none of ours
        }
        if (press)
            noteAct(Where::Program, key.time);   // a release ends an act, read at times after a later one
        // A press at the time of the release just before it, of the same key: the server repeats
        // the key held down.
        const bool repeat = press && lastRelease_.code == key.detail && lastRelease_.time == key.time;
        if (!press)
            lastRelease_ = {key.detail, key.time};
        const bool drop = dropped(key.event);
        // with an input method, every key reaches the router before it (ui/InputMethod.h)
        const bool first = im::present();
        // No key code: which key it was may be part of a password (the Qt-level line names the
        // keys that type nothing).
        UI_KEYTRACE(QStringLiteral("x key %1 at 0x%2%3")
                        .arg(press ? "press" : "release")
                        .arg(key.event, 0, 16)
                        .arg(drop || first ? " handed on here" : ""));
        if (!drop && !first)
            return false;   // Qt's own way
        handOn(key, press ? QEvent::KeyPress : QEvent::KeyRelease, repeat);
        return true;
    }

    // A key Qt would drop (or one for the input method) is read here as Qt reads it and given to
    // Qt again, for a window it delivers every key to; it takes its place in Qt's queue behind the
    // keys given before it. The router hands it to the input method of the box it lands in.
    void handOn(const xcb_key_press_event_t& key, QEvent::Type type, bool repeat)
    {
        const KeyMeaning m = keyMeaning(keymap_.get(), key.detail, key.state);
        QWidget* popup = QApplication::activePopupWidget();
        QWindow* to = popup && popup->windowHandle() ? popup->windowHandle() : &inbox_;
        QWindowSystemInterface::handleExtendedKeyEvent(to, key.time, type, m.key, m.modifiers, key.detail, m.sym,
                                                       key.state, m.text, repeat);
    }

    // Whether Qt would drop a key the X server gave to this window: gone, or not one of Qt's (the
    // sink), or blocked by the modal window in front (as is the window Qt gives keys to then).
    static bool dropped(xcb_window_t to)
    {
        QWindow* win = nullptr;
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && xcb_window_t(w->winId()) == to)
                win = w;
        if (!win)
            return true;
        if (QApplication::activePopupWidget())
            return false;
        QWindow* focus = QGuiApplication::focusWindow();
        return qt_window_private(win)->blockedByModalWindow
            || (focus && qt_window_private(focus)->blockedByModalWindow);
    }

    // --- the person's acts, in the order the server saw them

    // An act of the person's: in the program (a key it reads, a click Qt receives), on no program's
    // window (the desktop) or in another program (a click into its window, a switch to it). Qt is
    // told the time of one in the program, and the window with the focus carries it for the window
    // manager (Qt writes it only for the keys it delivers itself); windows not yet mapped carry
    // the time of one in the program or on the desktop, and 0 after one in another program.
    void noteAct(Where where, xcb_timestamp_t time, bool chosen = false)
    {
        if (!chosen && where == Where::Program && lastAct_.where == Where::Program && !later(time, inputTime_))
            return;   // an act already known (a click is seen raw, then as Qt receives it)
        if (time != XCB_CURRENT_TIME && later(lastAct_.time, time))
            return;   // read after a later act: that one is the latest
        if (where != Where::Other && later(time, inputTime_)) {
            inputTime_ = time;
            QX11Info::setAppUserTime(time);
        }
        lastAct_ = {where, time == XCB_CURRENT_TIME ? lastAct_.time : time, ++acts_};
        if (chosen || where == Where::Other)
            releaseKeyboard("the person chose a window");
        if (chosen) {
            lastChoice_ = acts_;
            if (pending_)
                UI_KEYTRACE(QStringLiteral("x focus for %1 given up: the person chose a window").arg(keytrace::name(pending_)));
            pending_ = nullptr;
        }
        const uint32_t t = where == Where::Other ? 0 : lastAct_.time;
        for (auto it = mapping_.begin(); it != mapping_.end();) {
            if (!it->window || !it->window->isVisible()) {
                it = mapping_.erase(it);   // hidden before the window manager mapped it
                continue;
            }
            writeUserTime(xcb_window_t(it->window->winId()), it->timeWindow, t);
            ++it;
        }
        if (where == Where::Program && focused_ != XCB_NONE && focused_ != sink_ && ours(focused_))
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, userTimeWindow(focused_), netWmUserTime_,
                                XCB_ATOM_CARDINAL, 32, 1, &t);
    }

    void writeUserTime(xcb_window_t win, xcb_window_t timeWindow, uint32_t time)
    {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, win, netWmUserTime_, XCB_ATOM_CARDINAL, 32, 1, &time);
        if (timeWindow != win)
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, timeWindow, netWmUserTime_, XCB_ATOM_CARDINAL, 32, 1,
                                &time);
    }

    // A button pressed anywhere (XInput 2's raw event, sent to the program whoever has the pointer
    // grabbed and however long the window manager takes): an act on the window under the pointer.
    void rawPress(const xcb_generic_event_t* ev)
    {
        if (const xcb_timestamp_t time = rawPressTime(ev); time != XCB_CURRENT_TIME)
            pressed(time);
    }

    // A key pressed or the pointer moved anywhere (XInput 2's raw events): the person's input,
    // which a window manager's move of the focus that follows it may answer (its keys, a focus that
    // follows the pointer).
    void rawInput(const xcb_generic_event_t* ev)
    {
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
        if (xiOpcode_ == 0 || ge->extension != xiOpcode_
            || (ge->event_type != XCB_INPUT_RAW_KEY_PRESS && ge->event_type != XCB_INPUT_RAW_MOTION))
            return;
        const xcb_timestamp_t time = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(ev)->time;
        if (later(time, lastInput_))
            lastInput_ = time;
    }

    xcb_timestamp_t rawPressTime(const xcb_generic_event_t* ev) const
    {
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
        if (xiOpcode_ == 0 || (ev->response_type & 0x7f) != XCB_GE_GENERIC || ge->extension != xiOpcode_
            || ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            return XCB_CURRENT_TIME;
        return reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev)->time;
    }

    void pressed(xcb_timestamp_t time)
    {
        if (lastRaw_ != XCB_CURRENT_TIME && !later(time, lastRaw_))
            return;   // read already, from the queue (readQueuedActs)
        lastRaw_ = time;
        const Where where = underPointer();
        UI_KEYTRACE(QStringLiteral("x button pressed at %1, %2")
                        .arg(time)
                        .arg(where == Where::Program ? "in the program"
                                                     : where == Where::Desktop ? "on the desktop" : "in another program"));
        noteAct(where, time, true);
    }

    // The acts the server sent before the time just read, not yet handled: acts before a move
    // (each is read again in its turn, as one already known).
    void readQueuedActs()
    {
        struct Found {
            const Carrier* self;
            std::vector<xcb_timestamp_t> presses;
            std::vector<xcb_client_message_event_t> requests;
        } found{this, {}, {}};
        QX11Info::peekEventQueue(
            [](xcb_generic_event_t* e, void* data) {
                auto* f = static_cast<Found*>(data);
                if (const xcb_timestamp_t time = f->self->rawPressTime(e); time != XCB_CURRENT_TIME)
                    f->presses.push_back(time);
                else if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                    f->requests.push_back(*reinterpret_cast<const xcb_client_message_event_t*>(e));
                return false;
            },
            &found);
        for (const xcb_timestamp_t time : found.presses)
            pressed(time);
        for (const xcb_client_message_event_t& m : found.requests)
            activationAsked(m);
    }

    // Where the pointer is: over a window of the program's (or its frame), over none (the root), or
    // over another program's.
    Where underPointer()
    {
        xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, root_), nullptr);
        const xcb_window_t child = r ? r->child : xcb_window_t(XCB_NONE);
        std::free(r);
        if (child == XCB_NONE)
            return Where::Desktop;
        for (QWindow* q : QGuiApplication::allWindows())
            if (q->handle() && q->isVisible() && topLevelOf(xcb_window_t(q->winId())) == child)
                return Where::Program;
        return Where::Other;
    }

    // The root's child that holds a window (its frame, or itself where no window manager frames it).
    xcb_window_t topLevelOf(xcb_window_t win)
    {
        for (int depth = 0; depth < 16 && win != XCB_NONE; ++depth) {
            xcb_query_tree_reply_t* r = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, win), nullptr);
            const xcb_window_t parent = r ? r->parent : xcb_window_t(XCB_NONE);
            std::free(r);
            if (parent == root_ || parent == XCB_NONE)
                return parent == root_ ? win : xcb_window_t(XCB_NONE);
            win = parent;
        }
        return XCB_NONE;
    }

    // A request to the window manager to make a window active (EWMH _NET_ACTIVE_WINDOW, sent to the
    // root): the person's choice of a window where a task bar or a switch list asks it (source 2),
    // in the program or in another one; any other program's request for its own window is taken
    // as the person's turn to it. Whether it was one.
    bool activationAsked(const xcb_client_message_event_t& m)
    {
        if (m.type != netActiveWindow_ || m.format != 32)
            return false;
        const bool program = ours(m.window) || madeHere(m.window);
        if (m.window == XCB_NONE || (program && m.data.data32[0] != 2))
            return true;   // Qt's own request, or none
        if (m.window == lastRequest_.window && m.sequence == lastRequest_.sequence)
            return true;   // read already, from the queue (readQueuedActs)
        lastRequest_ = {m.window, m.sequence};
        UI_KEYTRACE(QStringLiteral("x activation of 0x%1 asked: %2").arg(m.window, 0, 16).arg(program ? "ours" : "another program"));
        noteAct(program ? Where::Program : Where::Other, m.data.data32[1], true);
        return true;
    }

    // No other program's window has been made active since the program had the focus.
    bool holdsKeys() { return hadFocus_ && !anotherActive(); }

    // The window shown last gets the input focus once it is viewable.
    void focusPending()
    {
        if (pending_ && (!pending_->isVisible() || typingElsewhere() || lastChoice_ > pendingAsked_)) {
            UI_KEYTRACE(QStringLiteral("x focus for %1 given up").arg(keytrace::name(pending_)));
            pending_ = nullptr;   // the person has turned to another program meanwhile
            releaseKeyboard("the focus move was given up");
        }
        if (pending_ && focus(pending_))
            pending_ = nullptr;
    }

    xcb_connection_t* conn_;
    Keymap keymap_;
    QWindow inbox_;   // the window the keys handed on here are given to
    struct {
        xcb_keycode_t code = 0;
        xcb_timestamp_t time = 0;
    } lastRelease_;
    QPointer<QWidget> pending_;
    uint64_t pendingAsked_ = 0;   // the act after which the pending move was asked
    xcb_window_t sink_ = XCB_NONE;
    xcb_window_t root_ = XCB_NONE;
    Act lastAct_;
    uint64_t acts_ = 0;
    uint64_t lastChoice_ = 0;   // the last choice of a window (a click, an activation)
    xcb_timestamp_t lastRaw_ = XCB_CURRENT_TIME;      // of the last button press read raw
    struct {
        xcb_window_t window = XCB_NONE;
        uint16_t sequence = 0;
    } lastRequest_;                                   // the last activation request read
    xcb_timestamp_t inputTime_ = XCB_CURRENT_TIME;   // of the person's last act in the program or on the desktop
    xcb_timestamp_t lastInput_ = XCB_CURRENT_TIME;   // of the last key pressed or pointer move anywhere
    uint8_t xiOpcode_ = 0;                            // XInput's, where the server has version 2.2
    xcb_atom_t netActiveWindow_ = atom("_NET_ACTIVE_WINDOW");
    xcb_atom_t netWmUserTime_ = atom("_NET_WM_USER_TIME");
    xcb_atom_t netWmUserTimeWindow_ = atom("_NET_WM_USER_TIME_WINDOW");
    xcb_atom_t netWmState_ = atom("_NET_WM_STATE");
    xcb_atom_t netWmStateModal_ = atom("_NET_WM_STATE_MODAL");
    xcb_window_t focused_ = XCB_NONE;   // the window of the program's the focus came to last
    std::unique_ptr<KeyboardHold> hold_;              // of the keyboard on the sink (keepOnSink)
    bool hadFocus_ = false;
    bool showing_ = false;                            // a window between aboutToMap and mapRequested
    bool grabbed_ = false;                            // the server, while a window that carries 0 maps
    xcb_timestamp_t qtTime_ = XCB_CURRENT_TIME;       // Qt's latest server time before it
    struct Held {
        QPointer<QWindow> window;
        Qt::WindowModality modality;
    };
    std::vector<Held> held_;   // modal windows Qt maps as windows without modality
    QHash<xcb_window_t, xcb_window_t> timeWindows_;   // userTimeWindow, once known
    struct Mapping {
        QPointer<QWindow> window;
        xcb_window_t timeWindow;
    };
    QHash<xcb_window_t, Mapping> mapping_;   // windows asked to be mapped, not yet mapped
};

Carrier* router = nullptr;

}

void install()
{
    if (router || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    router = new Carrier(x11->connection());
    router->makeSink();
    qApp->installNativeEventFilter(router);
    qAddPostRoutine([] { router->endHold(); });
}

int runWatchIfAsked(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], WatchArgument) != 0)
        return -1;
    ::close_range(KeyboardHold::WatchFd + 1, ~0U, 0);   // none of the program's files: they end with it
    return Watch(xcb_window_t(std::strtoul(argv[2], nullptr, 10))).run();
}

void focusWhenShown(QWidget* window)
{
    if (router)
        router->focusWhenShown(window);
}

bool typingElsewhere() { return router && router->typingElsewhere(); }

bool broughtForward(const QWidget* window, const QWidget* front)
{
    return !router || router->broughtForward(window, front);
}

void aboutToMap(QWidget* window)
{
    if (router)
        router->aboutToMap(window);
}

void mapRequested(QWidget* window)
{
    if (router)
        router->mapRequested(window);
}

void handOver(const QWidget* leaving, QWidget* next)
{
    if (router)
        router->handOver(leaving, next);
}

void clicked(const QWindow* window, unsigned long time)
{
    if (router)
        router->clicked(window, xcb_timestamp_t(time));
}

bool activate(QWidget* window)
{
    if (!router)
        return false;
    router->activate(window);
    return true;
}

}
