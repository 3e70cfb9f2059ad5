#pragma once
// Absolute geometry in twips, as designed forms have it.
//
// Every control of a screen is placed with setTwips(): its Left, Top, Width and Height are
// kept in twips on the widget (relative to its parent widget: a control inside a frame is
// placed relative to the frame) and applied as pixels, 15 twips to a pixel. A screen's own
// window is placed the same way (setTwips(form, ...) sets its position on the screen and the
// size of its client area). SysFunc::ZoomForm multiplies these twips values, never the pixels,
// so a window scaled and centred keeps exact design proportions.
//
// The control kind decides what ZoomForm does with a control's font (ui/ZoomForm.h). It is
// found from the widget's class (QLineEdit, QLabel, ui::Lintel, QComboBox, ...); set it
// explicitly where the class does not tell (a QLabel showing a picture is a Picture).
#include <QRect>

class QWidget;

namespace ui {

constexpr int TwipsPerPixel = 15;

// Nearest whole pixel (halves away from zero).
int twipsToPixels(int twips);
int pixelsToTwips(int pixels);

struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

// Places the widget (stores the twips values and moves/resizes it in pixels).
void setTwips(QWidget* w, int left, int top, int width, int height);
void setTwips(QWidget* w, const TwipsRect& r);
// Only the position, or only the size; the other two values are kept.
void moveTwips(QWidget* w, int left, int top);
void resizeTwips(QWidget* w, int width, int height);
// The stored twips values. Where the widget was moved or resized otherwise since (by the user
// or by a plain Qt call), its pixel position or size converted to twips instead.
TwipsRect twips(const QWidget* w);
bool hasTwips(const QWidget* w);

enum class ControlKind {
    Auto,          // decided from the widget's class
    TextBox,       // QLineEdit, QTextEdit, QPlainTextEdit
    Label,         // QLabel without a picture
    CommandButton, // QPushButton
    ComboBox,      // QComboBox
    Caption,       // ui::Lintel
    Frame,         // QGroupBox
    OptionButton,  // QRadioButton
    CheckBox,      // QCheckBox
    Picture,       // a QLabel showing a pixmap, or any picture holder
    ScrollBar,     // QScrollBar
    Grid,          // QTableWidget / ui::Grid
    Line,          // ui::Line
    CommonDialog,  // a stand-in for a system dialog: never moved nor scaled
    Other,
};
void setControlKind(QWidget* w, ControlKind kind);
// The explicit kind, or the one found from the class.
ControlKind controlKind(const QWidget* w);

// TabStop: False keeps a control out of Tab order (it still takes the focus when clicked).
void setTabStop(QWidget* w, bool on);
bool tabStop(const QWidget* w);

}
