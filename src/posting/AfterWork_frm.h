#pragma once
// The posting run's window: it shows the run's progress while pending sales and purchase
// lines are carried into the ledgers.
//
// Calling sequence (the main menu): set the hourglass, load the window, scale it, show it
// without waiting, let the event loop run once so it is drawn, then call ActionAfterWork(-1).
// The call returns when the run is done; the window has unloaded itself by then.
#include "ui/Form.h"

#include <QLabel>
#include <functional>

namespace ui {
class Lintel;
}

class AfterWork_frm : public ui::Form {
    Q_OBJECT
public:
    AfterWork_frm();

    ui::Lintel* message;   // progress line, empty at first
    QLabel* Image;

    // The run's only public entry: posts every line whose ThiFlag equals aThiFlag, then
    // unloads the window (also when the run fails; the error then reaches the caller).
    void ActionAfterWork(int aThiFlag);

    // Replaces the progress line and draws it at once.
    void showProgress(const QString& text);

    // The passes of the run. The posting module installs them; until it does, the run shows
    // the window and the hourglass and posts nothing. Returns the previous passes.
    using Passes = std::function<void(AfterWork_frm& window, int aThiFlag)>;
    static Passes setPasses(Passes passes);
};
