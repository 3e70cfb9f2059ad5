// The program's dialog windows, driven with real keys through the Utility wrappers.
#include "UiFixture.h"
#include "common/DialogWindows.h"
#include "common/UtilityDialogs.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace ui;

namespace {
class DialogWindowsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        previous = DialogWindows::install();
    }
    void TearDown() override
    {
        dialogs::install(previous);
        UiTest::TearDown();
    }
    // Answers the next modal window with these keys, in order.
    void keysInModal(std::vector<std::pair<int, int>> keys)
    {
        guitest::whenModal([keys, this](QWidget* m) {
            modal = m;
            seenCaption = m->windowTitle();
            for (auto [code, shift] : keys)
                guitest::sendKey(code, shift);
        });
    }
    DialogService* previous = nullptr;
    QWidget* modal = nullptr;
    QString seenCaption;
};
}

TEST_F(DialogWindowsTest, ConfirmShowsTheQuestionWithTheFirstChoiceSelected)
{
    QString frameTitle, first, second, hint;
    bool firstChecked = false;
    QWidget* focus = nullptr;
    guitest::whenModal([&](QWidget* m) {
        auto* f = qobject_cast<Confirm_frm*>(m);
        ASSERT_NE(f, nullptr);
        frameTitle = f->Frame->title();
        first = f->Option(0)->text();
        second = f->Option(1)->text();
        hint = f->message->caption();
        firstChecked = f->Option(0)->isChecked();
        focus = QApplication::focusWidget() == f->Option(0) ? f->Option(0) : nullptr;
        seenCaption = f->caption();
        guitest::sendKey(key::Enter);
    });
    EXPECT_TRUE(Utility::confirmBox(QStringLiteral("終了しますか？"), QStringLiteral("はい"),
                                    QStringLiteral("いいえ")));
    EXPECT_EQ(frameTitle, QStringLiteral("終了しますか？"));
    EXPECT_EQ(first, QStringLiteral("はい"));
    EXPECT_EQ(second, QStringLiteral("いいえ"));
    EXPECT_EQ(hint, QStringLiteral("↑、↓、リターンキーで決定します。"));
    EXPECT_EQ(seenCaption, QStringLiteral(" 選択"));
    EXPECT_TRUE(firstChecked);
    EXPECT_NE(focus, nullptr);
    guitest::flush();
    EXPECT_FALSE(FormRegistry::isLoaded<Confirm_frm>());
}

TEST_F(DialogWindowsTest, ConfirmAnswersByArrowsAndEnterOnly)
{
    struct Case {
        std::vector<std::pair<int, int>> keys;
        bool answer;
    } cases[] = {
        {{{key::Enter, 0}}, true},
        {{{key::Down, 0}, {key::Enter, 0}}, false},
        {{{key::Up, 0}, {key::Enter, 0}}, false},
        {{{key::Down, 0}, {key::Down, 0}, {key::Enter, 0}}, true},
        {{{key::Down, 0}, {key::Up, 0}, {key::Enter, 0}}, true},
        // Esc, Tab and other keys do nothing
        {{{key::Escape, 0}, {key::Enter, 0}}, true},
        {{{key::Down, 0}, {key::Escape, 0}, {key::Tab, 0}, {key::Tab, 1}, {'A', 0}, {key::Enter, 0}},
         false},
    };
    for (const Case& c : cases) {
        keysInModal(c.keys);
        EXPECT_EQ(Utility::confirmBox(QStringLiteral("削除しますか？"), QStringLiteral("削除"),
                                      QStringLiteral("取消")),
                  c.answer)
            << c.keys.size() << " keys";
    }
}

TEST_F(DialogWindowsTest, ConfirmCloseBoxAnswersTheSecondChoice)
{
    guitest::whenModal([](QWidget* m) { m->close(); });
    EXPECT_FALSE(Utility::confirmBox(QStringLiteral("台帳処理を実行しますか?"),
                                     QStringLiteral("はい"), QStringLiteral("いいえ")));
    guitest::flush();
    EXPECT_FALSE(FormRegistry::isLoaded<Confirm_frm>());
}

