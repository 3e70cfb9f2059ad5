// Focus events as the classic runtime gave them: lost-focus at once, got-focus after the
// current event and only when the control still has the focus, nothing for focus moves that
// another window causes; keys typed ahead land as if typed slowly.
#include "support/TypeAhead.h"
#include "UiFixture.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

using namespace ui;

namespace {
class FocusForm : public Form {
public:
    FocusForm()
    {
        setCaption(QStringLiteral("フォーカス"));
        setTwips(this, 0, 0, 6000, 3000);
        for (int i = 0; i < 3; ++i)
            setTwips(ebox.add(i, new QLineEdit(this)), 300, 300 + i * 450, 2400, 300);
        auto* c = cbox.add(0, new QComboBox(this));
        c->addItems({QStringLiteral("一"), QStringLiteral("二")});
        setTwips(c, 3000, 300, 2400, 300);
        ebox.onGotFocus([this](int i) {
            log << QStringLiteral("got%1").arg(i);
            ebox(i)->selectAll();   // as the screens do: what is typed replaces the old text
        });
        ebox.onLostFocus([this](int i) { log << QStringLiteral("lost%1").arg(i); });
        cbox.onGotFocus([this](int) { log << QStringLiteral("gotC"); });
        cbox.onLostFocus([this](int) { log << QStringLiteral("lostC"); });
        ebox.onKeyDown([this](int i, int& k, int s) {
            if (onKey)
                onKey(i, k, s);
        });
    }
    ControlArray<QLineEdit> ebox{"ebox"};
    ControlArray<QComboBox> cbox{"cbox"};
    QStringList log;
    std::function<void(int, int&, int)> onKey;
};

// A modal window of the program that closes on Enter.
class ModalForm : public Form {
public:
    ModalForm()
    {
        setCaption(QStringLiteral("モーダル"));
        setTwips(this, 0, 0, 3000, 1500);
        box = new QLineEdit(this);
        setTwips(box, 150, 150, 2400, 300);
        onGotFocus(box, [this] {
            ++gotFocus;
            box->selectAll();
        });
        onKeyDown(box, [this](int& k, int) {
            if (k == key::Enter) {
                if (beforeClose)
                    beforeClose();
                hide();
            }
        });
    }
    QLineEdit* box;
    std::function<void()> beforeClose;
    int gotFocus = 0;
};

class Focus : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        f = FormRegistry::load<FocusForm>();
        f->ebox(0)->setFocus();
        ASSERT_TRUE(guitest::showAndActivate(f));
        f->log.clear();
    }
    FocusForm* f = nullptr;
};
}

TEST_F(Focus, FirstControlOfANewWindowGetsItsGotFocus)
{
    auto* other = new FocusForm;
    std::unique_ptr<FocusForm> owner(other);
    other->ebox(1)->setFocus();
    ASSERT_TRUE(guitest::showAndActivate(other));
    EXPECT_EQ(other->log, QStringList{QStringLiteral("got1")});
}

TEST_F(Focus, LostFocusAtOnceGotFocusAfterTheEvent)
{
    QStringList duringHandler;
    f->onKey = [&](int i, int& k, int) {
        if (k == key::Enter) {
            f->ebox(i + 1)->setFocus();
            duringHandler = f->log;   // what had run by the end of the handler
        }
    };
    guitest::sendKey(key::Enter);
    EXPECT_EQ(duringHandler, QStringList{QStringLiteral("lost0")});
    EXPECT_EQ(f->log, (QStringList{QStringLiteral("lost0"), QStringLiteral("got1")}));
}

TEST_F(Focus, FocusPassingThroughAControlGivesNoGotFocus)
{
    f->onKey = [&](int, int& k, int) {
        if (k == key::Enter) {
            f->ebox(1)->setFocus();
            f->ebox(2)->setFocus();
        }
    };
    guitest::sendKey(key::Enter);
    EXPECT_EQ(f->log, (QStringList{QStringLiteral("lost0"), QStringLiteral("lost1"),
                                   QStringLiteral("got2")}));
}

