// The menu screen: keys and clicks, the hidden openers, the dispatch of every caption, quitting.
#include "MenuFixture.h"

#include "common/Global.h"
#include "shell/MenuDispatch.h"
#include "common/dbAccess.h"
#include "ui/Lintel.h"
#include "ui/Twips.h"

#include <QComboBox>
#include <QTest>
#include <utility>

using namespace Global;

namespace {

using Kind = FakeDialogs::Kind;

// What happened, in order: "post:-1", "open:<screen>:<gMode>:<gCaller>", "check", "backup:0",
// "task:<name>".
std::vector<QString> happened;

// The position in this list is the template argument of Stand, so Stand<0> is Slip_frm, which one
// test casts to by number; add new names at the end. Deal_frm and Backup_frm are absent because
// they have stands of their own that also implement an interface. SysFunc_frm has no row in
// kExpected and is reached only by a hidden opener.
const char* const kStandNames[] = {
    "Slip_frm", "Cashier_frm", "RepoNippou_frm", "Seikyu_frm", "Daichou_frm", "Zandaka_frm",
    "Chouha_frm", "RepoGeppou_frm", "RepoSales_frm", "TipsMenu_frm", "NenjiKosin_frm", "Nendo_frm",
    "ms_frm", "Hin_frm", "Tan_frm", "Nou_frm", "Price_frm", "PriceNka_frm", "Kaisya_frm", "Opt_frm",
    "SlipDno_frm", "SysFunc_frm",
};
constexpr int kStands = int(std::size(kStandNames));

// Reads gMode and gCaller at the moment a stand is constructed, so an entry such as
// "open:Slip_frm:Dur:Menu" proves that the menu wrote both codes before it built the screen, not
// merely before it showed it.
void noteOpen(const QString& name)
{
    happened.push_back(QStringLiteral("open:%1:%2:%3").arg(name, gMode, gCaller));
}

// Stands in for a screen that another part of the program builds.
template <int N>
class Stand : public ui::Form {
public:
    // Keeps the mode found at construction. Later writes to gMode don't reach it, so a test can
    // tell the variant a screen was loaded with from the one asked for afterwards.
    Stand() : loadedMode(gMode)
    {
        setCaption(name());
        ui::setTwips(this, 0, 0, 3000, 1500);
        noteOpen(name());
    }
    static QString name() { return QString::fromUtf8(kStandNames[N]); }
    QString loadedMode;
};

// Takes the place of the screen that checks its categories once it is loaded. It has to derive
// from CategoryCheck as well as Form, because the check is called through that interface.
class StandDeal : public ui::Form, public screens::CategoryCheck {
public:
    StandDeal()
    {
        setCaption(QStringLiteral("Deal_frm"));
        ui::setTwips(this, 0, 0, 3000, 1500);
        noteOpen(QStringLiteral("Deal_frm"));
    }
    // Returning true means the form has already unloaded itself and must not be shown; false lets
    // the menu go on and show it. The call is recorded either way, so the log also proves that the
    // check comes after the load.
    bool CheckTbnSbn() override
    {
        happened.push_back(QStringLiteral("check"));
        if (!categoriesMissing)
            return false;
        unload();
        return true;
    }
    // Static, because a test has to choose the outcome before the menu constructs the form. SetUp
    // puts it back to false for the next test.
    static inline bool categoriesMissing = false;
};

// Stands in for the backup screen, which can be opened from the menu like any other or run on
// quitting through the BackupRun interface.
class StandBackup : public ui::Form, public screens::BackupRun {
public:
    StandBackup()
    {
        setCaption(QStringLiteral("Backup_frm"));
        ui::setTwips(this, 0, 0, 3000, 1500);
        noteOpen(QStringLiteral("Backup_frm"));
    }
    void Backup(int aFlg) override
    {
        // On quitting the form is loaded only to do its work, so it must still be hidden when the
        // backup runs.
        EXPECT_FALSE(isVisible());
        happened.push_back(QStringLiteral("backup:%1").arg(aFlg));
    }
};

// The fold over the comma operator registers one Stand<I> for each number in the sequence, from 0
// up to kStands - 1, under the name found at that index.
template <int... I>
void registerStands(std::integer_sequence<int, I...>)
{
    (ui::FormRegistry::registerScreen<Stand<I>>(Stand<I>::name()), ...);
}

class MenuScreen : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The log is a namespace variable and outlives a single test, so entries from the previous
        // test have to be dropped here.
        happened.clear();
        StandDeal::categoriesMissing = false;
        // The posting passes are recorded, with what the window shows while they run.
        AfterWork_frm::setPasses([](AfterWork_frm& w, int flag) {
            // The pass runs while the posting window is on screen, its caption already carries the
            // leading space that scaling adds, and the hourglass is on. Tests then check that the
            // window and the hourglass are gone again afterwards.
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.caption(), QStringLiteral(" 台帳処理"));
            EXPECT_TRUE(ui::hourglassShown());
            happened.push_back(QStringLiteral("post:%1").arg(flag));
        });
    }
    // Has to run before the menu dispatches to a screen, though not necessarily before the menu
    // starts: one test calls it after startShown.
    static void useStands()
    {
        registerStands(std::make_integer_sequence<int, kStands>());
        ui::FormRegistry::registerScreen<StandDeal>(QStringLiteral("Deal_frm"));
        ui::FormRegistry::registerScreen<StandBackup>(QStringLiteral("Backup_frm"));
    }
    // With no rows given, the fixture's own menu rows stay in place. Rows have to be set before
    // start.
    main_menu* startShown(const QStringList& menuRows = {})
    {
        if (!menuRows.isEmpty())
            setMenuRows(menuRows);
        main_menu* m = start();
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(guitest::showAndActivate(m));
        // Dialogs raised during startup are forgotten, so the tests count only those caused by
        // their own actions.
        dialogs.clear();
        return m;
    }
    // Collects every marked index and not just the first, so a comparison with a one-element list
    // also fails when a second button is left marked. An empty list means that no button is
    // marked.
    static QStringList marked(const ui::ControlArray<ui::Lintel>& buttons)
    {
        QStringList r;
        for (int i : buttons.indices())
            if (buttons(i)->isMarked())
                r << QString::number(i);
        return r;
    }
};