TEST_F(DialogWindowsTest, RequestReturnsWhatWasTypedOrTheDefault)
{
    guitest::whenModal([](QWidget*) {
        guitest::typeText(QStringLiteral("1.2"));
        guitest::sendKey(key::Enter);
    });
    EXPECT_EQ(Utility::requestBox(QStringLiteral("画面スケール"), QStringLiteral("1")),
              QStringLiteral("1.2"));
    // Tab answers as Enter does; Esc cannot cancel
    keysInModal({{key::Escape, 0}, {key::Tab, 0}});
    EXPECT_EQ(Utility::requestBox(QStringLiteral("画面スケール"), QStringLiteral("1")),
              QStringLiteral("1"));
    keysInModal({{key::Tab, ui::shift::Shift}, {key::Enter, 0}});
    EXPECT_EQ(Utility::requestBox(QStringLiteral("画面スケール"), QStringLiteral("1")),
              QStringLiteral("1"));
    // the window stays loaded, hidden
    auto* f = FormRegistry::find<Request_frm>();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->caption(), QStringLiteral(" Quorvel"));
}

TEST_F(DialogWindowsTest, MaskedThenUnmaskedRequestsInARow)
{
    QString prompt1, shown1, prompt2, shown2, default2;
    guitest::whenModal([&](QWidget* m) {
        auto* f = qobject_cast<Request_frm*>(m);
        prompt1 = f->message->text();
        guitest::typeText(QStringLiteral("秘密pw"));
        shown1 = f->ebox->displayText();
        guitest::sendKey(key::Enter);
    });
    EXPECT_EQ(Utility::requestBox(QStringLiteral("パスワードを入力してください"), QString(), true),
              QStringLiteral("秘密pw"));
    guitest::whenModal([&](QWidget* m) {
        auto* f = qobject_cast<Request_frm*>(m);
        prompt2 = f->message->text();
        default2 = f->ebox->text();
        guitest::typeText(QStringLiteral("メモ"));
        shown2 = f->ebox->displayText();
        guitest::sendKey(key::Enter);
    });
    EXPECT_EQ(Utility::requestBox(QStringLiteral("摘要"), QStringLiteral("前の摘要")),
              QStringLiteral("メモ"));
    EXPECT_EQ(prompt1, QStringLiteral("パスワードを入力してください"));
    EXPECT_EQ(shown1, QStringLiteral("****"));
    EXPECT_EQ(prompt2, QStringLiteral("摘要"));
    EXPECT_EQ(default2, QStringLiteral("前の摘要"));   // its own default, not the first answer
    EXPECT_EQ(shown2, QStringLiteral("メモ"));
}

TEST_F(DialogWindowsTest, RequestCloseBoxReturnsTheTextAsItStands)
{
    guitest::whenModal([](QWidget* m) {
        guitest::typeText(QStringLiteral("7"));
        m->close();
    });
    EXPECT_EQ(Utility::requestBox(QStringLiteral("年度"), QStringLiteral("2024")),
              QStringLiteral("7"));
    EXPECT_TRUE(FormRegistry::isLoaded<Request_frm>());
}

TEST_F(DialogWindowsTest, AlertReturnsWhenAcknowledgedAndUnloadsItself)
{
    QString text;
    guitest::whenModal([&](QWidget* m) {
        auto* f = qobject_cast<Alert_frm*>(m);
        text = f->message->text();
        seenCaption = f->caption();
        guitest::sendKey(key::Escape);   // no key handler of its own: nothing happens
        EXPECT_TRUE(f->isVisible());
        QTest::mouseClick(f->Command, Qt::LeftButton);
    });
    Utility::alertBox(QStringLiteral("対象がありません。"));
    EXPECT_EQ(text, QStringLiteral("対象がありません。"));
    EXPECT_EQ(seenCaption, QStringLiteral(" Quorvel"));
    EXPECT_FALSE(FormRegistry::isLoaded<Alert_frm>());

    // Enter on the focused OK button and the close box acknowledge as well
    keysInModal({{key::Enter, 0}});
    Utility::alertBox(QStringLiteral("登録しました。"));
    EXPECT_FALSE(FormRegistry::isLoaded<Alert_frm>());
    guitest::whenModal([](QWidget* m) { m->close(); });
    Utility::alertBox(QStringLiteral("終わりました。"));
    EXPECT_FALSE(FormRegistry::isLoaded<Alert_frm>());

    // a carriage return in a message breaks the line, as the two-line messages expect
    guitest::whenModal([&](QWidget* m) {
        text = qobject_cast<Alert_frm*>(m)->message->text();
        m->close();
    });
    Utility::alertBox(QStringLiteral("数値です。\r32000以下に"));
    EXPECT_EQ(text, QStringLiteral("数値です。\n32000以下に"));
}