TEST_F(Focus, AModalWindowOpeningAndClosingIsNoFocusChange)
{
    bool opened = false;
    f->onKey = [&](int, int& k, int) {
        if (k == key::F6) {
            auto* m = FormRegistry::load<ModalForm>();
            guitest::whenModal([&](QWidget*) {
                opened = true;
                guitest::sendKey(key::Enter);
            });
            m->showModal();
            m->unload();
        }
    };
    guitest::sendKey(key::F6);
    ASSERT_TRUE(guitest::waitActive(f));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(f->log.isEmpty()) << f->log.join(',').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), f->ebox(0));
    // the screen goes on as before
    guitest::typeText(QStringLiteral("1"));
    EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("1"));
}

TEST_F(Focus, FocusMovedWhileAModalWindowIsOpenCountsWhenItCloses)
{
    f->onKey = [&](int, int& k, int) {
        if (k == key::F6) {
            auto* m = FormRegistry::load<ModalForm>();
            m->beforeClose = [&] { f->ebox(2)->setFocus(); };
            guitest::whenModal([&](QWidget*) { guitest::sendKey(key::Enter); });
            m->showModal();
            m->unload();
        }
    };
    guitest::sendKey(key::F6);
    ASSERT_TRUE(guitest::waitActive(f));
    EXPECT_EQ(f->log, (QStringList{QStringLiteral("lost0"), QStringLiteral("got2")}));
}

TEST_F(Focus, AComboPopupIsNoFocusChange)
{
    f->cbox(0)->setFocus();
    guitest::flush();
    f->log.clear();
    f->cbox(0)->showPopup();
    guitest::flush();
    f->cbox(0)->hidePopup();
    guitest::flush();
    EXPECT_TRUE(f->log.isEmpty()) << f->log.join(',').toStdString();
    f->ebox(1)->setFocus();
    guitest::flush();
    EXPECT_EQ(f->log, (QStringList{QStringLiteral("lostC"), QStringLiteral("got1")}));
}

TEST_F(Focus, KeysTypedAheadOfAFocusMoveLandAsIfTypedSlowly)
{
    f->onKey = [&](int i, int& k, int) {
        if (k == key::Enter && i < 2)
            f->ebox(i + 1)->setFocus();
    };
    f->ebox(1)->setText(QStringLiteral("old"));
    f->ebox(2)->setText(QStringLiteral("old"));
    // queued before any of them runs; the window system hands them over in two batches
    TypeAhead().key(key::Enter).text("a").batch().text("b").key(key::Enter).text("c").batch().text("d").send();
    EXPECT_EQ(f->ebox(1)->text(), QStringLiteral("ab"));
    EXPECT_EQ(f->ebox(2)->text(), QStringLiteral("cd"));
    // each got-focus once, before the first key that reached its box
    EXPECT_EQ(f->log, (QStringList{QStringLiteral("lost0"), QStringLiteral("got1"), QStringLiteral("lost1"),
                                   QStringLiteral("got2")}));
}

TEST_F(Focus, KeysTypedAfterAKeyThatOpensAModalWindowGoToIt)
{
    QString typed;
    int gotFocus = -1;
    f->onKey = [&](int, int& k, int) {
        if (k == key::F6) {
            auto* m = FormRegistry::load<ModalForm>();
            m->box->setText(QStringLiteral("old"));
            m->beforeClose = [&, m] {
                typed = m->box->text();
                gotFocus = m->gotFocus;
            };
            QTimer::singleShot(3000, m, [m] { m->hide(); });   // keys lost: do not hang
            m->showModal();
            m->unload();
        }
    };
    TypeAhead().key(key::F6).text("Z").key(key::Enter).send();
    ASSERT_TRUE(guitest::waitActive(f));
    EXPECT_EQ(typed, QStringLiteral("Z"));
    EXPECT_EQ(gotFocus, 1);
    EXPECT_EQ(QApplication::focusWidget(), f->ebox(0));
    EXPECT_TRUE(f->ebox(0)->text().isEmpty());
    // the screen goes on as before
    guitest::typeText(QStringLiteral("1"));
    EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("1"));
}
