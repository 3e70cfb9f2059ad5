/*
 * Lays out a title, a caution text and two buttons, and sends both buttons through one click
 * handler: index 0 starts the update, the other index unloads the form. While the update runs, the
 * caution label doubles as the progress display, and its earlier text comes back only when the
 * result is Stopped.
 */
#include "posting/NenjiKosin_frm.h"

#include "ui/Fonts.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

namespace {

// Captions keep the system's CR line ends; the label breaks lines on LF.
QString shown(QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char('\n')); }

}

NenjiKosin_frm::NenjiKosin_frm()
{
    setCaption(QStringLiteral("年次更新"));
    ui::setTwips(this, 0, 0, 6300, 5400);

    Title = new ui::Lintel(yearend::titleText(), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::Gothic, 11));
    Title->setAlignment(Qt::AlignCenter);
    ui::setTwips(Title, 240, 240, 5820, 420);

    Caution = new ui::Lintel(shown(yearend::cautionText()), this);
    Caution->setObjectName(QStringLiteral("Caution"));
    Caution->setFont(ui::classicFont(ui::font::Gothic, 10));
    Caution->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Caution->setWordWrap(true);
    ui::setTwips(Caution, 480, 840, 5340, 3300);

    for (int i = 0; i < 2; ++i) {
        auto* b = Command.add(i, new QPushButton(i == 0 ? QStringLiteral("実行する") : QStringLiteral("中止する"), this));
        b->setAutoDefault(false);
        b->setDefault(false);
        // The second button starts at 1080 + 2400 = 3480, which leaves 720 twips after the first.
        ui::setTwips(b, 1080 + i * 2400, 4440, 1680, 480);
    }
    Command.onClick([this](int i) { Command_Click(i); });
}

yearend::Hooks& NenjiKosin_frm::runHooks()
{
    // One object serves every instance of the form, so hooks set through the reference stay for
    // later runs.
    static yearend::Hooks hooks;
    return hooks;
}

void NenjiKosin_frm::Command_Click(int index)
{
    if (index == 0)
        DoNenjiKosin();
    else
        unload();
}

void NenjiKosin_frm::DoNenjiKosin()
{
    const QString before = Caution->caption();
    Caution->setCaption(shown(yearend::runningText()));
    // repaint() draws at once; an ordinary update would wait for the event loop, which the
    // synchronous run holds up.
    Caution->repaint();
    yearend::Result result;
    {
        ui::HourglassScope hourglass;
        // Works on a copy, so the lambda capturing this form never lands in the static hooks that
        // outlive it.
        yearend::Hooks hooks = runHooks();
        if (!hooks.progress)
            hooks.progress = [this](const QString& text) {
                Caution->setCaption(shown(yearend::runningText() + QStringLiteral("\r\r") + text));
                Caution->repaint();
            };
        result = yearend::run(hooks);
    }
    if (result == yearend::Result::Stopped)
        Caution->setCaption(before);
}