namespace {
// What a user can read of the alert's text: each line laid out with the label's own font must
// lie inside the part of the label that the window shows, or inside the range its scroll area
// reaches; the OK button lies below the text and inside the window.
struct AlertFit {
    QSize window;
    QRect area;          // the visible text area, in window coordinates
    QRect button;
    int textHeight = 0;  // the text's lines as the label's font sets them at the label's width
    int labelHeight = 0;
    int scrollRange = 0;
};

// The height of the label's text, each line laid out at the label's width with its own font,
// a word wider than the line broken anywhere.
int wrappedHeight(const QLabel* l)
{
    const QFontMetrics fm(l->font());
    int h = 0;
    for (const QString& line : l->text().split(QLatin1Char('\n')))
        h += fm.boundingRect(QRect(0, 0, l->width(), 100000), Qt::TextWrapAnywhere, line).height();
    return h;
}

AlertFit measureAlert(Alert_frm* f)
{
    AlertFit m;
    m.window = f->size();
    m.area = QRect(f->messageArea->mapTo(f, QPoint(0, 0)), f->messageArea->viewport()->size());
    m.button = f->Command->geometry();
    m.textHeight = wrappedHeight(f->message);
    m.labelHeight = f->message->height();
    m.scrollRange = f->messageArea->verticalScrollBar()->maximum();
    return m;
}
}

TEST_F(DialogWindowsTest, AlertKeepsItsSizeForShortTextsAndShowsEveryLineOfLongOnes)
{
    AlertFit shortFit, longFit, hugeFit;
    auto measure = [this](AlertFit& into) {
        guitest::whenModal([&into](QWidget* m) {
            into = measureAlert(qobject_cast<Alert_frm*>(m));
            guitest::sendKey(key::Enter);
        });
    };
    measure(shortFit);
    Utility::alertBox(QStringLiteral("登録しました。"));
    EXPECT_EQ(shortFit.window, QSize(twipsToPixels(5400), twipsToPixels(2280)));
    EXPECT_EQ(shortFit.area.height(), twipsToPixels(1080));

    // fifteen lines, one of them a path wider than the line without a blank in it
    QStringList lines;
    for (int i = 1; i <= 14; ++i)
        lines << QStringLiteral("テーブル%1：読み取れない行があります。").arg(i);
    lines << QStringLiteral("/home/someone/sales/data/2024/SLIP.MDB.damaged-copy-kept-here");
    measure(longFit);
    Utility::alertBox(lines.join(QLatin1Char('\r')));
    EXPECT_GT(longFit.window.height(), shortFit.window.height());
    EXPECT_LE(longFit.textHeight, longFit.labelHeight);
    EXPECT_LE(longFit.labelHeight, longFit.area.height() + longFit.scrollRange);
    EXPECT_EQ(longFit.scrollRange, 0);   // fifteen lines fit on any screen
    EXPECT_GE(longFit.button.top(), longFit.area.bottom());
    EXPECT_LE(longFit.button.bottom(), longFit.window.height());

    // more than the screen holds: the window stays on the screen and the text scrolls
    QStringList many;
    for (int i = 1; i <= 300; ++i)
        many << QStringLiteral("行%1").arg(i);
    measure(hugeFit);
    Utility::alertBox(many.join(QLatin1Char('\r')));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(hugeFit.window.height(), screen.height());
    EXPECT_GT(hugeFit.scrollRange, 0);
    EXPECT_LE(hugeFit.textHeight, hugeFit.labelHeight);
    EXPECT_LE(hugeFit.labelHeight, hugeFit.area.height() + hugeFit.scrollRange);
    EXPECT_GE(hugeFit.button.top(), hugeFit.area.bottom());
}

