#include "ui/KeyRouter.h"

#include "runtime/ProgramEnd.h"
#include "ui/InputMethod.h"
#include "ui/KeyTrace.h"
#include "ui/XKeys.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace ui {

namespace {

bool committing = false;   // a composition on its way into its own box

// The composition in progress goes into its own box before a window opens, closes or comes
// forward: never with the keys to another window.
void commitComposition()
{
    committing = true;
    im::commit();
    committing = false;
}

// The one way the program makes a window active. Qt is told at once (keys handed on need the
// window active, its focused control told first); the window system's focus moves only where the
// person's latest act was in the program or on no program's window, never from another program's
// window (ui/XKeys.h): never by asking the window manager, which grants such a request even after
// the person turned to another program.
void activate(QWidget* w)
{
    const bool elsewhere = xkeys::typingElsewhere();
    UI_KEYTRACE(QStringLiteral("activate %1 (active %2)%3")
                    .arg(keytrace::name(w), keytrace::name(QApplication::activeWindow()),
                         elsewhere ? QStringLiteral(", the person types elsewhere") : QString()));
    if (!w->isActiveWindow())
        commitComposition();
    if (!elsewhere && !xkeys::activate(w))
        w->activateWindow();
    if (w->isActiveWindow())
        return;
    // As the window system's activation tells it: Qt asks the window manager to activate a window
    // whose focus moves while another window has Qt's focus.
    if (QWindow* handle = w->windowHandle())
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
            handle, Qt::ActiveWindowFocusReason);
    if (!w->isActiveWindow()) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(w);
        QT_WARNING_POP
    }
}

QWidget* widgetOf(const QWindow* win)
{
    if (!win)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == win)
            return w;
    return nullptr;
}