// One row of the menu's contract. A null mode or caller means the dispatch must leave that global
// as it was, which differs from writing an empty string.
struct Expected {
    const char* caption;
    const char* mode;     // nullptr: unchanged
    const char* caller;   // nullptr: unchanged
    bool posting;
    const char* screen;   // nullptr: a task in place
};

// Kept in the same order as the dispatch table, because one test compares the two index by index.
// Several rows share a screen and differ only in the mode, such as Dsr and Dur for Slip_frm, and
// one mode can serve two screens, as Uza does for Zandaka_frm and RepoSales_frm.
const Expected kExpected[] = {
    {"仕入伝票処理", "Dsr", "Menu", false, "Slip_frm"},
    {"売上伝票処理", "Dur", "Menu", false, "Slip_frm"},
    {"支払伝票処理", "Dsh", "Menu", false, "Cashier_frm"},
    {"入金伝票処理", "Dny", "Menu", false, "Cashier_frm"},
    {"商品別売上集計", "Uri", nullptr, false, "RepoNippou_frm"},
    {"商品別仕入集計", "Kai", nullptr, false, "RepoNippou_frm"},
    {"請求書 発行", nullptr, nullptr, true, "Seikyu_frm"},
    {"得意先元帳", "Tdc", nullptr, true, "Daichou_frm"},
    {"売掛残高一覧", "Uza", nullptr, true, "Zandaka_frm"},
    {"仕入先元帳", "Sdc", nullptr, true, "Daichou_frm"},
    {"買掛残高一覧", "Kza", nullptr, true, "Zandaka_frm"},
    {"担当者別売上", "TAN", nullptr, false, "Chouha_frm"},
    {"販売商品月次控", nullptr, nullptr, true, "RepoGeppou_frm"},
    {"売上一覧表", "Uza", nullptr, true, "RepoSales_frm"},
    {"仕入一覧表", "Kza", nullptr, true, "RepoSales_frm"},
    {"データ最適化", nullptr, nullptr, false, nullptr},
    {"データ復旧", nullptr, nullptr, true, "TipsMenu_frm"},
    {"年次更新", nullptr, nullptr, false, "NenjiKosin_frm"},
    {"対象年度変更", nullptr, nullptr, true, "Nendo_frm"},
    {"商品分類", "Hbn", nullptr, false, "ms_frm"},
    {"商品", nullptr, nullptr, false, "Hin_frm"},
    {"地区", "Cku", nullptr, false, "ms_frm"},
    {"担当者", nullptr, nullptr, false, "Tan_frm"},
    {"地位", "Chi", nullptr, false, "ms_frm"},
    {"得意先分類", "Tbn", nullptr, false, "ms_frm"},
    {"得意先", "Tor", nullptr, false, "Deal_frm"},
    {"納入先", nullptr, nullptr, false, "Nou_frm"},
    {"得意先別単価", "Tka", nullptr, false, "Price_frm"},
    {"納入先別単価", nullptr, nullptr, false, "PriceNka_frm"},
    {"仕入先分類", "Sbn", nullptr, false, "ms_frm"},
    {"仕入先", "Sir", nullptr, false, "Deal_frm"},
    {"仕入先別単価", "Ska", nullptr, false, "Price_frm"},
    {"会社", nullptr, nullptr, false, "Kaisya_frm"},
    {"摘要", nullptr, nullptr, false, nullptr},
    {"画面スケール", nullptr, nullptr, false, nullptr},
    {"パスワード", nullptr, nullptr, false, nullptr},
    {"オプション", nullptr, nullptr, false, "Opt_frm"},
    {"バックアップ", nullptr, nullptr, false, "Backup_frm"},
    {"伝票番号", nullptr, nullptr, false, "SlipDno_frm"},
};

