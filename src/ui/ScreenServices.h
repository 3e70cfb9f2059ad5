#pragma once
// Small services of the classic runtime: the hourglass pointer, letting the event loop run,
// the beep and an immediate repaint.
class QWidget;

namespace ui {

// The hourglass over the whole program (Screen.MousePointer 11 / 0). Not counted: any number
// of setHourglass(true) is undone by one setHourglass(false).
void setHourglass(bool on);
bool hourglassShown();

// Shows the hourglass for a scope and restores the normal pointer at its end (also when an
// exception leaves the scope).
class HourglassScope {
public:
    HourglassScope() { setHourglass(true); }
    ~HourglassScope() { setHourglass(false); }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;
};

// Lets the event loop run once: the events waiting now are handled (windows repaint, posted
// calls run), then it returns. Long runs call it where the classic program yielded; keys and
// clicks typed meanwhile wait until the run has ended (ui::Run).
void doEvents();

// The system beep. beepCount() counts the beeps since the start, for tests.
void beep();
int beepCount();

// Repaints the widget at once (a progress caption during a run that does not yield).
void refresh(QWidget* w);

}
