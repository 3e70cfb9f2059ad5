#pragma once
// The base of every window of the program (a "form").
//
// A screen derives from ui::Form. Its constructor is the screen's load handler: it creates the
// controls, places them with absolute twips geometry (ui/Twips.h) and sets the window's own
// twips geometry and caption:
//
//   class ms_frm : public ui::Form {
//   public:
//       ms_frm() {
//           setCaption(QStringLiteral("マスター"));
//           ui::setTwips(this, 0, 0, 9000, 6000);         // window: position and client size
//           for (int i = 0; i < 4; ++i) {
//               ebox.add(i, new QLineEdit(this));
//               ui::setTwips(ebox(i), 1800, 600 + i * 420, 2400, 300);
//           }
//           ebox.onKeyDown([this](int i, int& k, int s) { ebox_KeyDown(i, k, s); });
//       }
//       ui::ControlArray<QLineEdit> ebox{"ebox"};
//   protected:
//       void Form_Unload(bool& cancel) override { ... }
//   };
//
// Screens are created, found and unloaded through ui::FormRegistry (one instance each). The
// usual opening sequence is: FormRegistry::load<T>(), SysFunc::ZoomForm(form), then
// form->showForm() (modeless) or form->showModal().
//
// Closing: unload() runs Form_QueryUnload and Form_Unload (either may cancel), hides the window
// (which ends a modal show), drops it from the registry and deletes it later (a form that the
// registry does not own is only hidden, and counts as loaded again once it is shown). The close box does the same with UnloadMode::CloseBox.
// While the program is ending (program::isEnding()) a close event closes the window without
// running any handler, so closing windows can never re-enter the program end.
#include <QPointer>
#include <QWidget>

class QEventLoop;

namespace ui {

class EventHub;

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // The window caption (its title). SysFunc::ZoomForm marks a scaled window with a leading
    // blank in the caption.
    QString caption() const { return windowTitle(); }
    void setCaption(const QString& c) { setWindowTitle(c); }

    // With key preview, Form_KeyDown sees every key of the form's controls before they do.
    void setKeyPreview(bool on) { keyPreview_ = on; }
    bool keyPreview() const { return keyPreview_; }

    // Shows the window without waiting and brings it forward: a minimised window is restored,
    // a hidden one shown, then it is raised and activated. Showing an open screen again leaves
    // its content unchanged.
    void showForm();
    // Shows the window modally (every other window is blocked) and returns when the window is
    // hidden or unloaded; the event loop runs meanwhile.
    void showModal();
    bool isShownModally() const { return modalLoop_ != nullptr; }
    // Hiding the window hands the window system's keyboard focus on first (ui/KeyRouter.h).
    void setVisible(bool visible) override;

    enum class UnloadMode { CloseBox, Code };
    // Unloads the window; false when a handler cancelled (or failed: the error was shown).
    bool unload(UnloadMode mode = UnloadMode::Code);
    bool isUnloaded() const { return unloaded_; }

signals:
    // After the window was hidden by code or unloaded (ends a modal show).
    void hiddenByCode();
    void unloaded();

protected:
    // Key handler of the form itself: keys when no control has the focus, and with key preview
    // every key first. Set keyCode to 0 to consume it.
    virtual void Form_KeyDown(int& keyCode, int shift);
    // A mouse press on the form's background (button 1/2/4, x and y in twips).
    virtual void Form_MouseDown(int button, int shift, int x, int y);
    // Before unloading; set cancel to keep the window.
    virtual void Form_QueryUnload(bool& cancel, UnloadMode mode);
    virtual void Form_Unload(bool& cancel);

    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    friend class EventHub;
    friend class FormRegistry;
    bool keyPreview_ = false;
    bool unloaded_ = false;
    bool unloading_ = false;
    bool registryOwned_ = false;
    QEventLoop* modalLoop_ = nullptr;
    // focus bookkeeping of ui/Events.h
    QPointer<QWidget> reportedFocus_;
    bool gotFocusOwed_ = false;   // reportedFocus_'s got-focus has not run yet
};

}