// --- dispatch --------------------------------------------------------------------------

TEST_F(MenuScreen, CaptionsOfScreensNotBuiltYetDoNothing)
{
    main_menu* m = startShown();
    int checked = 0;
    for (const Expected& e : kExpected) {
        // Rows whose screen is registered are skipped, so the test still holds as real screens are
        // added and simply covers fewer rows.
        if (!e.screen || ui::FormRegistry::isRegistered(QString::fromUtf8(e.screen)))
            continue;
        SCOPED_TRACE(e.caption);
        // A sentinel value: if the dispatch wrote the mode before finding out that the screen
        // doesn't exist, this text would be gone.
        gMode = QStringLiteral("before");
        const auto before = ui::FormRegistry::loadedForms();
        m->SelectMenu(QString::fromUtf8(e.caption));
        EXPECT_TRUE(dialogs.calls().empty());
        EXPECT_TRUE(happened.empty());
        EXPECT_EQ(gMode, QStringLiteral("before"));
        EXPECT_EQ(ui::FormRegistry::loadedForms(), before);
        ++checked;
    }
    // The in-place tasks too, until their modules install them.
    const auto& tasks = screens::menuTasks();
    // Each flag tells whether the task's function is set. Only empty ones are called below, since
    // an installed task would really run or ask its question.
    const std::pair<const char*, bool> inPlace[] = {
        {"データ最適化", bool(tasks.repairDB)}, {"摘要", bool(tasks.editTekiyo)},
        {"画面スケール", bool(tasks.editScale)}, {"パスワード", bool(tasks.changePassword)}};
    for (auto [caption, installed] : inPlace)
        if (!installed)
            m->SelectMenu(QString::fromUtf8(caption));
    EXPECT_TRUE(dialogs.calls().empty());
    // Stores the number of rows tried in the test report; the test passes even when it is zero.
    RecordProperty("unbuilt", checked);
}

TEST_F(MenuScreen, TheTableHasEveryCaptionOnce)
{
    const auto table = menu::dispatchTable();
    // Fatal on a mismatch, because the loop below uses the same index into both tables.
    ASSERT_EQ(table.size(), std::size(kExpected));
    for (size_t i = 0; i < table.size(); ++i) {
        const Expected& e = kExpected[i];
        SCOPED_TRACE(e.caption);
        EXPECT_EQ(QString::fromUtf8(table[i].caption), QString::fromUtf8(e.caption));
        // Compares addresses, not contents. A lookup that stops at the first match would return an
        // earlier row if a caption occurred twice, and the comparison would fail. It also requires
        // dispatchTable to give a view of the stored rows and not a copy.
        EXPECT_EQ(menu::findDispatchRow(QString::fromUtf8(e.caption)), &table[i]);
    }
    // Near misses: the space left out, a full-width space instead of the normal one, a shortened
    // caption, an empty one and a screen name. The lookup must match exactly.
    for (const char* other : {"請求書発行", "請求書　発行", "売上伝票", "", "Slip_frm"})
        EXPECT_EQ(menu::findDispatchRow(QString::fromUtf8(other)), nullptr) << other;
}

