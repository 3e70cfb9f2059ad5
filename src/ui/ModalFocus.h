#pragma once
// The keyboard is never stranded by a modal window (a printer, preview or style dialog, an
// alert): for its lifetime around the window's show, the window that was active when it began
// is activated again when it ends, with the focus on the control that had it. Nothing is done
// when that window is gone or hidden meanwhile, or another window has become active.
//   { ui::ModalFocus keep; dialog.exec(); }
#include <QPointer>
#include <QWidget>

namespace ui {

class ModalFocus {
public:
    ModalFocus();
    ~ModalFocus();
    ModalFocus(const ModalFocus&) = delete;
    ModalFocus& operator=(const ModalFocus&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> control_;
};

}
