// Focus events as the classic runtime gave them: lost-focus at once, got-focus after the
// current event and only when the control still has the focus, nothing for focus moves that
// another window causes; keys typed ahead land as if typed slowly.
#include "support/TypeAhead.h"
#include "UiFixture.h"
#include "common/DialogWindows.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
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

// A small window of the program with one box.
class BoxForm : public Form {
public:
    explicit BoxForm(const QString& caption)
    {
        setCaption(caption);
        setTwips(this, 0, 0, 3000, 1500);
        box = new QLineEdit(this);
        setTwips(box, 150, 150, 2400, 300);
    }
    QLineEdit* box;
};

// A modal window of the program that closes on Enter.
class ModalForm : public BoxForm {
public:
    ModalForm() : BoxForm(QStringLiteral("モーダル"))
    {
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
        ok = new QPushButton(QStringLiteral("OK"), this);
        setTwips(ok, 150, 600, 1200, 400);
    }
    QPushButton* ok;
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

namespace {
// A lookup: Enter on a typed code chooses it, Esc closes it, Enter on an empty box raises an
// alert (a ModalForm) first.
class LookupForm : public BoxForm {
public:
    LookupForm() : BoxForm(QStringLiteral("検索"))
    {
        onKeyDown(box, [this](int& k, int) {
            if (k == key::Enter && box->text().isEmpty()) {
                k = 0;
                auto* alert = FormRegistry::load<ModalForm>();
                QTimer::singleShot(3000, alert, [alert] { alert->hide(); });   // keys lost: do not hang
                alert->showModal();
                alert->unload();
                ++alerts;
            } else if (k == key::Enter || k == key::Escape) {
                chosen = k == key::Enter ? box->text() : QStringLiteral("Esc");
                k = 0;
                hide();
            }
        });
    }
    QString chosen;
    int alerts = 0;
};

// Opens the lookup on F6 and remembers what it returned.
class LookupScreen : public Focus {
protected:
    void SetUp() override
    {
        Focus::SetUp();
        f->onKey = [this](int, int& k, int) {
            if (k != key::F6)
                return;
            k = 0;
            auto* lookup = FormRegistry::load<LookupForm>();
            if (beforeShow)
                beforeShow(lookup);
            QTimer::singleShot(3000, lookup, [lookup] { lookup->hide(); });
            lookup->showModal();
            if (afterLookup)
                afterLookup();
            chosen = lookup->chosen;
            alerts = lookup->alerts;
            lookup->unload();
        };
    }
    std::function<void(LookupForm*)> beforeShow;
    std::function<void()> afterLookup;
    QString chosen;
    int alerts = -1;
};
}

TEST_F(LookupScreen, KeysAfterTheKeyThatClosesAWindowGoToTheScreen)
{
    TypeAhead().key(key::F6).text("Z").key(key::Enter).text("Q").send();
    ASSERT_TRUE(guitest::waitActive(f));
    EXPECT_EQ(chosen, QStringLiteral("Z"));
    EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("Q"));
}

TEST_F(LookupScreen, AKeyFromTheWindowSystemWaitsBehindTheKeysKeptBeforeIt)
{
    // The keys typed after the lookup's closing key still wait for the screen when the window
    // system hands over the next one (a window opening or a busy machine lets it through first).
    afterLookup = [this] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
        QCoreApplication::sendEvent(f->windowHandle(), &press);
        QCoreApplication::sendEvent(f->windowHandle(), &release);
    };
    TypeAhead().key(key::F6).text("Z").key(key::Enter).text("12").send();
    ASSERT_TRUE(guitest::waitActive(f));
    EXPECT_EQ(chosen, QStringLiteral("Z"));
    EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("123"));
}

