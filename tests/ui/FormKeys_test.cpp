// Keys reach screen code as classic codes through the one event filter; the reserved keys
// never reach the widgets' own handling.
#include "UiFixture.h"
#include "common/UtilityForms.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Grid.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace ui;

namespace {
// Sends key events to a form with three line edits, a combo box and a button, then checks what the
// handlers received, what the controls did and where the focus ended. KeyForm's handlers append
// each key to a vector before deciding whether to zero its code, so a consumed key is recorded
// too. The tests set the focus and flush before sending, because sendKey names no target and
// relies on the focus having settled. The last test hangs a grid with its own handler on the same
// form.
struct Key {
    // index is the control array index, or -1 when the form itself recorded the key. shift is a
    // sum of 1 for Shift, 2 for Ctrl and 4 for Alt.
    int index, code, shift;
    bool operator==(const Key&) const = default;
};

class KeyForm : public Form {
public:
    KeyForm()
    {
        setCaption(QStringLiteral("キー"));
        setTwips(this, 0, 0, 6000, 4500);
        // The tops come out at 300, 750 and 1200, so boxes 300 high stay clear of each other and
        // of the combo box at 1800.
        for (int i = 0; i < 3; ++i)
            setTwips(ebox.add(i, new QLineEdit(this)), 300, 300 + i * 450, 2400, 300);
        auto* c = cbox.add(0, new QComboBox(this));
        c->addItems({QStringLiteral("Apple"), QStringLiteral("Banana"), QStringLiteral("Cherry")});
        setTwips(c, 300, 1800, 2400, 300);
        Command.add(0, new QPushButton(QStringLiteral("保存"), this));
        setTwips(Command(0), 300, 2400, 1200, 360);
        // k is a reference: writing 0 to it consumes the key, and the box then does nothing with
        // it. The record is taken first and keeps the original code.
        ebox.onKeyDown([this](int i, int& k, int s) {
            keys.push_back({i, k, s});
            if (k == consume)
                k = 0;
        });
        cbox.onKeyDown([this](int i, int& k, int s) {
            comboKeys.push_back({i, k, s});
            if (k == comboConsume)
                k = 0;
        });
        Command.onClick([this](int i) { clicks.push_back(i); });
    }
    ControlArray<QLineEdit> ebox{"ebox"};
    ControlArray<QComboBox> cbox{"cbox"};
    ControlArray<QPushButton> Command{"Command"};
    std::vector<Key> keys, comboKeys, formKeys;
    std::vector<int> clicks;
    // No key has the code -1, so nothing is consumed until a test sets one of these.
    int consume = -1;
    int comboConsume = -1;
    int formConsume = -1;

protected:
    // Recorded with index -1, as no control is involved. It runs when key preview is on or when no
    // control has the focus.
    void Form_KeyDown(int& k, int s) override
    {
        formKeys.push_back({-1, k, s});
        if (k == formConsume)
            k = 0;
    }
};

class FormKeys : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        f = FormRegistry::load<KeyForm>();
        // Keys need an active window to arrive in. A fatal failure here also keeps the test body
        // from running.
        ASSERT_TRUE(guitest::showAndActivate(f));
    }
    KeyForm* f = nullptr;
};
}

TEST_F(FormKeys, TabVariantsArriveAsClassicCodesAndMapToEnterOrUp)
{
    f->ebox(1)->setFocus();
    guitest::flush();
    QWidget* box = f->ebox(1);
    // what the window system delivers: Tab, Backtab for Shift+Tab, Backtab with Ctrl
    QTest::keyClick(box, Qt::Key_Tab);
    QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Tab, Qt::ShiftModifier);
    guitest::flush();
    // (the modifier keys themselves arrive as 16 and 17)
    std::erase_if(f->keys, [](const Key& k) { return k.code == 16 || k.code == 17; });
    ASSERT_EQ(f->keys.size(), 5u);
    // The shift values behind these are 0, 1, 3, 2 and 1. Only Shift by itself turns Tab into 38
    // (Up); Ctrl+Shift, the third, gives 13 (Enter) like plain Tab.
    const int mapped[] = {13, 38, 13, 13, 38};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(f->keys[i].index, 1);
        EXPECT_EQ(f->keys[i].code, 9);
        EXPECT_EQ(Utility::mapTabKey(f->keys[i].code, f->keys[i].shift), mapped[i]) << i;
    }
    // no focus chain: the focus stays where the handler left it
    EXPECT_EQ(QApplication::focusWidget(), box);
}

