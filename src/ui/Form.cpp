#include "ui/Form.h"

#include "ui/FocusMark.h"

#include "runtime/ProgramEnd.h"
#include "ui/Events.h"
#include "ui/FormRegistry.h"
#include "ui/Guard.h"
#include "ui/KeyRouter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHideEvent>

namespace ui {

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window)
{
    installEventHub();
    installFocusMark();
}

Form::~Form()
{
    if (modalLoop_)
        modalLoop_->quit();
    FormRegistry::forget(this);
}

void Form::Form_KeyDown(int&, int) {}
void Form::Form_MouseDown(int, int, int, int) {}
void Form::Form_QueryUnload(bool&, UnloadMode) {}
void Form::Form_Unload(bool&) {}

void Form::showForm()
{
    if (unloaded_ && !registryOwned_)
        unloaded_ = false;   // a form of its own owner is loaded again by showing it
    if (!isVisible() && !modalLoop_ && windowModality() != Qt::NonModal)
        setWindowModality(Qt::NonModal);
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // while the person works in another program, the window waits for the window manager
    const bool quiet = !isVisible() && !keys::programHasFocus() && !testAttribute(Qt::WA_ShowWithoutActivating);
    if (quiet) {
        setProperty(keys::QuietShow, true);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
    }
    show();
    if (quiet) {
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        setProperty(keys::QuietShow, QVariant());
        return;
    }
    raise();
    keys::bringForward(this);
}

void Form::showModal()
{
    if (isVisible())
        hide();
    QPointer<Form> self(this);
    // keys typed ahead of this window are for it, not for the screen it will block
    ModalWindow modal(this);
    if (!self || unloaded_)
        return;   // unloaded while it opened: its keys go back to the screen
    if (windowModality() != Qt::ApplicationModal)
        setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QEventLoop* outer = modalLoop_;
    modalLoop_ = &loop;
    auto done = connect(this, &Form::hiddenByCode, &loop, &QEventLoop::quit);
    auto gone = connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    showForm();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (self) {
        disconnect(done);
        disconnect(gone);
        modalLoop_ = outer;
    }
}

void Form::setVisible(bool visible)
{
    if (!visible && isVisible())
        keys::closing(this);   // the keys typed after the closing key stay with the program
    QWidget::setVisible(visible);
}

bool Form::unload(UnloadMode mode)
{
    if (unloaded_)
        return true;
    if (unloading_)
        return false;
    if (!program::isEnding()) {
        unloading_ = true;
        bool cancel = false;
        const bool ran = guard([&] {
            Form_QueryUnload(cancel, mode);
            if (!cancel)
                Form_Unload(cancel);
        });
        unloading_ = false;
        if (unloaded_)
            return true;   // a handler unloaded the window itself
        // a failing handler keeps the window open, as a cancel does; an ended program closes it
        if (cancel || (!ran && !program::isEnding()))
            return false;
    }
    unloaded_ = true;
    const bool owned = registryOwned_;
    FormRegistry::forget(this);
    hide();
    emit unloaded();
    if (owned)
        deleteLater();
    return true;
}

void Form::closeEvent(QCloseEvent* e)
{
    if (program::isEnding() || unloaded_) {
        e->accept();
        return;
    }
    // a handler may hide the window instead of unloading it (it then stays loaded)
    if (unload(UnloadMode::CloseBox) || !isVisible())
        e->accept();
    else
        e->ignore();
}

void Form::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (!e->spontaneous())
        emit hiddenByCode();
}

}