TEST_F(LookupScreen, AnAlertInsideALookupLosesNoKeys)
{
    struct Case {
        const char* after;   // typed after the alert's Enter
        int closeKey;
        QString chosen;
    };
    for (const Case& c : {Case{"X", key::Enter, QStringLiteral("X")}, Case{"", key::Escape, QStringLiteral("Esc")}}) {
        f->ebox(0)->clear();
        TypeAhead().key(key::F6).key(key::Enter).key(key::Enter).text(c.after).key(c.closeKey).text("Q").send();
        ASSERT_TRUE(guitest::waitActive(f));
        EXPECT_EQ(alerts, 1) << c.after;
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("Q")) << c.after;
    }
}

TEST_F(LookupScreen, AWindowOpenedWhileAnotherOpensTakesKeys)
{
    // the alert comes in front before the lookup is shown: the first Enter is its
    bool alertDone = false;
    beforeShow = [&](LookupForm*) {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                auto* alert = FormRegistry::load<ModalForm>();
                QTimer::singleShot(3000, alert, [alert] { alert->hide(); });
                alert->showModal();
                alert->unload();
                alertDone = true;
            },
            Qt::QueuedConnection);
    };
    TypeAhead().key(key::F6).key(key::Enter).text("X").key(key::Enter).text("Q").send();
    ASSERT_TRUE(guitest::waitActive(f));
    EXPECT_TRUE(alertDone);
    EXPECT_EQ(chosen, QStringLiteral("X"));
    EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("Q"));
}

TEST_F(LookupScreen, AWindowOpenedWhileAnotherOpensTakesClicks)
{
    QElapsedTimer clock;
    bool clicked = false;
    beforeShow = [&](LookupForm*) {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                auto* alert = FormRegistry::load<ModalForm>();
                QTimer::singleShot(3000, alert, [alert] { alert->hide(); });
                ui::onClick(alert->ok, [&, alert] {
                    clicked = true;
                    alert->hide();
                });
                guitest::whenModal([&](QWidget* w) {
                    // through the window, as the window system hands a click over
                    QPushButton* ok = static_cast<ModalForm*>(w)->ok;
                    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, ok->mapTo(w, ok->rect().center()));
                    guitest::whenModal([](QWidget*) { guitest::sendKey(key::Escape); });
                });
                alert->showModal();
                alert->unload();
            },
            Qt::QueuedConnection);
    };
    clock.start();
    guitest::sendKey(key::F6);
    ASSERT_TRUE(guitest::waitActive(f));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(chosen, QStringLiteral("Esc"));
    EXPECT_LT(clock.elapsed(), 2500);   // closed by the click and the key, not by the safety timers
}

TEST_F(LookupScreen, KeysKeptForAWindowNeverShownGoBackToTheScreen)
{
    // something queued before the lookup's keys unloads it while it opens
    beforeShow = [](LookupForm* lookup) {
        QMetaObject::invokeMethod(lookup, [lookup] { lookup->unload(); }, Qt::QueuedConnection);
    };
    TypeAhead().key(key::F6).text("ZQ").send();
    ASSERT_TRUE(guitest::waitActive(f));
    EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("ZQ"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Focus, TheSystemMessageBoxTakesKeysTypedAheadAndGivesTheRestToTheScreenAfterItsCaller)
{
    WidgetDialogService dialogs;
    DialogService::Answer answer = DialogService::Answer::Cancel;
    f->onKey = [&](int, int& k, int) {
        if (k != key::F10)
            return;
        k = 0;
        // keys lost: do not hang; the guard ends the timer with the question, so that it never
        // closes a window of a later test
        QObject guard;
        QTimer::singleShot(3000, &guard, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        answer = dialogs.systemMessage(QStringLiteral("登録します。よろしいですか？"), QStringLiteral("確認"),
                                       DialogService::Buttons::OkCancel);
        f->ebox(0)->clear();   // as a save clears the screen for the next slip
    };
    TypeAhead().key(key::F10).key(key::Enter).text("Q").send();
    ASSERT_TRUE(guitest::waitActive(f));
    EXPECT_EQ(answer, DialogService::Answer::Ok);
    EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("Q"));
}
