#include "ui/Events.h"

#include "runtime/ProgramEnd.h"
#include "ui/Form.h"
#include "ui/Guard.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/Twips.h"
#include "ui/KeyRouter.h"
#include "ui/KeyTrace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <deque>
#include <memory>
#include <vector>

namespace ui {

namespace {
struct Binding {
    std::shared_ptr<ControlEvents> events;
    int index = -1;
    QMetaObject::Connection click;
};

const char* const PassUpDownProp = "ui_passUpDown";

int buttonMask(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return mouse::Left;
    case Qt::RightButton: return mouse::Right;
    case Qt::MiddleButton: return mouse::Middle;
    default: return 0;
    }
}

int shiftOf(Qt::KeyboardModifiers m)
{
    return classicKey(Qt::Key_unknown, m).shift;
}
}

class EventHub : public QObject {
public:
    using QObject::QObject;

    static EventHub& instance()
    {
        static EventHub* hub = [] {
            auto* h = new EventHub(qApp);
            qApp->installEventFilter(h);
            keys::install();
            keys::setGotFocusStep({&stepOwedIn, &runStepIn});
            return h;
        }();
        return *hub;
    }

    QHash<const QWidget*, Binding> bindings;

    Binding* binding(const QWidget* w)
    {
        auto it = bindings.find(w);
        return it == bindings.end() ? nullptr : &it.value();
    }

    // The control an event of w belongs to: w itself or the nearest bound ancestor inside
    // the form (the inner line edit of a combo box belongs to the combo box).
    QWidget* controlOf(QWidget* w, Form* form)
    {
        for (QWidget* p = w; p && p != form; p = p->parentWidget())
            if (bindings.contains(p))
                return p;
        return w;
    }

