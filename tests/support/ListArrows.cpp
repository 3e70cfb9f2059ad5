/*
 * Walks the focus off a combo box and back with five arrow keys, checking that the index read at
 * the start survives.
 */
#include "ListArrows.h"

#include "GuiTest.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QComboBox>
#include <gtest/gtest.h>

namespace guitest {

void walkArrowsAcross(QComboBox* box)
{
    using namespace ui::key;
    const int choice = box->currentIndex();
    box->setFocus();
    flush();
    sendKey(Down);
    EXPECT_NE(QApplication::focusWidget(), box);
    EXPECT_EQ(box->currentIndex(), choice);
    sendKey(Up);   // back from the next item (or the confirmation box)
    // ASSERT ends the walk here: the next Up tells nothing about box unless the focus is back on
    // it.
    ASSERT_EQ(QApplication::focusWidget(), box);
    sendKey(Up);
    EXPECT_NE(QApplication::focusWidget(), box);
    EXPECT_EQ(box->currentIndex(), choice);
    sendKey(Down);   // back from the item before
    ASSERT_EQ(QApplication::focusWidget(), box);
    sendKey(Down);
    EXPECT_EQ(box->currentIndex(), choice);
}

}
