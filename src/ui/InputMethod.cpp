#include "ui/InputMethod.h"

#include "ui/TextLimit.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QWidget>
#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>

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

void settle()
{
    if (!platformInput())
        return;
    // fcitx5's plugin makes a window's input context once the window has the focus, over a
    // connection of its own named "fcitx", and until fcitx5 has answered it gives the window's keys
    // to no input method. A call to fcitx5 on that connection returns after that answer (ibus keeps
    // one input context for the program: no such connection, nothing to wait for).
    QDBusConnection fcitx(QStringLiteral("fcitx"));
    if (fcitx.isConnected())
        fcitx.call(QDBusMessage::createMethodCall(QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
                                                  QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                   QDBus::Block, 2000);
}

void answerEachKey()
{
    for (const char* name : {"IBUS_ENABLE_SYNC_MODE", "FCITX_QT_USE_SYNC"})
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "1");
}

}