    static Form* formOf(QWidget* w) { return qobject_cast<Form*>(w->window()); }

    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        switch (ev->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return obj->isWidgetType() && onKey(static_cast<QWidget*>(obj), static_cast<QKeyEvent*>(ev));
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (obj->isWidgetType())
                onFocus(static_cast<QWidget*>(obj), static_cast<QFocusEvent*>(ev));
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (obj->isWidgetType())
                onMouse(static_cast<QWidget*>(obj), static_cast<QMouseEvent*>(ev));
            return false;
        default:
            return false;
        }
    }

    bool onKey(QWidget* w, QKeyEvent* e)
    {
        // Act once, where the window system delivers the key: at the focus widget (or at the
        // window when nothing has the focus), not again while Qt passes it on to the parents.
        QWidget* fw = w->window()->focusWidget();
        if (fw ? w != fw : !w->isWindow())
            return false;
        Form* form = formOf(w);
        if (!form)
            return false;
        if (program::isEnding())
            return true;

        QWidget* ctl = controlOf(w, form);
        UI_KEYTRACE(QStringLiteral("key %1 at %2 in %3%4%5")
                        .arg(keytrace::key(e), keytrace::name(ctl), keytrace::name(form),
                             owesGotFocus(form, ctl) ? QStringLiteral(", got-focus owed") : QString(),
                             form->isActiveWindow() ? QString() : QStringLiteral(", window not active")));
        const ClassicKey ck = classicKey(e);
        const bool atForm = ctl == form;
        Binding* b = atForm ? nullptr : binding(ctl);
        std::shared_ptr<ControlEvents> evs = b ? b->events : nullptr;
        const int index = b ? b->index : -1;
        QPointer<QWidget> alive(ctl);
        QPointer<Form> formAlive(form);

        if (e->type() == QEvent::KeyRelease) {
            if (ck.code != 0 && evs && evs->keyUp) {
                int code = ck.code;
                guard([&] { evs->keyUp(index, code, ck.shift); });
            }
            return ck.code != 0 && isReservedKey(ck.code) && !passesUpDown(alive, ck.code);
        }

        int code = ck.code;
        if (code != 0) {
            if (form->keyPreview() || atForm)
                guard([&] { form->Form_KeyDown(code, ck.shift); });
            if (code != 0 && evs && evs->keyDown && alive)
                guard([&] { evs->keyDown(index, code, ck.shift); });
            if (code == 0 || !alive || !formAlive || leftControl(form, ctl, atForm))
                return true;
        }
        if (evs && evs->keyPress && !e->text().isEmpty() && e->text().at(0).isPrint()) {
            int ascii = e->text().at(0).unicode();
            guard([&] { evs->keyPress(index, ascii); });
            if (ascii == 0 || !alive || !formAlive || leftControl(form, ctl, atForm))
                return true;
        }
        if (ck.code != 0 && isReservedKey(ck.code)) {
            if (passesUpDown(alive, ck.code))
                return false;
            if (ck.code == key::Enter && e->type() == QEvent::KeyPress)
                if (auto* button = qobject_cast<QPushButton*>(ctl); button && button->isEnabled())
                    button->click();
            return true;
        }
        if (auto* combo = qobject_cast<QComboBox*>(ctl); combo && !combo->isEditable()
            && !e->text().isEmpty() && e->text().at(0).isPrint())
            return true;   // no search of the list by typed letters
        return false;
    }

    // A key whose handler moved the focus away from its control is spent: it must not act
    // on the control it left (an arrow would change a list's choice behind the user).
    bool leftControl(Form* form, QWidget* ctl, bool atForm)
    {
        if (atForm)
            return false;
        QWidget* fw = form->focusWidget();
        return !fw || controlOf(fw, form) != ctl;
    }

    // An Up or Down the handlers left does what the control itself does with it (a drop-down
    // list moves its choice, a scroll bar or grid its position). A button's own arrows would walk
    // the focus chain and a one-line box hands them on to the window: theirs stay unused.
    static bool passesUpDown(QWidget* w, int code)
    {
        if (!w || (code != key::Up && code != key::Down))
            return false;
        if (w->property(PassUpDownProp).toBool())
            return true;
        return !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<Form*>(w);
    }

    void callFocus(QWidget* ctl, bool got)
    {
        Binding* b = binding(ctl);
        if (!b)
            return;
        std::shared_ptr<ControlEvents> evs = b->events;
        const int index = b->index;
        auto& f = got ? evs->gotFocus : evs->lostFocus;
        if (f)
            guard([&] { f(index); });
    }

    void onFocus(QWidget* w, QFocusEvent* e)
    {
        Form* form = formOf(w);
        if (!form || w == form || program::isEnding())
            return;
        QWidget* ctl = controlOf(w, form);
        UI_KEYTRACE(QStringLiteral("%1 %2 reason %3").arg(e->type() == QEvent::FocusIn ? "focus-in" : "focus-out", keytrace::name(ctl)).arg(int(e->reason())));
        if (e->type() == QEvent::FocusOut) {
            // another window taking the focus (a popup too) is no focus change of the screen
            if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason
                || QApplication::activePopupWidget())
                return;
            if (form->reportedFocus_ == ctl) {
                form->reportedFocus_ = nullptr;
                callFocus(ctl, false);
            }
            return;
        }
        if (form->reportedFocus_ == ctl) {
            // back from another window: only a got-focus still owed is delivered
            if (form->gotFocusOwed_)
                scheduleGotFocus(form, ctl);
            return;
        }
        if (QPointer<QWidget> old = form->reportedFocus_) {
            // the focus moved while another window was in front
            form->reportedFocus_ = nullptr;
            callFocus(old, false);
        }
        form->reportedFocus_ = ctl;
        form->gotFocusOwed_ = true;
        scheduleGotFocus(form, ctl);
    }

    // The got-focus owed to a control runs once: after the current event, or earlier when a
    // key reaches the control before that (keys typed ahead wait in the queue before it).
    void scheduleGotFocus(Form* form, QWidget* ctl)
    {
        QPointer<Form> fp(form);
        QPointer<QWidget> cp(ctl);
        QMetaObject::invokeMethod(
            this,
            [this, fp, cp] {
                if (!fp || !cp || !owesGotFocus(fp, cp) || program::isEnding())
                    return;
                QWidget* fw = fp->focusWidget();
                if (!fw || controlOf(fw, fp) != cp)
                    return;
                if (!fp->isActiveWindow()) {
                    UI_KEYTRACE(QStringLiteral("got-focus %1 put off: window not active").arg(keytrace::name(cp)));
                    return;   // a modal window came in front meanwhile: delivered when the focus is back
                }
                deliverGotFocus(fp, cp);
            },
            Qt::QueuedConnection);
    }

    static bool owesGotFocus(const Form* form, const QWidget* ctl)
    {
        return form->reportedFocus_ == ctl && form->gotFocusOwed_;
    }

    // The control of a window whose got-focus step is owed, if any (the router's hook: it runs
    // the step before a key or a committed text reaches the window).
    QWidget* owingControl(QWidget* window)
    {
        auto* form = qobject_cast<Form*>(window);
        QWidget* fw = form ? form->focusWidget() : nullptr;
        if (!fw || program::isEnding())
            return nullptr;
        QWidget* ctl = controlOf(fw, form);
        return owesGotFocus(form, ctl) ? ctl : nullptr;
    }

    static bool stepOwedIn(QWidget* window) { return instance().owingControl(window) != nullptr; }

    static void runStepIn(QWidget* window)
    {
        if (QWidget* ctl = instance().owingControl(window))
            instance().deliverGotFocus(static_cast<Form*>(window), ctl);
    }

    void deliverGotFocus(Form* form, QWidget* ctl)
    {
        UI_KEYTRACE(QStringLiteral("got-focus %1").arg(keytrace::name(ctl)));
        form->gotFocusOwed_ = false;
        callFocus(ctl, true);
    }

    void onMouse(QWidget* w, QMouseEvent* e)
    {
        Form* form = formOf(w);
        if (!form || program::isEnding())
            return;
        // once, at the widget under the pointer (not again while Qt passes it to the parents)
        QWidget* under = form->childAt(form->mapFromGlobal(e->globalPosition().toPoint()));
        if (!under)
            under = form;
        if (under != w)
            return;
        QWidget* ctl = controlOf(w, form);
        const int button = buttonMask(e->button());
        const int shift = shiftOf(e->modifiers());
        const QPoint pos = ctl->mapFromGlobal(e->globalPosition().toPoint());
        const int x = pixelsToTwips(pos.x()), y = pixelsToTwips(pos.y());
        if (ctl == form) {
            if (e->type() == QEvent::MouseButtonPress)
                guard([&] { form->Form_MouseDown(button, shift, x, y); });
            return;
        }
        Binding* b = binding(ctl);
        if (!b)
            return;
        std::shared_ptr<ControlEvents> evs = b->events;
        const int index = b->index;
        if (e->type() == QEvent::MouseButtonPress) {
            if (evs->mouseDown)
                guard([&] { evs->mouseDown(index, button, shift, x, y); });
        } else if (evs->dblClick) {
            guard([&] { evs->dblClick(index); });
        }
    }

    void bind(QWidget* w, std::shared_ptr<ControlEvents> evs, int index)
    {
        Binding& b = bindings[w];
        const bool fresh = !b.events;
        if (b.click)
            QObject::disconnect(b.click);
        b.events = std::move(evs);
        b.index = index;
        auto fire = [this, w] {
            if (program::isEnding())
                return;
            Binding* cur = binding(w);
            if (!cur || !cur->events->click)
                return;
            std::shared_ptr<ControlEvents> e = cur->events;
            const int i = cur->index;
            guard([&] { e->click(i); });
        };
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            b.click = QObject::connect(button, &QAbstractButton::clicked, this, fire);
        else if (auto* caption = qobject_cast<Lintel*>(w))
            b.click = QObject::connect(caption, &Lintel::clicked, this, fire);
        if (fresh)
            QObject::connect(w, &QObject::destroyed, this, [this, w] { bindings.remove(w); });
    }
};