TEST_F(MenuScreen, EveryScreenRowWritesItsCodesAsksItsQuestionAndOpens)
{
    useStands();
    main_menu* m = startShown();
    for (const Expected& e : kExpected) {
        if (!e.screen)
            continue;
        SCOPED_TRACE(e.caption);
        const QString screen = QString::fromUtf8(e.screen);
        // Both globals get a sentinel, so a row with a null mode or caller is seen to leave them
        // alone and doesn't inherit a value from the row before.
        gMode = QStringLiteral("before");
        gCaller = QStringLiteral("before");
        happened.clear();
        dialogs.clear();
        if (e.posting)
            dialogs.answerConfirm(true);
        m->SelectMenu(QString::fromUtf8(e.caption));

        const QString mode = e.mode ? QString::fromUtf8(e.mode) : QStringLiteral("before");
        const QString caller = e.caller ? QString::fromUtf8(e.caller) : QStringLiteral("before");
        std::vector<QString> expected;
        // The order is part of the check: posting comes first, so the screen opens on posted
        // figures. For 得意先元帳 the log must read "post:-1", then "open:Daichou_frm:Tdc:before".
        if (e.posting)
            expected.push_back(QStringLiteral("post:-1"));
        expected.push_back(QStringLiteral("open:%1:%2:%3").arg(screen, mode, caller));
        if (screen == QLatin1String("Deal_frm"))
            expected.push_back(QStringLiteral("check"));
        EXPECT_EQ(happened, expected);
        // Texts are compared exactly. This question ends in a half-width question mark, while the
        // quit and repair questions end in a full-width one.
        EXPECT_EQ(dialogs.texts(Kind::Confirm),
                  e.posting ? QStringList{QStringLiteral("台帳処理を実行しますか?")} : QStringList{});
        if (e.posting) {
            EXPECT_EQ(dialogs.calls().front().first, QStringLiteral("はい"));
            EXPECT_EQ(dialogs.calls().front().second, QStringLiteral("いいえ"));
        }
        EXPECT_EQ(gMode, mode);
        EXPECT_EQ(gCaller, caller);
        ui::Form* f = ui::FormRegistry::find(screen);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isVisible());
        // The stands set captions without a leading space, so a space in front shows that the
        // scaling step ran.
        EXPECT_TRUE(f->caption().startsWith(QLatin1Char(' ')));   // scaled before showing
        EXPECT_TRUE(m->isVisible());                                // the menu stays behind it
        EXPECT_FALSE(ui::FormRegistry::isLoaded<AfterWork_frm>());
        EXPECT_FALSE(ui::hourglassShown());
        // The next row may use the same screen. If it were still loaded, the menu would bring it
        // forward without constructing it, and no "open" entry would be recorded.
        ui::FormRegistry::unload(screen);
    }
}

TEST_F(MenuScreen, PostingQuestionAnsweredNoStillOpensTheScreen)
{
    useStands();
    main_menu* m = startShown();
    dialogs.answerConfirm(false);
    m->SelectMenu(QStringLiteral("得意先元帳"));
    // Refusing skips only the posting: there is no "post:-1", yet the screen opens with its mode.
    // The caller part is empty because this row doesn't write gCaller.
    EXPECT_EQ(happened, std::vector<QString>{QStringLiteral("open:Daichou_frm:Tdc:")});
    EXPECT_TRUE(ui::FormRegistry::find(QStringLiteral("Daichou_frm"))->isVisible());
}

TEST_F(MenuScreen, CustomerScreenWithoutCategoriesIsNotShown)
{
    useStands();
    main_menu* m = startShown();
    StandDeal::categoriesMissing = true;
    m->SelectMenu(QStringLiteral("得意先"));
    EXPECT_EQ(happened, (std::vector<QString>{QStringLiteral("open:Deal_frm:Tor:"), QStringLiteral("check")}));
    EXPECT_EQ(ui::FormRegistry::find(QStringLiteral("Deal_frm")), nullptr);
    // Pending events are handled first, so a show that was merely queued would be seen by the loop
    // below.
    guitest::flush();
    // The registry no longer knows an unloaded form, so the widgets themselves are searched for
    // one that was shown after it had unloaded.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<StandDeal*>(w) && w->isVisible());
}

