#pragma once
// Small pieces the slip screens share: the sales/purchase screen and the receipt/payment screen.

#include <QString>

class QLabel;
class QWidget;

namespace slips {

bool isFunctionKey(int k);

// A slip number box that asks for the next number: empty, or zeros only.
bool asksNextNumber(const QString& text);

// A sunken, right-aligned label for a figure the screen shows but never takes.
QLabel* numberLabel(QWidget* parent);

} // namespace slips
