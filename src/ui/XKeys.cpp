#include "ui/XKeys.h"

#include "ui/Events.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <deque>

namespace ui::xkeys {

namespace {

class Router : public QAbstractNativeEventFilter {
public:
    explicit Router(xcb_connection_t* c) : conn_(c)
    {
        retry_.setSingleShot(true);
        retry_.setInterval(10);
        QObject::connect(&retry_, &QTimer::timeout, [this] { flush(); });
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        switch (ev->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            return onKey(*reinterpret_cast<const xcb_key_press_event_t*>(ev), (ev->response_type & 0x80) != 0);
        case XCB_EXPOSE:
        case XCB_MAP_NOTIFY:
        case XCB_FOCUS_IN:
            // a window may have become viewable
            if (!held_.empty() || pending_)
                flush();
            return false;
        default:
            return false;
        }
    }

    void focusWhenShown(QWidget* window)
    {
        pending_ = window;
        flush();
    }

    bool focus(QWidget* window)
    {
        QWindow* handle = window ? window->windowHandle() : nullptr;
        if (!handle || !handle->handle() || !window->isVisible())
            return false;
        const xcb_void_cookie_t c =
            xcb_set_input_focus_checked(conn_, XCB_INPUT_FOCUS_PARENT, xcb_window_t(handle->winId()), XCB_CURRENT_TIME);
        if (xcb_generic_error_t* err = xcb_request_check(conn_, c)) {
            std::free(err);   // not viewable yet
            return false;
        }
        return true;
    }

private:
    bool onKey(xcb_key_press_event_t key, bool synthetic)
    {
        if (synthetic && inFlight_ > 0) {
            // one we sent on: it keeps its place before the keys held since
            --inFlight_;
            if (held_.empty() && !dropped(key.event))
                return false;
            held_.insert(held_.begin() + std::ptrdiff_t(returned_++), key);
            flush();
            return true;
        }
        if (held_.empty() && inFlight_ == 0 && !dropped(key.event))
            return false;
        held_.push_back(key);
        flush();
        return true;
    }

    // Whether Qt would drop a key the X server gave to this window: the window is blocked by
    // the modal window in front, or gone.
    static bool dropped(xcb_window_t to)
    {
        if (QApplication::activePopupWidget())
            return false;
        QWindow* win = nullptr;
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && xcb_window_t(w->winId()) == to)
                win = w;
        if (!win)
            return true;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->windowHandle())
            return false;
        for (QWindow* w = win; w; w = w->transientParent() ? w->transientParent() : w->parent())
            if (w == modal->windowHandle())
                return false;
        return win->type() != Qt::Popup && win->type() != Qt::ToolTip;
    }

    // The window the held keys go to: the modal window in front (ui/Events.cpp hands a key on
    // from there when another window is still opening), or the window keys reach now.
    static QWidget* destination()
    {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
            return modal;
        QWidget* w = keyWindow();
        return w && w->isVisible() ? w : nullptr;
    }

    void flush()
    {
        if (pending_ && !pending_->isVisible())
            pending_ = nullptr;
        if (pending_ && focus(pending_))
            pending_ = nullptr;
        if (held_.empty())
            return;
        QWidget* to = destination();
        if (!to) {
            retry_.start();   // a window still opening, or no window in front yet
            return;
        }
        if (!focus(to)) {
            retry_.start();   // once it is viewable
            return;
        }
        const auto win = xcb_window_t(to->windowHandle()->winId());
        for (xcb_key_press_event_t key : held_) {
            key.event = win;
            key.child = XCB_NONE;
            key.same_screen = 1;
            key.response_type &= 0x7f;
            char raw[32];
            static_assert(sizeof(key) == sizeof(raw));
            std::memcpy(raw, &key, sizeof(raw));
            xcb_send_event(conn_, 0, win, XCB_EVENT_MASK_NO_EVENT, raw);
            ++inFlight_;
        }
        held_.clear();
        returned_ = 0;
        xcb_flush(conn_);
    }

    xcb_connection_t* conn_;
    std::deque<xcb_key_press_event_t> held_;
    size_t returned_ = 0;   // how many of held_ came back from the X server (they go first)
    int inFlight_ = 0;      // sent on, not back yet
    QPointer<QWidget> pending_;
    QTimer retry_;
};

Router* router = nullptr;

}

void install()
{
    if (router || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    router = new Router(x11->connection());
    qApp->installNativeEventFilter(router);
}

void focusWhenShown(QWidget* window)
{
    if (router)
        router->focusWhenShown(window);
}

void focusNow(QWidget* window)
{
    if (router)
        router->focus(window);
}

}
