/*
 * Stateless helpers that recognise function keys, tell when a slip number text asks for a new
 * number, and build figure labels.
 */
#include "slips/SlipScreenParts.h"

#include "ui/Fonts.h"
#include "ui/KeyCodes.h"

#include <QLabel>

namespace slips {

bool isFunctionKey(int k) { return k >= ui::key::F1 && k <= ui::key::F15; }

bool asksNextNumber(const QString& text)
{
    // Half-width and full-width blanks go first, so " 0 0" gives true and "010" false.
    QString t = text;
    t.remove(QLatin1Char(' ')).remove(QChar(0x3000));
    for (QChar c : t)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

QLabel* numberLabel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFont(ui::classicFont(ui::font::Gothic, 10));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

} // namespace slips
