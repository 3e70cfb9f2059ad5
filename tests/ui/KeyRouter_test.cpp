// The key router's rule: keys typed ahead reach the window and box that the same keys typed
// slowly reach, whatever opens, closes or runs in between. Each test types a whole sequence
// before any of it is handled, as a scanner or a fast typist does.
#include "support/TypeAhead.h"
#include "UiFixture.h"
#include "ui/Events.h"
#include "ui/Form.h"
#include "ui/KeyCodes.h"
#include "ui/KeyRouter.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace ui;

namespace {

// A window with one box: Enter and Esc go to onKey with the box's text.
class BoxWindow : public Form {
public:
    explicit BoxWindow(const QString& caption)
    {
        setCaption(caption);
        setTwips(this, 0, 0, 4000, 2000);
        box = new QLineEdit(this);
        setTwips(box, 150, 150, 2400, 300);
        button = new QPushButton(QStringLiteral("B"), this);
        setTwips(button, 150, 800, 1200, 400);
        onKeyDown(box, [this](int& k, int) {
            if ((k == key::Enter || k == key::Escape || k == key::F6) && onKey) {
                const int code = k;
                k = 0;
                onKey(code, box->text());
            }
        });
    }
    QLineEdit* box;
    QPushButton* button;
    std::function<void(int code, const QString& text)> onKey;
};

// A menu: "S" Enter opens a screen, "N" Enter a screen that refuses to open, "R" Enter a run that
// lets events through, "D" Enter a dialog of Qt's own; Esc is logged. A screen stores what Enter
// finds in its box, closes on Esc and opens a lookup on F6 whose Enter hands its text back.
class Router : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        menu = make(QStringLiteral("menu"));
        menu->onKey = [this](int code, const QString& t) { menuKey(code, t); };
        onMouseDown(menu->button, [this](int, int, int, int) { log << QStringLiteral("click"); });
        menu->box->setFocus();
        ASSERT_TRUE(guitest::showAndActivate(menu));
    }
    void TearDown() override
    {
        windows.clear();
        UiTest::TearDown();
    }

    BoxWindow* make(const QString& caption)
    {
        windows.push_back(std::make_unique<BoxWindow>(caption));
        return windows.back().get();
    }

    void menuKey(int code, const QString& t)
    {
        if (code == key::Escape) {
            log << QStringLiteral("esc");
            return;
        }
        menu->box->clear();
        if (t == QLatin1String("S") || t == QLatin1String("N")) {
            BoxWindow* s = make(QStringLiteral("screen"));
            if (t == QLatin1String("N"))
                return;   // refused before it showed (no category, no data)
            s->onKey = [this, s](int c, const QString& text) { screenKey(s, c, text); };
            s->box->setFocus();
            s->showForm();
            log << QStringLiteral("open");
        } else if (t == QLatin1String("R")) {
            BoxWindow* progress = make(QStringLiteral("run"));
            progress->showForm();
            log << QStringLiteral("run");
            {
                ui::Run run(progress);
                // input that arrives while it runs: a click on the menu's button
                QMetaObject::invokeMethod(
                    qApp,
                    [this] {
                        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                                          menu->button->mapTo(menu, menu->button->rect().center()));
                    },
                    Qt::QueuedConnection);
                for (int i = 0; i < 3; ++i)
                    doEvents();
            }
            progress->hide();
            log << QStringLiteral("ran");
        } else if (t == QLatin1String("D")) {
            QDialog dialog;
            auto* edit = new QLineEdit(&dialog);
            (new QVBoxLayout(&dialog))->addWidget(edit);
            QTimer::singleShot(3000, &dialog, &QDialog::reject);   // keys lost: do not hang
            execDialog(dialog);
            log << QStringLiteral("dialog:") + edit->text();
            menu->box->clear();   // what the caller does after it comes first
        } else if (t == QLatin1String("B")) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("box"), QStringLiteral("?"),
                            QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            QTimer::singleShot(3000, &box, [&box] { box.done(0); });   // keys lost: do not hang
            execDialog(box);
            const auto b = box.standardButton(box.clickedButton());
            log << (b == QMessageBox::Yes ? QStringLiteral("box:yes") : b == QMessageBox::No ? QStringLiteral("box:no") : QStringLiteral("box:none"));
        }
    }

    void screenKey(BoxWindow* s, int code, const QString& t)
    {
        if (code == key::Enter) {
            log << QStringLiteral("stored:") + t;
            s->box->clear();
        } else if (code == key::Escape) {
            s->hide();
            log << QStringLiteral("closed");
        } else if (code == key::F6) {
            BoxWindow* lookup = make(QStringLiteral("lookup"));
            lookup->onKey = [this, lookup](int, const QString&) {
                if (!lookup->windowHandle()->isExposed())
                    log << QStringLiteral("lookup keyed before it was mapped");
                lookup->hide();
            };
            lookup->box->setFocus();
            QTimer::singleShot(3000, lookup, [lookup] { lookup->hide(); });
            lookup->showModal();
            s->box->setText(lookup->box->text());
        }
    }

    // Lets what was typed run to its end.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            guitest::flush();
            QTest::qWait(20);
        }
    }

    BoxWindow* menu = nullptr;
    std::vector<std::unique_ptr<BoxWindow>> windows;
    QStringList log;
};