TEST_F(MenuScreen, AnOpenScreenComesForwardWithItsOwnVariant)
{
    useStands();
    main_menu* m = startShown();
    m->SelectMenu(QStringLiteral("売上伝票処理"));
    // The cast is right only while Slip_frm is the first name in kStandNames.
    auto* slipScreen = static_cast<Stand<0>*>(ui::FormRegistry::find(QStringLiteral("Slip_frm")));
    ASSERT_NE(slipScreen, nullptr);
    m->SelectMenu(QStringLiteral("仕入伝票処理"));
    EXPECT_EQ(ui::FormRegistry::find(QStringLiteral("Slip_frm")), slipScreen);
    // A single entry means the second selection constructed nothing.
    EXPECT_EQ(happened.size(), 1u);
    // The global follows the latest selection, but the open screen keeps the variant it was loaded
    // with. Screen code that read gMode later would see Dsr while showing Dur.
    EXPECT_EQ(slipScreen->loadedMode, QStringLiteral("Dur"));
    EXPECT_EQ(gMode, QStringLiteral("Dsr"));
    EXPECT_EQ(slipScreen->caption(), QStringLiteral(" Slip_frm"));   // not scaled twice
}

TEST_F(MenuScreen, BackInFrontTheTitleShowsTheSavedCompanyName)
{
    useStands();
    main_menu* m = startShown();
    ASSERT_EQ(m->Title->caption(), QStringLiteral("株式会社サンプル商事 業務メニュー"));
    m->SelectMenu(QStringLiteral("会社"));
    ui::Form* company = ui::FormRegistry::find(QStringLiteral("Kaisya_frm"));
    ASSERT_NE(company, nullptr);
    // Takes the activation away from the menu, so that coming back to it later is a real change of
    // active window.
    ASSERT_TRUE(guitest::showAndActivate(company));
    dbAccess::gDB.execute(QStringLiteral("UPDATE Com SET Kaisya = ?"), {Value(QStringLiteral("新社名"))});
    // The database write alone doesn't change the title; it is read again when the menu becomes
    // active.
    EXPECT_EQ(m->Title->caption(), QStringLiteral("株式会社サンプル商事 業務メニュー"));
    company->unload();
    ASSERT_TRUE(guitest::showAndActivate(m));
    EXPECT_EQ(m->Title->caption(), QStringLiteral("新社名 業務メニュー"));
}

TEST_F(MenuScreen, UnknownCaptionsDoNothing)
{
    useStands();
    main_menu* m = startShown();
    gMode = QStringLiteral("before");
    // The last caption is a valid one with a space in front: the menu must not trim before looking
    // it up.
    for (const char* c : {"請求書発行", "売上伝票", "", " 売上伝票処理"})
        m->SelectMenu(QString::fromUtf8(c));
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_TRUE(happened.empty());
    EXPECT_EQ(gMode, QStringLiteral("before"));
}

TEST_F(MenuScreen, TasksInPlace)
{
    main_menu* m = startShown();
    // A reference to the shared set of tasks, so the functions assigned below are the ones the
    // menu calls.
    auto& tasks = screens::menuTasks();
    tasks.repairDB = [] { happened.push_back(QStringLiteral("task:repair")); };
    tasks.editTekiyo = [] { happened.push_back(QStringLiteral("task:tekiyo")); };
    tasks.editScale = [] { happened.push_back(QStringLiteral("task:scale")); };
    tasks.changePassword = [] { happened.push_back(QStringLiteral("task:password")); };

    // Refusing the repair must keep the task from running, which the empty log below confirms.
    dialogs.answerConfirm(false);
    m->SelectMenu(QStringLiteral("データ最適化"));
    EXPECT_EQ(dialogs.texts(Kind::Confirm), QStringList{QStringLiteral("実行しますか？")});
    EXPECT_TRUE(happened.empty());

    dialogs.answerConfirm(true);
    m->SelectMenu(QStringLiteral("データ最適化"));
    m->SelectMenu(QStringLiteral("摘要"));
    m->SelectMenu(QStringLiteral("画面スケール"));
    m->SelectMenu(QStringLiteral("パスワード"));
    EXPECT_EQ(happened, (std::vector<QString>{QStringLiteral("task:repair"), QStringLiteral("task:tekiyo"),
                                              QStringLiteral("task:scale"), QStringLiteral("task:password")}));
    // Two questions for five selections: the refused repair and the accepted one.
    EXPECT_EQ(dialogs.count(Kind::Confirm), 2);   // only the repair asks
}