TEST_F(DialogWindowsTest, MessageShowsWithoutWaitingAndCloses)
{
    Utility::closeMessage();   // nothing shown yet: nothing appears
    EXPECT_FALSE(FormRegistry::isLoaded<Message_frm>());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();

    Utility::showMessage(QStringLiteral("エクセルファイルを作成しています。"));
    auto* f = FormRegistry::find<Message_frm>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(f->message->text(), QStringLiteral("エクセルファイルを作成しています。"));
    Utility::closeMessage();
    EXPECT_FALSE(f->isVisible());
    Utility::showMessage(QStringLiteral("データベース修復中です。"));
    EXPECT_EQ(FormRegistry::find<Message_frm>(), f);   // reused
    EXPECT_EQ(f->caption(), QStringLiteral(" Quorvel"));
    Utility::closeMessage();
}

// A wait the person may give up: the note has a button that stops it, taken while the wait
// lasts; a plain progress note has none.
TEST_F(DialogWindowsTest, AWaitingNoteIsStoppedByItsButton)
{
    DialogService& s = dialogs::service();
    s.showWaitingMessage(QStringLiteral("他の端末がデータを使用中です。\r終わるまでお待ちください。"));
    auto* f = FormRegistry::find<Message_frm>();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Stop->isVisible());
    EXPECT_EQ(f->Stop->text(), QStringLiteral("中止"));
    EXPECT_FALSE(s.stopAsked());
    QTest::mouseClick(f->Stop, Qt::LeftButton);
    EXPECT_TRUE(s.stopAsked());
    s.closeMessage();
    EXPECT_FALSE(f->isVisible());
    Utility::showMessage(QStringLiteral("データベース修復中です。"));
    EXPECT_FALSE(f->Stop->isVisible());
    EXPECT_FALSE(s.stopAsked());
    Utility::closeMessage();
}

TEST_F(DialogWindowsTest, SystemMessageBoxAnswers)
{
    guitest::whenModal([](QWidget*) { guitest::sendKey(key::Enter); });
    EXPECT_EQ(dialogs::service().systemMessage(QStringLiteral("この伝票を削除してよろしいですか？"),
                                               QStringLiteral("Quorvel"),
                                               DialogService::Buttons::OkCancel),
              DialogService::Answer::Ok);
    guitest::whenModal([](QWidget*) { guitest::sendKey(key::Escape); });
    EXPECT_EQ(dialogs::service().systemMessage(QStringLiteral("よろしいですか？"),
                                               QStringLiteral("Quorvel"),
                                               DialogService::Buttons::YesNo),
              DialogService::Answer::No);
}

TEST_F(DialogWindowsTest, ErrorWindowWrapsALongPathInsideTheWindow)
{
    // Folder names longer than the window is wide, with nowhere to break a line at a word.
    const QString path = QStringLiteral("/home/someone/") + QString(190, QLatin1Char('s')) + QLatin1Char('/')
        + QString(190, QLatin1Char('d')) + QStringLiteral("/2024/SLIP.MDB");
    const QString text = QStringLiteral("エラー番号 3343 DAO.Workspace でエラーが発生しました。 \rdatabase disk image is malformed\r")
        + path + QStringLiteral(" が壊れています。");
    bool seen = false;
    guitest::whenModal([&](QWidget* m) {
        // The label that shows the path: every character of it within the window.
        for (QLabel* l : m->findChildren<QLabel*>()) {
            if (!l->isVisible() || !l->text().contains(path))
                continue;
            seen = true;
            const QRect r(l->mapTo(m, QPoint(0, 0)), l->size());
            EXPECT_TRUE(m->rect().contains(r)) << r.right() << " " << m->width();
            const int h = wrappedHeight(l);
            // Laid out in as many lines as the text needs when a word may break anywhere, no
            // wider than the room it has.
            EXPECT_LE(l->minimumSizeHint().width(), l->width());
            EXPECT_GE(l->heightForWidth(l->width()), h);
            EXPECT_LE(h, l->height());
        }
        guitest::sendKey(key::Enter);
    });
    EXPECT_EQ(dialogs::service().systemMessage(text, QStringLiteral("エラー"), DialogService::Buttons::Ok),
              DialogService::Answer::Ok);
    EXPECT_TRUE(seen);
}