TEST_F(FormKeys, ReservedKeysNeverReachTheWidget)
{
    f->ebox(0)->setFocus();
    guitest::flush();
    // QLineEdit emits returnPressed when it handles Enter itself, so a count of 0 shows that Enter
    // stopped before the widget.
    QSignalSpy returns(f->ebox(0), &QLineEdit::returnPressed);
    guitest::sendKey(key::Enter);
    guitest::sendKey(key::Escape);
    guitest::sendKey(key::F10);
    EXPECT_EQ(returns.count(), 0);
    ASSERT_EQ(f->keys.size(), 3u);
    EXPECT_EQ(f->keys[0], (Key{0, 13, 0}));
    EXPECT_EQ(f->keys[1], (Key{0, 27, 0}));
    EXPECT_EQ(f->keys[2], (Key{0, 121, 0}));

    // typed letters and F4 do not change a drop-down combo box's choice
    f->cbox(0)->setCurrentIndex(0);
    f->cbox(0)->setFocus();
    guitest::flush();
    // Left to itself, a list that cannot be edited would search for the letter and jump to Banana,
    // index 1; F4 would open its popup.
    guitest::sendKey('B');
    guitest::sendKey(key::F4);
    guitest::sendKey(key::Enter);
    EXPECT_EQ(f->cbox(0)->currentIndex(), 0);
    ASSERT_EQ(f->comboKeys.size(), 3u);
    EXPECT_EQ(f->comboKeys[0], (Key{0, 66, 0}));
}

TEST_F(FormKeys, ArrowsTheHandlerLeavesDoWhatTheControlDoes)
{
    // a drop-down list moves its choice; one the handler consumed does not
    f->cbox(0)->setCurrentIndex(0);
    f->cbox(0)->setFocus();
    guitest::flush();
    // The choice goes from 0 to 2 with two Downs, to 1 with Up and to 0 with PageUp. The handler
    // saw all four keys and left them alone.
    guitest::sendKey(key::Down);
    guitest::sendKey(key::Down);
    EXPECT_EQ(f->cbox(0)->currentIndex(), 2);
    guitest::sendKey(key::Up);
    EXPECT_EQ(f->cbox(0)->currentIndex(), 1);
    guitest::sendKey(key::PageUp);
    EXPECT_EQ(f->cbox(0)->currentIndex(), 0);
    ASSERT_EQ(f->comboKeys.size(), 4u);
    EXPECT_EQ(f->comboKeys[0], (Key{0, 40, 0}));
    // Without this the next Down would move the choice from 0 to 1.
    f->comboConsume = key::Down;
    guitest::sendKey(key::Down);
    EXPECT_EQ(f->cbox(0)->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), f->cbox(0));

    // a button and a one-line box keep the focus: no focus chain by arrows
    for (QWidget* w : std::initializer_list<QWidget*>{f->Command(0), f->ebox(1)}) {
        w->setFocus();
        guitest::flush();
        guitest::sendKey(key::Down);
        guitest::sendKey(key::Up);
        EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
    }
    EXPECT_TRUE(f->clicks.empty());
}

TEST_F(FormKeys, AKeyWhoseHandlerMovedTheFocusNeverActsOnTheControlItLeft)
{
    // the handler moves on without consuming the arrow: the list keeps its choice
    f->cbox(0)->setCurrentIndex(1);
    f->cbox(0)->setFocus();
    guitest::flush();
    f->cbox.onKeyDown([this](int, int& k, int) {
        if (k == key::Down || k == key::Up)
            f->ebox(0)->setFocus();
    });
    // Index 1 is the middle of three items, so a Down that still acted would show as 2 and an Up
    // as 0. Each round puts the focus back on the list, since the handler has just moved it away.
    for (int k : {key::Down, key::Up}) {
        f->cbox(0)->setFocus();
        guitest::flush();
        guitest::sendKey(k);
        EXPECT_EQ(QApplication::focusWidget(), f->ebox(0));
        EXPECT_EQ(f->cbox(0)->currentIndex(), 1);
    }
    // a typed character follows the same rule: it is not typed into the box it left
    f->ebox.onKeyPress([this](int i, int&) {
        // Only box 1 passes the focus on. Both boxes must stay empty: the character is dropped,
        // not carried over to box 2.
        if (i == 1)
            f->ebox(2)->setFocus();
    });
    f->ebox(1)->setFocus();
    guitest::flush();
    guitest::typeText(QStringLiteral("x"));
    EXPECT_EQ(f->ebox(1)->text(), QString());
    EXPECT_EQ(f->ebox(2)->text(), QString());
}

TEST_F(FormKeys, ConsumedKeysStopAndOthersType)
{
    f->ebox(2)->setFocus();
    guitest::flush();
    f->consume = 'X';
    guitest::sendKey('A');
    guitest::sendKey('X');
    guitest::sendKey('B');
    // Handlers get the upper-case key code (65 for A), while the text is lower case because Shift
    // is not held.
    EXPECT_EQ(f->ebox(2)->text(), QStringLiteral("ab"));
    // Japanese text from the input method has no key code: it types without a key event
    guitest::typeText(QStringLiteral("カナ"));
    EXPECT_EQ(f->ebox(2)->text(), QStringLiteral("abカナ"));
    // A, X and B were recorded, the consumed X included; the kana added nothing.
    EXPECT_EQ(f->keys.size(), 3u);
}

