// What a box answers the input method: Qt's plugins (ibus, fcitx5) ask the focus object whether it
// takes the input method at all (Qt::ImEnabled), and a box for codes, numbers, prices and the
// password says no whatever QLineEdit itself would say, and asks for Latin text.
#include "ui/InputMethod.h"

#include <QApplication>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>

namespace {

QVariant ask(QLineEdit& box, Qt::InputMethodQuery q)
{
    QInputMethodQueryEvent query(q);
    QApplication::sendEvent(&box, &query);
    return query.value(q);
}

TEST(InputMethod, ABoxWithoutItAnswersSoWhateverQtSetsOnTheBox)
{
    struct Case {
        const char* what;
        std::function<void(QLineEdit&)> set;
        bool enabled;
    } cases[] = {
        {"a name box", [](QLineEdit&) {}, true},
        {"a code box", [](QLineEdit& b) { ui::im::setOff(&b); }, false},
        // QLineEdit sets Qt::WA_InputMethodEnabled again as its echo mode or read-only state changes
        {"a password box", [](QLineEdit& b) { ui::im::setOff(&b); b.setEchoMode(QLineEdit::Password); }, false},
        {"a code box made editable again",
         [](QLineEdit& b) { ui::im::setOff(&b); b.setReadOnly(true); b.setReadOnly(false); }, false},
        {"a box reused for a name", [](QLineEdit& b) { ui::im::setOff(&b); ui::im::setOff(&b, false); }, true},
    };
    for (const Case& c : cases) {
        QLineEdit box;
        box.setText(QStringLiteral("12"));
        c.set(box);
        EXPECT_EQ(ask(box, Qt::ImEnabled).toBool(), c.enabled) << c.what;
        const auto hints = Qt::InputMethodHints(ask(box, Qt::ImHints).toInt());
        EXPECT_EQ(hints.testFlag(Qt::ImhLatinOnly), !c.enabled) << c.what;
        // the other answers stay the box's own (the input method reads the text around the cursor)
        EXPECT_EQ(ask(box, Qt::ImSurroundingText).toString(), QStringLiteral("12")) << c.what;
    }
}

}