void installEventHub() { EventHub::instance(); }

void bindControl(QWidget* w, std::shared_ptr<ControlEvents> events, int index)
{
    EventHub::instance().bind(w, std::move(events), index);
}

ControlEvents& events(QWidget* w)
{
    EventHub& hub = EventHub::instance();
    if (Binding* b = hub.binding(w))
        return *b->events;
    hub.bind(w, std::make_shared<ControlEvents>(), -1);
    return *hub.binding(w)->events;
}

int controlIndex(const QWidget* w)
{
    Binding* b = EventHub::instance().binding(w);
    return b ? b->index : -1;
}

bool isBound(const QWidget* w) { return EventHub::instance().binding(w) != nullptr; }

void onKeyDown(QWidget* w, std::function<void(int&, int)> f)
{
    events(w).keyDown = [f = std::move(f)](int, int& k, int s) { f(k, s); };
}

void onKeyPress(QWidget* w, std::function<void(int&)> f)
{
    events(w).keyPress = [f = std::move(f)](int, int& a) { f(a); };
}

void onGotFocus(QWidget* w, std::function<void()> f)
{
    events(w).gotFocus = [f = std::move(f)](int) { f(); };
}

void onLostFocus(QWidget* w, std::function<void()> f)
{
    events(w).lostFocus = [f = std::move(f)](int) { f(); };
}

void onClick(QWidget* w, std::function<void()> f)
{
    events(w).click = [f = std::move(f)](int) { f(); };
}

void onDblClick(QWidget* w, std::function<void()> f)
{
    events(w).dblClick = [f = std::move(f)](int) { f(); };
}

void onMouseDown(QWidget* w, std::function<void(int, int, int, int)> f)
{
    events(w).mouseDown = [f = std::move(f)](int, int b, int s, int x, int y) { f(b, s, x, y); };
}

void setPassesUpDown(QWidget* w, bool on) { w->setProperty(PassUpDownProp, on); }

}