TEST_F(FormKeys, KeypadDigitsKeepTheirOwnCodes)
{
    f->ebox(0)->setFocus();
    guitest::flush();
    QTest::keyClick(f->ebox(0), Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(f->ebox(0), Qt::Key_5);
    QTest::keyClick(f->ebox(0), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(f->keys.size(), 3u);
    // Keypad digits count from 96, so 5 is 101, while the 5 of the top row is 53. Enter is 13 from
    // either place.
    EXPECT_EQ(f->keys[0].code, 101);
    EXPECT_EQ(f->keys[1].code, 53);
    EXPECT_EQ(f->keys[2].code, 13);
}

TEST_F(FormKeys, KeyPreviewLetsTheFormSeeKeysFirst)
{
    f->ebox(0)->setFocus();
    guitest::flush();
    guitest::sendKey(key::F1);
    EXPECT_TRUE(f->formKeys.empty());   // without preview the form does not see control keys

    f->setKeyPreview(true);
    f->formConsume = key::F2;
    guitest::sendKey(key::F1);
    guitest::sendKey(key::F2);
    // The first F1 was sent before preview was on, so the form has only the second F1 and F2. The
    // box has both F1s and no F2.
    ASSERT_EQ(f->formKeys.size(), 2u);
    EXPECT_EQ(f->formKeys[1].code, 113);
    // F1 reached the box after the form; F2 was consumed by the form
    ASSERT_EQ(f->keys.size(), 2u);
    EXPECT_EQ(f->keys[1].code, 112);
}

TEST_F(FormKeys, FormWithoutFocusedControlGetsTheKeys)
{
    auto* form = new KeyForm;
    // This form is made outside the registry, so the test owns it; the pointer also frees it when
    // an ASSERT returns early.
    std::unique_ptr<KeyForm> owner(form);
    // Every control must refuse the focus, or showing the window could give it to one of them and
    // the form would not get the keys without preview.
    for (int i : form->ebox.indices())
        form->ebox(i)->setFocusPolicy(Qt::NoFocus);
    form->cbox(0)->setFocusPolicy(Qt::NoFocus);
    form->Command(0)->setFocusPolicy(Qt::NoFocus);
    ASSERT_TRUE(guitest::showAndActivate(form));
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    guitest::sendKey(key::Space);
    guitest::sendKey(key::Escape);
    ASSERT_EQ(form->formKeys.size(), 2u);
    EXPECT_EQ(form->formKeys[0].code, 32);
    EXPECT_EQ(form->formKeys[1].code, 27);
}

TEST_F(FormKeys, EnterOnAFocusedCommandButtonClicksIt)
{
    f->Command(0)->setFocus();
    guitest::flush();
    guitest::sendKey(key::Escape);
    EXPECT_TRUE(f->clicks.empty());
    guitest::sendKey(key::Enter);
    // Exactly one click, from index 0: Escape gave none, and Enter must not click twice.
    EXPECT_EQ(f->clicks, std::vector<int>{0});
}

TEST_F(FormKeys, GridMovesWithArrowsAndHandsOtherKeysToItsHandler)
{
    auto* grid = new Grid(f);
    setTwips(grid, 3000, 300, 2800, 2000);
    grid->setCols(2);
    grid->setRows(5);
    // Each filled row holds its own number, so the grid's text at the end confirms which row is
    // current.
    for (int r = 1; r < 5; ++r)
        grid->setTextMatrix(r, 0, QString::number(r));
    grid->show();
    std::vector<int> seen;
    // Left and Right are recorded and then consumed, which is why the column stays 0 after Right;
    // the other keys are left to the grid.
    onKeyDown(grid, [&](int& k, int) {
        seen.push_back(k);
        if (k == key::Left || k == key::Right)
            k = 0;
    });
    grid->setCurRow(1);
    grid->setFocus();
    guitest::flush();
    // From row 1, two Downs lead to row 3 and one Up back to row 2. Enter and Tab then move
    // neither the row nor the focus.
    guitest::sendKey(key::Down);
    guitest::sendKey(key::Down);
    EXPECT_EQ(grid->curRow(), 3);
    guitest::sendKey(key::Up);
    EXPECT_EQ(grid->curRow(), 2);
    guitest::sendKey(key::Right);
    EXPECT_EQ(grid->curCol(), 0);
    guitest::sendKey(key::Enter);
    guitest::sendKey(key::Tab);
    EXPECT_EQ(grid->curRow(), 2);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(seen, (std::vector<int>{40, 40, 38, 39, 13, 9}));
    EXPECT_EQ(grid->text(), QStringLiteral("2"));
}
