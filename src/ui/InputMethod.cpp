#include "ui/InputMethod.h"

#include "ui/TextLimit.h"

#include <QCoreApplication>
#include <QDBusAbstractInterface>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <vector>

namespace ui::im {

namespace {

constexpr char kOff[] = "ui_inputMethodOff";

// Answers the input method's questions for an off box: Qt's plugins decide by Qt::ImEnabled
// whether a key goes through the input method, and QLineEdit would answer true.
class Answer : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() != QEvent::InputMethodQuery || !obj->isWidgetType())
            return false;
        const auto* w = static_cast<QWidget*>(obj);
        if (!isOff(w))
            return false;
        auto* query = static_cast<QInputMethodQueryEvent*>(ev);
        for (uint bit = 1; bit != 0; bit <<= 1) {
            const auto q = Qt::InputMethodQuery(uint(query->queries()) & bit);
            if (!q)
                continue;
            if (q == Qt::ImEnabled)
                query->setValue(q, false);
            else if (q == Qt::ImHints)
                query->setValue(q, int(w->inputMethodHints() | Qt::ImhLatinOnly | Qt::ImhNoPredictiveText));
            else
                query->setValue(q, w->inputMethodQuery(q));
        }
        query->accept();
        return true;
    }
};

// The platform's input method; none for Qt's compose table (the default with no input method set),
// which composes within the handling of one key.
QPlatformInputContext* platformInput()
{
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    QPlatformInputContext* input = integration ? integration->inputContext() : nullptr;
    if (!input || !input->isValid() || qstrcmp(input->metaObject()->className(), "QComposeInputContext") == 0)
        return nullptr;
    return input;
}

}

void setOff(QWidget* box, bool off)
{
    install();
    box->setProperty(kOff, off);
    box->setAttribute(Qt::WA_InputMethodEnabled, !off);
    if (auto* line = qobject_cast<QLineEdit*>(box); line && off)
        followEdits(line);
    if (box->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

bool isOff(const QWidget* box)
{
    return box->property(kOff).toBool();
}

void install()
{
    static bool done = [] {
        qApp->installEventFilter(new Answer(qApp));
        return true;
    }();
    (void)done;
}

bool present()
{
    return platformInput() != nullptr;
}

bool filterKey(QEvent* key)
{
    QPlatformInputContext* input = platformInput();
    if (!input || !input->inputMethodAccepted())
        return false;
    return input->filterEvent(key);
}

void commit()
{
    if (!platformInput() || !QGuiApplication::focusObject())
        return;
    // ibus commits on commit(); fcitx5 on reset(), which ibus takes as a reset only
    QGuiApplication::inputMethod()->commit();
    QGuiApplication::inputMethod()->reset();
}

namespace {

std::vector<QPointer<QObject>> notAwaited;   // input contexts waited for long enough

// The windows' input contexts fcitx5's plugin has yet to make. The plugin keeps one a window, each
// behind an object of its own (marked "icData") that it makes as the window first takes the focus;
// the input context itself comes later, after a timer of the plugin's (100 ms) and fcitx5's answer to
// the call it then makes, as that object's D-Bus interface. Until then the plugin gives the window's
// keys to no input method. (ibus makes the program's one input context as the program starts.)
std::vector<QObject*> contextsToCome()
{
    std::vector<QObject*> toCome;
    QPlatformInputContext* input = platformInput();
    if (!input)
        return toCome;
    std::erase_if(notAwaited, [](const QPointer<QObject>& o) { return !o; });
    for (QObject* holder : input->findChildren<QObject*>()) {
        if (!holder->property("icData").isValid()
            || std::find(notAwaited.begin(), notAwaited.end(), holder) != notAwaited.end())
            continue;
        const auto interfaces = holder->findChildren<QDBusAbstractInterface*>(Qt::FindDirectChildrenOnly);
        const bool made = std::any_of(interfaces.begin(), interfaces.end(), [](const QDBusAbstractInterface* i) {
            return i->interface() == QLatin1String("org.fcitx.Fcitx.InputContext1") && i->isValid();
        });
        if (!made)
            toCome.push_back(holder);
    }
    return toCome;
}

}

bool ready()
{
    // a box that takes no input method takes its keys as they are
    QPlatformInputContext* input = platformInput();
    return !input || !input->inputMethodAccepted() || contextsToCome().empty();
}

void stopWaiting()
{
    for (QObject* holder : contextsToCome())
        notAwaited.emplace_back(holder);
}

void answerEachKey()
{
    for (const char* name : {"IBUS_ENABLE_SYNC_MODE", "FCITX_QT_USE_SYNC"})
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "1");
}

}
