/*
 * Shows a small progress window and runs an installable callback behind it, with the hourglass on
 * until the callback ends. One callback is shared by all windows of the class; it receives the
 * window and can report through showProgress.
 */
#include "posting/AfterWork_frm.h"

#include "ui/Fonts.h"
#include "ui/KeyRouter.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"
#include "common/Pictures.h"

namespace {
AfterWork_frm::Passes& passes()
{
    // Built on first use, so setPasses does not depend on the order in which statics are
    // initialised.
    static AfterWork_frm::Passes p;
    return p;
}
}

AfterWork_frm::AfterWork_frm()
{
    setCaption(QString::fromUtf8("台帳処理"));
    ui::setTwips(this, 0, 0, 6000, 1800);

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setScaledContents(true);
    Image->setPixmap(pictures::logo(QSize(96, 48)));
    ui::setControlKind(Image, ui::ControlKind::Picture);
    ui::setTwips(Image, 240, 240, 1440, 720);

    message = new ui::Lintel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(ui::classicFont(ui::font::PGothic, 11));
    ui::setTwips(message, 1920, 420, 3840, 360);
}

AfterWork_frm::Passes AfterWork_frm::setPasses(Passes p)
{
    Passes previous = std::move(passes());
    passes() = std::move(p);
    return previous;
}

void AfterWork_frm::showProgress(const QString& text)
{
    message->setCaption(text);
    ui::refresh(message);
}

void AfterWork_frm::ActionAfterWork(int aThiFlag)
{
    // Declared before the Run and therefore destroyed after it: the Run ends while the window is
    // still loaded, on a throw as well.
    struct Finish {
        AfterWork_frm* w;
        ~Finish()
        {
            ui::setHourglass(false);
            w->unload();
        }
    } finish{this};
    // keys and clicks typed meanwhile wait: none acts on the menu behind the run
    ui::Run run(this);
    ui::setHourglass(true);
    if (passes())
        passes()(*this, aThiFlag);
}
