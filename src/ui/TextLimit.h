#pragma once
// The length a text box takes, in CP932 bytes, however the user's text arrives: typed, pasted
// (Ctrl+V, Shift+Insert, the context menu), dropped or committed by the input method. An
// edit that would pass the limit keeps only what fits of the text it inserts; the text around
// it stays. Text the program sets (a formatted amount wider than its box) is never cut, and
// shortening such a text is always allowed.
//
// A reading box also turns what the user enters into half-width katakana first (the input
// method delivers hiragana or full-width katakana), so the limit counts the stored form; a box
// without the input method (ui/InputMethod.h) turns full-width digits and letters into ASCII.
#include <QString>

class QLineEdit;

namespace ui {

// 0 takes the limit away. The limit is the box's "maxBytes" property.
void setByteLimit(QLineEdit* box, int bytes);
int byteLimit(const QLineEdit* box);
void setHalfWidthKana(QLineEdit* box, bool on);
bool isHalfWidthKana(const QLineEdit* box);
// Follows the user's edits of a box (the rules above), once.
void followEdits(QLineEdit* box);
// The text as the box keeps it: a reading in half-width katakana, cut to the limit.
QString keptText(const QLineEdit* box);

}