// --- keys and clicks -------------------------------------------------------------------

QStringList rowsForKeys()
{
    // The first character of a row is the category and the rest is the caption, so "0A07" is item
    // A07 of category 0. Twenty items overflow the 13 buttons and force scrolling, five leave some
    // buttons unused, and the single item in category 3 is a real caption that can be dispatched.
    QStringList rows;
    for (int i = 0; i < 20; ++i)
        rows << QStringLiteral("0A%1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 5; ++i)
        rows << QStringLiteral("1B%1").arg(i);
    rows << QStringLiteral("3売上伝票処理");
    return rows;
}

TEST_F(MenuScreen, KeysMoveScrollAndWrapOnTheControls)
{
    useStands();
    main_menu* m = startShown(rowsForKeys());
    auto key = [m](int k) { guitest::sendKey(k, 0, m); };
    EXPECT_EQ(m->RightBtn(0)->caption(), QStringLiteral("A00"));
    EXPECT_EQ(marked(m->RightBtn), QStringList{QStringLiteral("0")});
    for (int i = 0; i < 13; ++i)
        EXPECT_TRUE(m->RightBtn(i)->isVisible());

    // Twelve steps take the mark from button 0 to button 12, the last one, without scrolling yet.
    for (int i = 0; i < 12; ++i)
        key(ui::key::Down);
    EXPECT_EQ(marked(m->RightBtn), QStringList{QStringLiteral("12")});
    // The mark can't go lower, so the list moves under it: the top becomes A01 and the bottom A13,
    // with button 12 still marked.
    key(ui::key::Down);   // scrolls by one
    EXPECT_EQ(m->RightBtn(0)->caption(), QStringLiteral("A01"));
    EXPECT_EQ(m->RightBtn(12)->caption(), QStringLiteral("A13"));
    EXPECT_EQ(marked(m->RightBtn), QStringList{QStringLiteral("12")});

    key(ui::key::Left);   // leaves the scrolled captions on screen, no item marked
    EXPECT_TRUE(marked(m->RightBtn).isEmpty());
    EXPECT_EQ(m->RightBtn(0)->caption(), QStringLiteral("A01"));
    key(ui::key::Enter);  // nothing in the category column
    // Going back to the items starts again at button 0, not at button 12 where the mark was
    // before.
    key(ui::key::Right);
    EXPECT_EQ(marked(m->RightBtn), QStringList{QStringLiteral("0")});
    key(ui::key::Left);

    key(ui::key::Down);   // category 1: five items
    EXPECT_EQ(marked(m->LeftBtn), QStringList{QStringLiteral("1")});
    EXPECT_EQ(m->RightBtn(4)->caption(), QStringLiteral("B4"));
    // Buttons beyond the category's five items must be hidden, or captions of category 0 would
    // remain on screen.
    for (int i = 5; i < 13; ++i)
        EXPECT_FALSE(m->RightBtn(i)->isVisible()) << i;
    // Goes from 1 back to 0; the next Up wraps round to 6, the last category.
    key(ui::key::Up);
    key(ui::key::Up);     // 0 -> 6
    EXPECT_EQ(marked(m->LeftBtn), QStringList{QStringLiteral("6")});
    key(ui::key::Down);   // 6 -> 0
    EXPECT_EQ(marked(m->LeftBtn), QStringList{QStringLiteral("0")});
    // Choosing a category again starts its list at the top: the earlier scroll to A01 is not
    // remembered.
    EXPECT_EQ(m->RightBtn(0)->caption(), QStringLiteral("A00"));

    key(ui::key::Up);
    key(ui::key::Up);
    key(ui::key::Up);
    key(ui::key::Up);     // 0 -> 6 -> 5 -> 4 -> 3
    key(ui::key::Right);
    // Moving to the item only marks it; Enter is what opens the screen.
    EXPECT_TRUE(happened.empty());
    key(ui::key::Enter);
    EXPECT_EQ(happened, std::vector<QString>{QStringLiteral("open:Slip_frm:Dur:Menu")});
}

TEST_F(MenuScreen, ClicksOnCategoriesAndItems)
{
    useStands();
    main_menu* m = startShown(rowsForKeys());
    // Twelve steps reach the last button and two more scroll the list, so the click below has to
    // reset a scrolled list as well as change the category.
    for (int i = 0; i < 14; ++i)
        guitest::sendKey(ui::key::Down, 0, m);
    // The counter may already have risen, so the beeps are checked as differences from this value.
    const int beeps = ui::beepCount();
    QTest::mouseClick(m->LeftBtn(1), Qt::LeftButton);
    guitest::flush();
    EXPECT_EQ(ui::beepCount(), beeps + 1);
    EXPECT_EQ(marked(m->LeftBtn), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(marked(m->RightBtn).isEmpty());
    EXPECT_EQ(m->RightBtn(0)->caption(), QStringLiteral("B0"));
    EXPECT_FALSE(m->RightBtn(5)->isVisible());
    guitest::sendKey(ui::key::Down, 0, m);   // the keys are in the category column now
    EXPECT_EQ(marked(m->LeftBtn), QStringList{QStringLiteral("2")});

    QTest::mouseClick(m->LeftBtn(1), Qt::LeftButton);
    QTest::mouseClick(m->RightBtn(3), Qt::LeftButton);
    guitest::flush();
    EXPECT_EQ(marked(m->RightBtn), QStringList{QStringLiteral("3")});
    // One beep for each of the three clicks, including the one on B3 that leads nowhere. The Down
    // key in between added none.
    EXPECT_EQ(ui::beepCount(), beeps + 3);
    EXPECT_TRUE(happened.empty());   // "B3" is no item of the table

    QTest::mouseClick(m->LeftBtn(3), Qt::LeftButton);
    // One click both marks an item and runs it; no Enter is needed.
    QTest::mouseClick(m->RightBtn(0), Qt::LeftButton);
    guitest::flush();
    EXPECT_EQ(happened, std::vector<QString>{QStringLiteral("open:Slip_frm:Dur:Menu")});
}

TEST_F(MenuScreen, HiddenOpeners)
{
    useStands();
    main_menu* m = startShown();
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    const QPoint background(4, 4);
    // The point has to lie on the bare form. With a control there, the clicks meant for the
    // background would be aimed at the wrong place.
    ASSERT_EQ(m->childAt(background), nullptr);

    // Two of the three modifiers are held in each of these clicks, with a different one missing,
    // and neither may open anything.
    QTest::mouseClick(m, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, background);
    QTest::mouseClick(m->ImageBtn, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    guitest::flush();
    EXPECT_FALSE(ui::FormRegistry::isLoaded(QStringLiteral("SysFunc_frm")));
    EXPECT_FALSE(ui::FormRegistry::isLoaded<myHistory_frm>());

    QTest::mouseClick(m, Qt::RightButton, all, background);
    guitest::flush();
    ui::Form* settings = ui::FormRegistry::find(QStringLiteral("SysFunc_frm"));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    // The two openers are separate: all three modifiers on the background bring up the settings,
    // and on the image they bring up the history.
    EXPECT_FALSE(ui::FormRegistry::isLoaded<myHistory_frm>());

    QTest::mouseClick(m->ImageBtn, Qt::LeftButton, all);
    guitest::flush();
    myHistory_frm* note = ui::FormRegistry::find<myHistory_frm>();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->caption(), QStringLiteral(" History"));
    ASSERT_EQ(note->cbox->count(), 1);
    EXPECT_EQ(note->cbox->itemText(0), QStringLiteral("スタート"));
    EXPECT_EQ(note->cbox->currentIndex(), 0);
    const QString text = QStringLiteral("2000/05/26\n\n 開発開始：Lintel 使用");
    EXPECT_EQ(note->ebox->text(), text);
    // Emptied first, so that the text can only come back through the handler, which fills it from
    // the selected entry.
    note->ebox->clear();
    note->cbox_Click();
    EXPECT_EQ(note->ebox->text(), text);
}

// --- quitting --------------------------------------------------------------------------

TEST_F(MenuScreen, EscAnsweredNoKeepsEverything)
{
    main_menu* m = startShown(rowsForKeys());
    // Moves into the category column and on to category 1, a state unlike the one at start, so
    // that a reset after the refused quit would show at the end.
    guitest::sendKey(ui::key::Left, 0, m);
    guitest::sendKey(ui::key::Down, 0, m);
    dialogs.answerConfirm(false);
    guitest::sendKey(ui::key::Escape, 0, m);
    EXPECT_EQ(dialogs.texts(Kind::Confirm), QStringList{QStringLiteral("終了しますか？")});
    EXPECT_EQ(dialogs.calls().front().first, QStringLiteral("はい"));
    EXPECT_EQ(dialogs.calls().front().second, QStringLiteral("いいえ"));
    EXPECT_FALSE(program::isEnding());
    EXPECT_TRUE(happened.empty());
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(dbAccess::gDB.isOpen());
    EXPECT_EQ(m->model().curLeft(), 1);
    EXPECT_FALSE(m->model().onRight());
}

TEST_F(MenuScreen, EscAnsweredYesPostsBacksUpWhenSwitchedOnAndEnds)
{
    // Only the content "1" switches the backup on; "0", a missing row and text that isn't a number
    // all count as off.
    struct Case {
        const char* row15;   // nullptr: no row
        bool backup;
    };
    for (const Case& c : {Case{"0", false}, Case{nullptr, false}, Case{"x", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.row15 ? c.row15 : "(none)");
        // Every round ends the program and closes the database, so the next one has to set up its
        // folder and start the menu again.
        useFolder();
        useStands();
        // Removes the row in every round: the null case needs it absent, and the other cases
        // insert their own.
        master(QStringLiteral("DELETE FROM UserOP WHERE Code = 15"));
        if (c.row15)
            master(QStringLiteral("INSERT INTO UserOP (Code, contents) VALUES (15, ?)"), {Value(QString::fromUtf8(c.row15))});
        main_menu* m = startShown();
        happened.clear();
        dialogs.answerConfirm(true);
        guitest::sendKey(ui::key::Escape, 0, m);
        EXPECT_TRUE(program::isEnding());
        // Just the quit question. On this way out posting runs without asking, unlike when a
        // screen is opened.
        EXPECT_EQ(dialogs.texts(Kind::Confirm), QStringList{QStringLiteral("終了しますか？")});
        std::vector<QString> expected{QStringLiteral("post:-1")};
        if (c.backup) {
            // The backup comes after the posting, so it includes what was posted. Mode and caller
            // are empty because quitting writes neither.
            expected.push_back(QStringLiteral("open:Backup_frm::"));
            expected.push_back(QStringLiteral("backup:0"));
        }
        EXPECT_EQ(happened, expected);
        EXPECT_FALSE(dbAccess::gDB.isOpen());
        EXPECT_FALSE(ui::hourglassShown());
        EXPECT_FALSE(ui::FormRegistry::isLoaded<AfterWork_frm>());
        program::setEndHandler([](int code) { throw ProgramEnded(code); });   // next round
    }
}

TEST_F(MenuScreen, CloseBoxAsksOnlyThePostingQuestion)
{
    for (bool post : {false, true}) {
        SCOPED_TRACE(post);
        useFolder();
        useStands();
        // The backup is switched on, so its absence from the log shows that the close box skips
        // it, whereas Esc would run it.
        master(QStringLiteral("UPDATE UserOP SET contents = '1' WHERE Code = 15"));
        main_menu* m = startShown();
        happened.clear();
        dialogs.answerConfirm(post);
        m->close();
        guitest::flush();
        EXPECT_TRUE(program::isEnding());
        // Closing can't be refused here: the one question is about posting, and the program ends
        // whichever answer is given.
        EXPECT_EQ(dialogs.texts(Kind::Confirm), QStringList{QStringLiteral("台帳処理を実行しますか?")});
        EXPECT_EQ(happened, post ? std::vector<QString>{QStringLiteral("post:-1")} : std::vector<QString>{});
        EXPECT_FALSE(dbAccess::gDB.isOpen());
        EXPECT_FALSE(ui::hourglassShown());
        program::setEndHandler([](int code) { throw ProgramEnded(code); });
    }
}

TEST_F(MenuScreen, PostingWindowWithoutPassesShowsAndCloses)
{
    // Replaces the recorder installed by SetUp with an empty function. The posting window must
    // cope with having nothing to run and still close itself.
    AfterWork_frm::setPasses({});
    main_menu* m = startShown();
    useStands();
    dialogs.answerConfirm(true);
    m->SelectMenu(QStringLiteral("売掛残高一覧"));
    EXPECT_FALSE(ui::FormRegistry::isLoaded<AfterWork_frm>());
    EXPECT_FALSE(ui::hourglassShown());
    // No "post:-1" although the answer was yes, because nothing is installed to record it; the
    // screen still opens afterwards.
    EXPECT_EQ(happened, std::vector<QString>{QStringLiteral("open:Zandaka_frm:Uza:")});
}

}
