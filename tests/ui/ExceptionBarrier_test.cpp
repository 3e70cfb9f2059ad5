// No exception crosses the event loop: an error in screen code is shown in the alert window
// and the screen stays open.
#include "support/FakeDialogs.h"
#include "UiFixture.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Guard.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/Twips.h"

#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace ui;

namespace {
// A screen that fails on demand: each failing key or click takes a different error path, and
// failUnload makes closing fail as well.
class Failing : public Form {
public:
    Failing()
    {
        setCaption(QStringLiteral("失敗"));
        setTwips(this, 0, 0, 4500, 3000);
        setTwips(ebox.add(0, new QLineEdit(this)), 300, 300, 2400, 300);
        setTwips(Command.add(0, new QPushButton(QStringLiteral("実行"), this)), 300, 900, 1200, 360);
        // The throwing branches leave before the counter at the end, so handled counts only the
        // keys whose handler ran to completion.
        ebox.onKeyDown([this](int, int& k, int) {
            if (k == key::F10)
                throw std::runtime_error("disk full");
            // Only index 0 was added, so asking for 7 raises an error, and its text must name the
            // element as ebox(7).
            if (k == key::F2)
                (void)ebox(7);   // a control array element that does not exist
            if (k == key::Escape)
                program::endProgram(3);
            ++handled;
        });
        // An int is not a std::exception and carries no what() text, so this takes the barrier's
        // path for unknown errors.
        Command.onClick([](int) { throw 42; });
    }
    ControlArray<QLineEdit> ebox{"ebox"};
    ControlArray<QPushButton> Command{"Command"};
    int handled = 0;
    bool failUnload = false;

protected:
    void Form_Unload(bool&) override
    {
        if (failUnload)
            throw std::runtime_error("cannot close");
    }
};

class Barrier : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        f = FormRegistry::load<Failing>();
        ASSERT_TRUE(guitest::showAndActivate(f));
        f->ebox(0)->setFocus();
        guitest::flush();
    }
    // As a member it exists before SetUp runs and outlasts TearDown, so alerts are collected here
    // for the whole test.
    FakeDialogs fake;
    Failing* f = nullptr;
};
}

TEST_F(Barrier, HandlerErrorsAreShownAndTheScreenStaysOpen)
{
    guitest::sendKey(key::F10);
    guitest::sendKey(key::F2);
    QTest::mouseClick(f->Command(0), Qt::LeftButton);
    // An ASSERT, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(fake.alerts().size(), 3);
    EXPECT_EQ(fake.alerts()[0], QStringLiteral("エラー：disk full"));
    EXPECT_TRUE(fake.alerts()[1].contains(QStringLiteral("ebox(7)")));
    EXPECT_TRUE(fake.alerts()[2].startsWith(QStringLiteral("エラー：")));
    EXPECT_TRUE(FormRegistry::isLoaded<Failing>());
    EXPECT_TRUE(f->isVisible());
    // and it goes on working
    f->ebox(0)->setFocus();
    guitest::sendKey('A');
    // F10 and F2 threw before the increment, so 'A' alone brings the count from 0 to 1.
    EXPECT_EQ(f->handled, 1);
    EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("a"));
}

TEST_F(Barrier, AFailingUnloadKeepsTheScreen)
{
    f->failUnload = true;
    // The throw from Form_Unload surfaces as a false result and one alert, and f stays usable for
    // the second try.
    EXPECT_FALSE(f->unload());
    EXPECT_TRUE(FormRegistry::isLoaded<Failing>());
    EXPECT_EQ(fake.alerts(), QStringList{QStringLiteral("エラー：cannot close")});
    f->failUnload = false;
    EXPECT_TRUE(f->unload());
}

TEST_F(Barrier, ProgramEndIsNoError)
{
    guitest::sendKey(key::Escape);
    EXPECT_TRUE(program::isEnding());
    EXPECT_EQ(endedWith, 3);
    // endProgram leaves the handler through the same barrier, yet must not be reported as an
    // error.
    EXPECT_TRUE(fake.alerts().isEmpty());
}

TEST_F(Barrier, ErrorWordingCanBeReplaced)
{
    auto previous = setErrorText([](const std::exception& e) {
        return QStringLiteral("失敗：") + QString::fromUtf8(e.what());
    });
    EXPECT_FALSE(guard([] { throw std::logic_error("x"); }));
    EXPECT_TRUE(guard([] {}));
    // The wording outlives this test, so the former one is put back. The EXPECT checks above do
    // not return early, so a failed one still reaches this line.
    setErrorText(previous);
    EXPECT_EQ(fake.alerts(), QStringList{QStringLiteral("失敗：x")});
}

namespace {
// A handler outside the screens' adapter: an event override of its own.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("no barrier of its own");
        return QObject::event(e);
    }
};
}

TEST_F(UiTest, TheApplicationIsTheLastGuardOfTheEventLoop)
{
    FakeDialogs fake;
    Thrower t;
    // The event queue takes ownership of a posted event and deletes it, so it has to come from
    // new.
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    // A slot connected without ui::guarded, run from the event loop.
    QTimer::singleShot(0, &t, [] { throw 7; });
    guitest::flush();
    EXPECT_EQ(fake.alerts(), (QStringList{QStringLiteral("エラー：no barrier of its own"),
                                          QStringLiteral("エラー：予期しないエラーが発生しました。")}));
    // A test's program end still reaches the test.
    QTimer::singleShot(0, &t, [] { program::endProgram(4); });
    // Unlike the two errors before it, ProgramEnded has to pass out of the event loop to the
    // caller.
    EXPECT_THROW(guitest::flush(), ProgramEnded);
    EXPECT_EQ(endedWith, 4);
}