// A window that takes keys: not a popup, a tool tip or a notice shown without activation.
bool takesKeys(const QWidget* w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    if (w->testAttribute(Qt::WA_ShowWithoutActivating) && !w->property(keys::QuietShow).toBool())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

bool isKey(const QEvent* e) { return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease; }

bool isClick(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

keys::GotFocusStep gotFocusStep;   // registered by the event layer

class Router;
Router* current = nullptr;   // none before the first use or once the application is gone

class Router : public QObject {
public:
    explicit Router(QObject* parent) : QObject(parent) { current = this; }
    ~Router() override { current = nullptr; }

    static Router& instance()
    {
        static Router* r = [] {
            auto* router = new Router(qApp);
            qApp->installEventFilter(router);
            xkeys::install();
            return router;
        }();
        return *r;
    }

    // A window shown modally or a run, innermost last.
    struct Frame {
        int id;
        bool run;
        QPointer<QWidget> window;   // the modal window, or the run's own window
        enum State { Opening, Shown, Closed } state;
        bool scoped;                // ends with its scope; else when its window hides
        QPointer<QWidget> returnTo;   // the window in front when it began
        QPointer<QWidget> control;    // and its focused control
    };
    struct Input {
        std::unique_ptr<QEvent> event;
        QPointer<QWindow> at;   // where the window system gave it
        QPointer<QWidget> under;   // a click's: what was under the pointer when it was made
    };

    std::vector<Frame> frames;
    std::vector<QPointer<QWidget>> fronts;   // windows without modality, the one in front last
    std::deque<Input> queue;
    const QEvent* passing = nullptr;   // an input on its way from the queue
    bool answering = false;   // the input method's answer to a key handed on is on its way
    QElapsedTimer readyWait;   // since keys wait for the input method to be ready
    bool readyLook = false;    // a look whether it is ready is due
    bool drainPosted = false;
    int lastId = 0;

    Frame* frameOf(const QWidget* w)
    {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (!it->run && it->window == w)
                return &*it;
        return nullptr;
    }

    QWidget* front(const QWidget* leaving = nullptr)
    {
        fronts.erase(std::remove_if(fronts.begin(), fronts.end(), [](const QPointer<QWidget>& w) { return !w; }),
                     fronts.end());
        for (auto it = fronts.rbegin(); it != fronts.rend(); ++it)
            if (*it != leaving && (*it)->isVisible())
                return *it;
        return nullptr;
    }

    // The rule: the window a key goes to now, or nullptr with hold set while it waits.
    QWidget* target(bool& hold)
    {
        hold = true;
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            if (it->run)
                return nullptr;   // nothing acts behind a run
            QWidget* w = it->window;
            if (it->state == Frame::Shown && w && w->isVisible()) {
                // mapped by the window system: a window closed before the window manager has
                // mapped it leaves the focus to the window manager's late moves, and keys typed
                // meanwhile go to no window of ours
                if (!w->windowHandle() || !w->windowHandle()->isExposed())
                    return nullptr;
                hold = false;
                return w;
            }
            // opening, or closed with the code that showed it yet to run on (it may clear the
            // box the keys are for)
            if (it->scoped || it->state == Frame::Opening)
                return nullptr;
        }
        QWidget* w = front();
        hold = w == nullptr;   // no window yet: they wait for one
        return w;
    }

    QWidget* focusWindow(const QWidget* leaving)
    {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->window && it->window != leaving && it->window->isVisible())
                return it->window;
        return front(leaving);
    }

    // --- windows and runs

    int push(bool run, QWidget* window, Frame::State state, bool scoped)
    {
        commitComposition();
        QWidget* in = focusWindow(nullptr);
        QWidget* control = in ? in->focusWidget() : nullptr;
        frames.push_back({++lastId, run, window, state, scoped, in, control});
        UI_KEYTRACE(QStringLiteral("frame %1 begins: %2 %3").arg(lastId).arg(run ? "run" : "modal", keytrace::name(window)));
        return lastId;
    }

    void pop(int id)
    {
        auto it = std::find_if(frames.begin(), frames.end(), [id](const Frame& f) { return f.id == id; });
        if (it == frames.end())
            return;
        const Frame f = *it;
        frames.erase(it);
        UI_KEYTRACE(QStringLiteral("frame %1 ends").arg(id));
        if (!f.run)
            giveBack(f);
        postDrain();
    }

    // The keyboard is never stranded by a modal window: the window in front before it is active
    // again, with the focus on the control that had it.
    static void giveBack(const Frame& f)
    {
        QWidget* w = f.returnTo;
        if (!w || !w->isVisible() || program::isEnding())
            return;
        QWidget* active = QApplication::activeWindow();
        if (active && active != w && active != f.window && active->isVisible())
            return;   // another window was brought forward meanwhile
        if (!w->isActiveWindow())
            activate(w);
        QWidget* focus = QApplication::focusWidget();
        QWidget* control = f.control;
        if (control && control->window() == w && (!focus || focus->window() != w) && control->isVisible()
            && control->isEnabled())
            control->setFocus(Qt::ActiveWindowFocusReason);
    }

    int beginModal(QWidget* window)
    {
        const int id = push(false, window, Frame::Opening, true);
        // the window system's queue and the posted events first; keys among them wait for the
        // window, timers wait for it to show
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);
        return id;
    }

    void shown(QWidget* w)
    {
        if (!takesKeys(w))
            return;
        UI_KEYTRACE(QStringLiteral("shown %1").arg(keytrace::name(w)));
        if (keytrace::on())
            keytrace::buttons(w);
        if (Frame* f = frameOf(w)) {
            f->state = Frame::Shown;
        } else if (w->isModal()) {
            push(false, w, Frame::Shown, false);   // a dialog of Qt's own, opened by another
        } else {
            fronts.erase(std::remove(fronts.begin(), fronts.end(), w), fronts.end());
            fronts.push_back(w);
        }
        if (focusWindow(nullptr) == w)
            xkeys::focusWhenShown(w);
        postDrain();
    }

    void hidden(QWidget* w)
    {
        UI_KEYTRACE(QStringLiteral("hidden %1").arg(keytrace::name(w)));
        if (Frame* f = frameOf(w)) {
            if (f->scoped)
                f->state = Frame::Closed;
            else
                pop(f->id);
        }
        fronts.erase(std::remove(fronts.begin(), fronts.end(), w), fronts.end());
        postDrain();
    }

    // The person brought a window forward (by the window manager: its title bar, Alt+Tab, the
    // task bar): keys go to it from now on. Not while a modal window or a run holds the keys, nor
    // for an activation that is none of the person's (ui/XKeys.h).
    void broughtForward(QWidget* w)
    {
        if (!frames.empty() || !w->isVisible() || !takesKeys(w))
            return;
        const auto it = std::find(fronts.begin(), fronts.end(), w);
        QWidget* was = front();
        if (it == fronts.end() || was == w || !xkeys::broughtForward(w, was))
            return;
        UI_KEYTRACE(QStringLiteral("brought forward %1").arg(keytrace::name(w)));
        fronts.erase(it);
        fronts.push_back(w);
        postDrain();
    }

    void raiseFront(QWidget* w)
    {
        if (!takesKeys(w))
            return;
        const auto it = std::find(fronts.begin(), fronts.end(), w);
        if (it == fronts.end())
            return;
        fronts.erase(it);
        fronts.push_back(w);
        postDrain();
    }

    // A box posts a check on its window's activation that takes the selection from it unless it
    // has the focus when the check runs. Run while the window is still active, it leaves the focused
    // box as it is; run after the window system has taken the activation away again (a window
    // manager's late move, typed ahead of), it would take the focused box's selection, its got-focus
    // step's select-all among them, and the next key would add to the text instead of replacing it.
    static void settleActivation(QWidget* window)
    {
        for (QLineEdit* box : window->findChildren<QLineEdit*>())
            QCoreApplication::sendPostedEvents(box, QEvent::MetaCall);
    }

    // --- input

    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (obj->isWindowType())
            return onWindowEvent(static_cast<QWindow*>(obj), ev);
        if (!obj->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(obj);
        if (ev->type() == QEvent::InputMethod && ev != passing && w->window()->windowHandle()
            && !inputMethodsOwn())
            return take(w->window()->windowHandle(), ev);   // text an input method commits is typed text
        if (ev->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(ev)->reason() == Qt::ActiveWindowFocusReason)
            settleActivation(w->window());   // the window is active and its box has the focus again
        if (!w->isWindow())
            return false;
        switch (ev->type()) {
        case QEvent::Show:
            if (!ev->spontaneous())
                shown(w);
            break;
        case QEvent::ShowToParent:
            xkeys::mapRequested(w);   // Qt has asked the window system to map it
            break;
        case QEvent::Hide:
            if (!ev->spontaneous())
                hidden(w);
            break;
        case QEvent::WindowActivate:
            broughtForward(w);
            break;
        case QEvent::Close:
            // a dialog closing by its own buttons: before it hides
            if (qobject_cast<QDialog*>(w) && w->isVisible() && takesKeys(w))
                xkeys::handOver(w, focusWindow(w));
            break;
        default:
            break;
        }
        return false;
    }

    // A dialog shown with no window of its own to belong to (a message box, a print dialog) belongs
    // to the window in front when it opened. Qt would name no window of the program's, and a window
    // manager would then give the focus to a window of its choice when it closes (metacity: the
    // menu, behind the screen that asked).
    void belongTo(QWindow* win, const QWidget* w)
    {
        if (win->transientParent() || (win->type() != Qt::Dialog && win->type() != Qt::Sheet))
            return;
        const Frame* f = frameOf(w);
        QWidget* owner = f && f->returnTo ? f->returnTo.data() : focusWindow(w);
        if (owner && owner != w && owner->isVisible() && owner->windowHandle())
            win->setTransientParent(owner->windowHandle());
    }

    bool onWindowEvent(QWindow* win, QEvent* ev)
    {
        if (ev == passing)
            return false;
        if (ev->type() == QEvent::MouseButtonPress && ev->spontaneous())
            xkeys::clicked(win, static_cast<QMouseEvent*>(ev)->timestamp());   // the person is here
        if (isKey(ev) || isClick(ev))
            return take(win, ev);
        if (ev->type() == QEvent::Show && !ev->spontaneous()) {
            // the window's own show code has run: Qt maps it next
            if (QWidget* w = widgetOf(win); w && takesKeys(w)) {
                belongTo(win, w);
                xkeys::aboutToMap(w);
            }
        }
        if (ev->type() == QEvent::Expose && win->isExposed())
            postDrain();   // a window in front may take its keys now
        if (ev->type() == QEvent::Close && ev->spontaneous()) {
            // a close box behind a run or a window still opening: as a modal window would
            // (a modal window shown but not yet mapped closes: only its keys wait for the map)
            bool hold = false;
            target(hold);
            const Frame* top = frames.empty() ? nullptr : &frames.back();
            const bool own = top && !top->run && top->state == Frame::Shown && top->window
                && top->window->windowHandle() == win;
            if (hold && top && !own) {
                ev->ignore();
                return true;
            }
        }
        return false;
    }

    // Input method events that belong where they are sent: the answer to a key handed on, what
    // happens while a key is handed on (its handler moved the focus: the composition is committed
    // into the box it leaves), and a composition committed before a window changes.
    bool inputMethodsOwn() const { return answering || passing || committing; }

    bool runsOwn(const QWindow* win) const
    {
        return !frames.empty() && frames.back().run && frames.back().window
            && frames.back().window->windowHandle() == win;
    }

    bool take(QWindow* win, QEvent* ev)
    {
        if (program::isEnding())
            return false;
        if (QApplication::activePopupWidget() && queue.empty())
            return false;   // a popup takes its own keys and clicks
        if (isClick(ev) && runsOwn(win))
            return false;   // the run's own window (its cancel button)

        if (answering && !isClick(ev) && widgetOf(win))
            return false;   // a key the input method hands back: part of its answer, at once
        bool hold = false;
        QWidget* to = target(hold);
        UI_KEYTRACE(QStringLiteral("take %1 at %2: %3, %4 waiting")
                        .arg(isClick(ev) ? QStringLiteral("click") : keytrace::key(ev), keytrace::name(win),
                             hold ? QStringLiteral("hold") : QStringLiteral("for ") + keytrace::name(to))
                        .arg(queue.size()));
        if (hold || !queue.empty() || answering) {
            queue.push_back({std::unique_ptr<QEvent>(ev->clone()), win, isClick(ev) ? widgetAt(win, ev) : nullptr});
            if (!hold)
                postDrain();
            return true;
        }
        if (!isClick(ev) && (!to->isActiveWindow() || stepOwed(to) || forInputMethod(win, ev))) {
            // the window is made ready first, as for a key that waited: the key waits in the
            // queue meanwhile, so that a window the step opens takes it
            queue.push_back({std::unique_ptr<QEvent>(ev->clone()), win, nullptr});
            drain();
            return true;
        }
        return deliver(win, ev, to, true);
    }

    static bool stepOwed(QWidget* window) { return gotFocusStep.owed && gotFocusStep.owed(window); }

    // What a slow key would see run before it reached the window: the window made active, the
    // got-focus step owed to its focused control run. True when a step ran: it may have moved
    // the focus, closed the window or opened another, so the rule is asked again.
    static bool makeReady(QWidget* to)
    {
        QPointer<QWidget> t(to);
        if (!t->isActiveWindow())
            activate(t);
        if (!t)
            return true;
        if (!stepOwed(t))
            return false;
        gotFocusStep.run(t);
        return true;
    }

    // The widget under a click's position in its window.
    static QWidget* widgetAt(QWindow* at, QEvent* ev)
    {
        QWidget* w = widgetOf(at);
        if (!w || ev->type() == QEvent::Wheel)
            return w;
        const QPoint p = static_cast<QMouseEvent*>(ev)->position().toPoint();
        QWidget* child = w->childAt(p);
        return child ? child : w;
    }

    // Hands an input on; false when the window system's choice stands (live only). under: for a
    // click that waited, what was under the pointer when it was made.
    bool deliver(QWindow* at, QEvent* ev, QWidget* to, bool live, const QPointer<QWidget>& under = nullptr)
    {
        if (isClick(ev)) {
            QWidget* w = widgetOf(at);
            if (!w || !w->isVisible())
                return true;   // the window is gone
            if (!live && (!under || widgetAt(at, ev) != under)) {
                UI_KEYTRACE(QStringLiteral("click dropped: %1 no longer under it").arg(keytrace::name(under)));
                return true;   // it acts on what it was made on, or not at all
            }
            if (ev->type() == QEvent::MouseButtonPress && frames.empty()
                && std::find(fronts.begin(), fronts.end(), w) != fronts.end()) {
                // the user brings the window forward
                fronts.erase(std::remove(fronts.begin(), fronts.end(), w), fronts.end());
                fronts.push_back(w);
            }
            if (live)
                return false;
            pass(at, ev);   // Qt still blocks a click behind a modal window
            return true;
        }
        if (!to)
            return true;
        if (live && to->windowHandle() == at && to->isActiveWindow())
            return false;
        UI_KEYTRACE(QStringLiteral("deliver %1 to %2%3").arg(keytrace::key(ev), keytrace::name(to), live ? " (live)" : ""));
        QPointer<QWidget> t(to);
        if (!t->isActiveWindow())
            activate(t);
        if (!t || !t->windowHandle())
            return true;
        if (ev->type() == QEvent::InputMethod) {
            QWidget* focus = t->focusWidget();
            passTo(focus ? focus : t.data(), ev);
            return true;
        }
        pass(t->windowHandle(), ev);
        return true;
    }

    // A key that has not been through an input method: one the window system's filter gave the
    // router first (ui/XKeys.h: at no window of a screen's). A key at a screen's window comes from
    // the input method itself (one it does not take, handed back).
    static bool forInputMethod(QWindow* at, const QEvent* ev)
    {
        return isKey(ev) && im::present() && !widgetOf(at);
    }

    // A key handed on goes through the input method of the box it lands in, as a key typed
    // slowly does; true when the input method took it.
    bool handToInputMethod(QEvent* ev, QWidget* to)
    {
        QPointer<QWidget> t(to);
        if (!t->isActiveWindow())
            activate(t);
        if (!t || !t->isActiveWindow() || QApplication::activePopupWidget())
            return false;
        const QEvent* outer = passing;
        passing = ev;
        const bool taken = im::filterKey(ev);
        passing = outer;
        if (taken)
            UI_KEYTRACE(QStringLiteral("%1 to the input method at %2").arg(keytrace::key(ev), keytrace::name(t->focusWidget())));
        return taken;
    }

    void passTo(QObject* to, QEvent* ev)
    {
        const QEvent* outer = passing;
        passing = ev;
        QCoreApplication::sendEvent(to, ev);
        passing = outer;
    }

    void pass(QWindow* to, QEvent* ev) { passTo(to, ev); }

    // The waiting inputs go on in order, each to the window the rule gives when its turn comes,
    // until they must wait again. Posted: the code that showed or closed a window has run first.
    void postDrain()
    {
        if (drainPosted || queue.empty())
            return;
        drainPosted = true;
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        if (answering)
            return;   // drained once the answer is in
        drainPosted = false;
        while (!queue.empty()) {
            if (program::isEnding()) {
                queue.clear();
                return;
            }
            bool hold = false;
            QWidget* to = target(hold);
            if (hold)
                return;   // drained again when a window shows or closes, or a run ends
            if (!isClick(queue.front().event.get()) && makeReady(to))
                continue;   // it stays first in the queue
            if (forInputMethod(queue.front().at, queue.front().event.get()) && !settled(to))
                return;   // the key stays first in the queue
            Input in = std::move(queue.front());
            queue.pop_front();
            const bool fresh = forInputMethod(in.at, in.event.get());
            if (fresh && handToInputMethod(in.event.get(), to)) {
                awaitAnswer();   // what it makes of the key reaches the box before the next key
                return;
            }
            deliver(in.at, in.event.get(), to, false, in.under);
            if (fresh) {
                // what the key did reaches the input method before the next key (a box it moved
                // the focus to: fcitx5 tells itself of it in a posted step)
                awaitAnswer();
                return;
            }
        }
    }

    // The input method is ready for a key in the focused box (ui/InputMethod.h): else the keys wait,
    // looked at again every few milliseconds, at most 3 s (fcitx5 makes an input context within a
    // fifth of a second on a busy machine; one it never makes leaves the keys as they are).
    bool settled(QWidget* to)
    {
        if (!to->isActiveWindow())
            activate(to);
        if (im::ready()) {
            readyWait.invalidate();
            return true;
        }
        if (!readyWait.isValid()) {
            readyWait.start();
            UI_KEYTRACE(QStringLiteral("keys wait for the input method at %1").arg(keytrace::name(to)));
        } else if (readyWait.hasExpired(3000)) {
            UI_KEYTRACE(QStringLiteral("the input method is not ready: keys go on"));
            readyWait.invalidate();
            im::stopWaiting();
            return true;
        }
        if (!readyLook) {
            readyLook = true;
            QTimer::singleShot(5, this, [this] {
                readyLook = false;
                drain();
            });
        }
        return false;
    }

    // The input method's answer is posted (a key it hands back goes to the window system's queue):
    // the queue goes on once it has reached the box.
    void awaitAnswer()
    {
        answering = true;
        drainPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                QWindowSystemInterface::flushWindowSystemEvents();
                answering = false;
                drain();
            },
            Qt::QueuedConnection);
    }
};

}

ModalWindow::ModalWindow(QWidget* window) : id_(Router::instance().beginModal(window)) {}

ModalWindow::~ModalWindow()
{
    if (current)
        current->pop(id_);
}

int execDialog(QDialog& dialog)
{
    ModalWindow modal(&dialog);
    return dialog.exec();
}

Run::Run(QWidget* own) : id_(Router::instance().push(true, own, Router::Frame::Shown, true)) {}

Run::~Run()
{
    if (current)
        current->pop(id_);
}

namespace keys {

void closing(QWidget* window)
{
    if (window->isActiveWindow())
        commitComposition();
    if (window->isVisible() && takesKeys(window))
        xkeys::handOver(window, Router::instance().focusWindow(window));
}

QWidget* target()
{
    bool hold = false;
    return Router::instance().target(hold);
}

QWidget* focusWindow(const QWidget* leaving) { return Router::instance().focusWindow(leaving); }

void bringForward(QWidget* window)
{
    Router::instance().raiseFront(window);
    if (programHasFocus() && window->isVisible())
        activate(window);
}

bool programHasFocus() { return !xkeys::typingElsewhere(); }

void install() { Router::instance(); }

void setGotFocusStep(GotFocusStep step) { gotFocusStep = step; }

}

}