QStringList list(std::initializer_list<const char*> items)
{
    QStringList l;
    for (const char* i : items)
        l << QString::fromUtf8(i);
    return l;
}

}

TEST_F(Router, KeysAfterTheKeyThatOpensAScreenGoToIt)
{
    TypeAhead().text("S").key(key::Enter).text("12").key(key::Enter).text("3").send();
    settle();
    EXPECT_EQ(log, list({"open", "stored:12"}));
    EXPECT_EQ(windows.back()->box->text(), QStringLiteral("3"));
    EXPECT_TRUE(menu->box->text().isEmpty());
    EXPECT_TRUE(windows.back()->isActiveWindow());
}

TEST_F(Router, KeysAfterTheKeyThatClosesAScreenGoToTheWindowBelowAndOnToTheNext)
{
    TypeAhead().text("S").key(key::Enter).text("7").key(key::Enter).key(key::Escape).text("S").key(key::Enter)
        .text("8").key(key::Enter).send();
    settle();
    EXPECT_EQ(log, list({"open", "stored:7", "closed", "open", "stored:8"}));
    EXPECT_TRUE(menu->box->text().isEmpty());
}

TEST_F(Router, AWindowInsideAScreenAndTheScreenClosedBehindIt)
{
    // a lookup inside the screen, its Enter handing the text back, then the screen closed and
    // another opened, all typed ahead
    TypeAhead().text("S").key(key::Enter).key(key::F6).text("5").key(key::Enter).key(key::Enter).key(key::Escape)
        .text("S").key(key::Enter).text("9").key(key::Enter).send();
    settle();
    EXPECT_EQ(log, list({"open", "stored:5", "closed", "open", "stored:9"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Router, AModalWindowTakesNoKeyBeforeTheWindowSystemHasMappedIt)
{
    // closed before the window manager mapped it, it would leave the focus to the window
    // manager's late moves
    TypeAhead().text("S").key(key::Enter).key(key::F6).key(key::Enter).key(key::F6).text("6").key(key::Enter)
        .key(key::Enter).send();
    settle();
    EXPECT_EQ(log, list({"open", "stored:6"}));
}

TEST_F(Router, KeysForAScreenNeverShownStayWithTheMenu)
{
    TypeAhead().text("N").key(key::Enter).text("S").key(key::Enter).text("3").key(key::Enter).send();
    settle();
    EXPECT_EQ(log, list({"open", "stored:3"}));
}

TEST_F(Router, NothingActsBehindARunAndWhatWaitedGoesOnAfterIt)
{
    // keys and a click typed while the run lets events through act after it, where they would
    // have gone had they come after it
    TypeAhead().text("R").key(key::Enter).key(key::Escape).text("S").key(key::Enter).text("4").key(key::Enter).send();
    settle();
    EXPECT_EQ(log, list({"run", "ran", "esc", "open", "stored:4", "click"}));
}

TEST_F(Router, ADialogOfQtsOwnTakesTheKeysAfterItsOpeningKeyAndGivesBackTheRestAfterItsCaller)
{
    TypeAhead().text("D").key(key::Enter).text("x").key(key::Escape).text("Q").send();
    settle();
    EXPECT_EQ(log, list({"dialog:x"}));
    EXPECT_EQ(menu->box->text(), QStringLiteral("Q"));
    EXPECT_TRUE(menu->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), menu->box);
}

TEST_F(Router, KeysFollowTheWindowTheWindowSystemBringsForwardAndTheOneShownAgain)
{
    TypeAhead().text("S").key(key::Enter).send();
    settle();
    BoxWindow* screen = windows.back().get();
    ASSERT_TRUE(screen->isActiveWindow());

    // the person brings the menu forward (a click on its title bar, Alt+Tab, the task bar)
    menu->activateWindow();
    settle();
    ASSERT_TRUE(menu->isActiveWindow());
    TypeAhead().text("Q").send();
    settle();
    EXPECT_EQ(menu->box->text(), QStringLiteral("Q"));
    EXPECT_TRUE(screen->box->text().isEmpty());
    EXPECT_TRUE(menu->isActiveWindow());

    // the menu shows the screen that is already shown: it comes forward and takes the keys
    screen->showForm();
    TypeAhead().text("7").key(key::Enter).send();
    settle();
    EXPECT_EQ(log, list({"open", "stored:7"}));
    EXPECT_EQ(menu->box->text(), QStringLiteral("Q"));
}

TEST_F(Router, ACommittedTextTypedAheadLandsWhereKeysTypedAheadLand)
{
    TypeAhead().text("S").key(key::Enter).commit("12").key(key::Enter).send();
    settle();
    EXPECT_EQ(log, list({"open", "stored:12"}));
    EXPECT_TRUE(menu->box->text().isEmpty());
}

TEST_F(Router, AMnemonicTypedAheadAnswersTheBoxItIsFor)
{
    // (a key typed after it reaches the box as long as the button shows its press: as in Qt)
    TypeAhead().text("B").key(key::Enter).key('N', shift::Alt).send();
    settle();
    EXPECT_EQ(log, list({"box:no"}));
}

TEST_F(Router, AClickMadeDuringARunActsOnlyOnWhatWasUnderThePointer)
{
    const QPoint at = menu->button->mapTo(menu, menu->button->rect().center());
    BoxWindow* progress = make(QStringLiteral("run"));
    progress->showForm();
    {
        ui::Run run(progress);
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
        // the run's code puts another button where the pointer was
        auto* other = new QPushButton(QStringLiteral("O"), menu);
        other->setGeometry(menu->button->geometry());
        onMouseDown(other, [this](int, int, int, int) { log << QStringLiteral("other"); });
        other->show();
        menu->button->move(menu->button->x(), menu->button->y() + 3 * menu->button->height());
        doEvents();
    }
    progress->hide();
    settle();
    EXPECT_EQ(log, QStringList());
}

namespace {
// A screen whose first box owes a got-focus step of the test's choosing when it opens; a second
// box and the message that step may open log their Enter, the screen itself the keys it gets
// when no control has the focus.
class StepScreen : public BoxWindow {
public:
    explicit StepScreen(QStringList& log) : BoxWindow(QStringLiteral("screen")), log_(log)
    {
        next = new QLineEdit(this);
        setTwips(next, 150, 500, 2400, 300);
        onKeyDown(next, [this](int& k, int) {
            if (k == key::Enter)
                log_ << QStringLiteral("next:") + next->text();
        });
        onKey = [this](int code, const QString& text) {
            if (code == key::Enter)
                log_ << QStringLiteral("stored:") + text;
        };
        onGotFocus(box, [this] {
            ++steps;
            if (step)
                step(this);
        });
        box->setFocus();
    }
    void Form_KeyDown(int& k, int) override { log_ << QStringLiteral("form:%1").arg(k); }

    QLineEdit* next;
    std::function<void(StepScreen*)> step;
    int steps = 0;

private:
    QStringList& log_;
};

// A got-focus step that opens a message, which closes on Enter.
void openMessage(QStringList& log)
{
    BoxWindow message(QStringLiteral("message"));
    message.onKey = [&](int code, const QString& text) {
        if (code == key::Enter) {
            log << QStringLiteral("message:") + text;
            message.hide();
        }
    };
    message.box->setFocus();
    QTimer::singleShot(3000, &message, [&message] { message.hide(); });   // keys lost: do not hang
    message.showModal();
}
}

// Keys and text typed into a screen whose first box owes a got-focus step land as if typed once
// that step has run: typed ahead of the menu's key that opens the screen (they wait while it
// opens), typed at once after code opened it (as a run's end opens a screen), or typed into the
// screen in front just as code put the focus on the box (they reach the active window at once).
class GotFocusStep : public Router {
protected:
    struct Typed {
        const char* name;
        bool commit;
    };
    static constexpr Typed keyed{"keys", false}, committed{"committed text", true};
    enum How { OpeningKey, OpenedByCode, FocusedByCode };

    // Opens a screen whose box's got-focus step is step and types "12" Enter "3" into it;
    // check is called once per way of typing.
    void typeInto(std::function<void(StepScreen*)> step, const Typed& typed,
                  std::function<void(StepScreen*, const char* how)> check)
    {
        for (const How h : {OpeningKey, OpenedByCode, FocusedByCode}) {
            const char* how = h == OpeningKey     ? "typed ahead of the opening key"
                              : h == OpenedByCode ? "typed as code opened it"
                                                  : "typed as code focused the box";
            log.clear();
            auto screen = std::make_unique<StepScreen>(log);
            StepScreen* s = screen.get();
            s->step = step;
            menu->onKey = [s, opens = h == OpeningKey](int code, const QString&) mutable {
                if (code == key::Enter && opens) {
                    opens = false;
                    s->showForm();
                }
            };
            TypeAhead input;
            if (h == OpeningKey) {
                input.key(key::Enter);
            } else if (h == OpenedByCode) {
                QMetaObject::invokeMethod(qApp, [s] { s->showForm(); }, Qt::QueuedConnection);
            } else {
                s->next->setFocus();
                s->showForm();
                settle();
                ASSERT_TRUE(s->isActiveWindow());
                QMetaObject::invokeMethod(qApp, [s] { s->box->setFocus(); }, Qt::QueuedConnection);
            }
            if (typed.commit)
                input.commit("12");
            else
                input.text("12");
            input.key(key::Enter).text("3").send();
            settle();
            check(s, how);
            screen.reset();
            menu->box->clear();
            ASSERT_TRUE(guitest::showAndActivate(menu));
        }
    }
};

TEST_F(GotFocusStep, ThatMovesTheFocusOnTheInputLandsOnceInTheNextBox)
{
    for (const Typed& typed : {keyed, committed})
        typeInto([](StepScreen* s) { s->next->setFocus(); }, typed, [&](StepScreen* s, const char* how) {
            EXPECT_EQ(log, list({"next:12"})) << typed.name << ", " << how;
            EXPECT_EQ(s->next->text(), QStringLiteral("123")) << typed.name << ", " << how;
            EXPECT_TRUE(s->box->text().isEmpty()) << typed.name << ", " << how;
            EXPECT_EQ(s->steps, 1) << typed.name << ", " << how;
        });
}

TEST_F(GotFocusStep, ThatOpensAMessageTheMessageTakesTheInputAfterIt)
{
    for (const Typed& typed : {keyed, committed})
        typeInto([this](StepScreen*) { openMessage(log); }, typed, [&](StepScreen* s, const char* how) {
            EXPECT_EQ(log, list({"message:12"})) << typed.name << ", " << how;
            EXPECT_EQ(s->box->text(), QStringLiteral("3")) << typed.name << ", " << how;
            EXPECT_EQ(QApplication::focusWidget(), s->box) << typed.name << ", " << how;
        });
}

TEST_F(GotFocusStep, ThatLeavesNoControlWithTheFocusTheScreenTakesTheKeys)
{
    typeInto([](StepScreen* s) { s->box->clearFocus(); }, keyed, [&](StepScreen* s, const char* how) {
        EXPECT_EQ(log, list({"form:49", "form:50", "form:13", "form:51"})) << how;
        EXPECT_TRUE(s->box->text().isEmpty()) << how;
    });
}

TEST_F(GotFocusStep, ThatClosesTheScreenTheInputGoesToTheWindowBelow)
{
    for (const Typed& typed : {keyed, committed})
        typeInto([](StepScreen* s) { s->hide(); }, typed, [&](StepScreen* s, const char* how) {
            EXPECT_TRUE(s->box->text().isEmpty()) << typed.name << ", " << how;
            EXPECT_EQ(menu->box->text(), QStringLiteral("123")) << typed.name << ", " << how;
        });
}

namespace {
// A screen whose name box fills the abbreviation box when it is left with the latter empty, and
// whose abbreviation box selects its text when it gets the focus, as the code screens do: what is
// typed there replaces the copied name. Enter in the name box moves on to the abbreviation box; F6
// does so after a lookup, F7 after a message, F8 opens another screen in front and moves on behind
// it; Enter in the abbreviation box stores it.
class CopyScreen : public BoxWindow {
public:
    CopyScreen(QStringList& log, std::function<BoxWindow*(const QString&)> make)
        : BoxWindow(QStringLiteral("screen")), log_(log), make_(std::move(make))
    {
        abbr = new QLineEdit(this);
        setTwips(abbr, 150, 500, 2400, 300);
        onKeyDown(box, [this](int& k, int) { nameKey(k); });
        onLostFocus(box, [this] {
            if (abbr->text().isEmpty())
                abbr->setText(box->text());
        });
        onGotFocus(abbr, [this] { abbr->selectAll(); });
        onKeyDown(abbr, [this](int& k, int) {
            if (k == key::Enter)
                log_ << QStringLiteral("stored:") + abbr->text();
        });
        box->setFocus();
    }
    QLineEdit* abbr;

private:
    void nameKey(int& k)
    {
        const int code = k;
        if (code != key::Enter && code != key::F6 && code != key::F7 && code != key::F8)
            return;
        k = 0;
        if (code == key::F6 || code == key::F7) {
            BoxWindow* modal = make_(code == key::F6 ? QStringLiteral("lookup") : QStringLiteral("message"));
            modal->onKey = [modal](int c, const QString&) {
                if (c == key::Enter)
                    modal->hide();
            };
            modal->box->setFocus();
            QTimer::singleShot(3000, modal, [modal] { modal->hide(); });   // keys lost: do not hang
            modal->showModal();
        } else if (code == key::F8) {
            BoxWindow* other = make_(QStringLiteral("other"));
            other->onKey = [other](int c, const QString&) {
                if (c == key::Escape)
                    other->hide();
            };
            other->box->setFocus();
            other->showForm();
        }
        abbr->setFocus();
    }

    QStringList& log_;
    std::function<BoxWindow*(const QString&)> make_;
};
}

// Keys typed right after the focus lands on a box whose got-focus step selects its prefilled
// text replace that text, whatever put the focus there: keys typed ahead reach the box only after
// its step, as slow ones do.
TEST_F(Router, KeysTypedAheadIntoABoxThatSelectsItsTextOnArrivalReplaceIt)
{
    struct Way {
        const char* name;
        std::function<void(CopyScreen*, TypeAhead&)> type;
        bool opensByTheKeys = false;
    };
    const Way ways[] = {
        {"an Enter typed ahead moves the focus", [](CopyScreen*, TypeAhead& t) { t.text("N15").key(key::Enter); }},
        {"code moves it as a lookup closes", [](CopyScreen*, TypeAhead& t) { t.text("N15").key(key::F6).key(key::Enter); }},
        {"code moves it as a message closes", [](CopyScreen*, TypeAhead& t) { t.text("N15").key(key::F7).key(key::Enter); }},
        {"Esc goes back to the screen that moved it behind another",
         [](CopyScreen*, TypeAhead& t) { t.text("N15").key(key::F8).key(key::Escape); }},
        {"the screen opens with it there",
         [this](CopyScreen* s, TypeAhead& t) {
             s->abbr->setText(QStringLiteral("N15"));
             s->abbr->setFocus();
             menu->onKey = [s](int code, const QString&) {
                 if (code == key::Enter && !s->isVisible())
                     s->showForm();
             };
             t.key(key::Enter);
         },
         true},
        {"a click puts it there",
         [](CopyScreen* s, TypeAhead& t) {
             s->abbr->setText(QStringLiteral("N15"));
             t.click(s->abbr);
         }},
    };
    // each also with the window system taking the activation away and back between the keys (a
    // window manager's late moves on a busy machine)
    for (const Way& way : ways) {
        for (const bool lateMoves : {false, true}) {
            const std::string what = std::string(way.name) + (lateMoves ? ", the window system's late moves between" : "");
            log.clear();
            auto screen = std::make_unique<CopyScreen>(log, [this](const QString& c) { return make(c); });
            CopyScreen* s = screen.get();
            if (!way.opensByTheKeys) {
                ASSERT_TRUE(guitest::showAndActivate(s)) << what;
            }
            TypeAhead typed;
            if (lateMoves)
                typed.windowSystemDeactivates().batch();
            way.type(s, typed);
            if (lateMoves)
                typed.windowSystemDeactivates().batch();
            typed.text("R15").key(key::Enter).send();
            settle();
            EXPECT_EQ(log, list({"stored:R15"})) << what;
            screen.reset();
            menu->onKey = [this](int code, const QString& t) { menuKey(code, t); };
            menu->box->clear();
            ASSERT_TRUE(guitest::showAndActivate(menu));
        }
    }
}
