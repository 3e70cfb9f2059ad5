// The lookup window against a fresh working folder: each kind's rows and columns, re-sorts,
// the reading filter, picks and Esc, and real modal round trips driven by key events.
#include "dao/Database.h"
#include "entry/Help_frm.h"
#include "runtime/ProgramEnd.h"
#include "common/Global.h"
#include "app/RegisterScreens.h"
#include "common/UtilityNames.h"
#include "common/dbAccess.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using Row = std::vector<QString>;   // code, reading, third column, name

// Runs one statement on the shared database; params fill the question marks from left to right.
void exec(const QString& sql, const dao::Params& params = {})
{
    dbAccess::gDB.execute(sql, params);
}

// Makes a currency value from a double. The amounts used here, such as 1234.5, are exact in
// binary, so nothing is lost before the window rounds them for display.
Value yen(double v)
{
    return Value(Currency::fromDouble(v));
}

// Gives each test a seeded database and a loaded but hidden lookup window. The helpers call its
// key handler directly; only the modal tests at the end show the window and send real key events.
class HelpFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        // Turns a program end into an exception, so it fails the test that caused it instead of
        // stopping the whole run.
        program::setEndHandler([](int code) { throw ProgramEnded(code); });
        // Starts without a postal chooser and keeps the earlier one for TearDown, as the hook is
        // shared by the whole process.
        previousChooser = Utility::setPostalChooser(nullptr);
        folder.open();
        seed();
        help = ui::FormRegistry::load<Help_frm>();
    }
    void TearDown() override
    {
        // The window is unloaded first, then the process-wide hooks are put back, so neither
        // reaches into the next test.
        ui::FormRegistry::clear();
        guitest::flush();
        Utility::setPostalChooser(previousChooser);
        program::setEndHandler(nullptr);
    }

    // Fills the tables in one transaction. Many expected lists below depend on these exact rows,
    // so a new row can change several tests at once.
    static void seed()
    {
        dao::Transaction t(dbAccess::gDB);
        const Value null = Value::null();
        // Inserted before code 1 so that a list in insertion order would be noticed.
        exec("INSERT INTO Tbn (Code, kana, Namae, Ryaku) VALUES (2, 'ﾆ', '二分類', '二')");
        exec("INSERT INTO Tbn (Code, kana, Namae, Ryaku) VALUES (1, 'ｲﾁ', '一分類', '一')");
        // All texts Null: the row must still be listed, with empty columns.
        exec("INSERT INTO Tbn (Code, kana, Namae, Ryaku) VALUES (3, NULL, NULL, NULL)");

        // Readings chosen so that every sort gives another order; 12 holds a "%".
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku) VALUES (0, 1, 'ｱ', '諸口', 'ｼｮ')");
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku) VALUES (10, 1, 'ｶﾜ', '川商店', '川')");
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku) VALUES (11, 3, 'ｱｵ', '青商事', '青')");
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku) VALUES (12, 3, 'ｶ%ﾀ', '仮田', '仮')");
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku) VALUES (13, 3, 'ｷ', '木屋', 'Z木')");
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Ryaku) VALUES (14, 1, 'ｶｷ', '柿', 'A柿')");

        exec("INSERT INTO Sir (Code, SbnCode, kana, Namae, Ryaku) VALUES (20, 1, 'ｻ', '佐商', '佐')");
        exec("INSERT INTO Sir (Code, SbnCode, kana, Namae, Ryaku) VALUES (21, 2, 'ｼ', '志商', '志')");
        // Code 0 is left out of the "ALL" list but does appear when its category 2 is asked for.
        exec("INSERT INTO Sir (Code, SbnCode, kana, Namae, Ryaku) VALUES (0, 2, 'ｽ', '諸口', '諸')");

        exec("INSERT INTO Nou (TorCode, Code, kana, Namae, Ryaku) VALUES (10, 2, 'ｿｳｺ', '倉庫', '倉')");
        exec("INSERT INTO Nou (TorCode, Code, kana, Namae, Ryaku) VALUES (10, 1, 'ﾎﾝｼｬ', '本社', '本')");
        // Shares code 1 with a place of customer 10, so a lookup that ignored the customer would
        // show one row too many.
        exec("INSERT INTO Nou (TorCode, Code, kana, Namae, Ryaku) VALUES (11, 1, 'ﾍﾞﾂ', '別', '別')");

        // Product codes are text. Numeric ones are padded with zeros to 13 characters, which sorts
        // 7 before 123 and both before "ABC"; the window shows them without the zeros.
        const QString hin =
            "INSERT INTO Hin (Code, kana, Namae, Ryaku, STanka, UTanka) VALUES (?, ?, ?, ?, ?, ?)";
        exec(hin, {"0000000000123", "ｶﾐ", "紙", "紙R", yen(1234.5), yen(2000)});
        exec(hin, {"ABC", "ｴ", "ABC品", "A", null, null});
        exec(hin, {"0000000000007", "ｸｷﾞ", "釘", "K", yen(80), yen(120)});

        const QString tka = "INSERT INTO Tka (TorCode, HinCode, Tanka) VALUES (?, ?, ?)";
        exec(tka, {10, "0000000000123", yen(1500)});
        // A Null special price has to show as blanks and not as 0.
        exec(tka, {10, "ABC", null});
        exec(tka, {11, "0000000000007", yen(50)});
        const QString ska = "INSERT INTO Ska (SirCode, HinCode, Tanka) VALUES (?, ?, ?)";
        exec(ska, {20, "0000000000123", yen(900)});
        exec(ska, {20, "0000000000007", yen(70)});
        exec(ska, {21, "ABC", yen(5)});
        const QString nka = "INSERT INTO Nka (TorCode, NouCode, HinCode, Tanka) VALUES (?, ?, ?, ?)";
        exec(nka, {10, 2, "0000000000007", yen(60)});
        exec(nka, {10, 1, "0000000000123", yen(1000)});

        // Two addresses share one postal code. The trailing blank stays in the list but must be
        // gone from the picked value.
        exec("INSERT INTO Zip7 (Code, Addr) VALUES (600001, '北海道札幌市中央区北一条西 ')");
        exec("INSERT INTO Zip7 (Code, Addr) VALUES (600001, '北海道札幌市中央区北一条東')");
        exec("INSERT INTO Zip7 (Code, Addr) VALUES (600002, '北海道札幌市中央区北二条西')");
        t.commit();
    }

    // kana_KeyDown takes the key by reference and sets it to 0 once it has handled it. Every key
    // sent through here is expected to be handled; keys that should pass on need a direct call.
    void press(int code)
    {
        int k = code;
        help->kana_KeyDown(k, 0);
        EXPECT_EQ(k, 0) << "key " << code << " was not consumed";
    }
    // Replaces the text of the box instead of adding to it, then presses Enter as a user would to
    // run a command or filter.
    void enter(const QString& text)
    {
        help->kana->setText(text);
        press(ui::key::Enter);
    }
    // The third column holds the short name or, for the price lookups, two prices joined by a
    // hyphen.
    Row row(int r) const
    {
        return {help->hCode(r)->text(), help->hKana(r)->text(), help->hRyaku(r)->text(),
                help->hNamae(r)->text()};
    }
    // The rows that show a record.
    std::vector<Row> rows() const
    {
        std::vector<Row> out;
        // A row counts as filled when its code label has text; blank rows are skipped, so the
        // result does not tell where on the page they were.
        for (int r = 0; r < HelpPaging::Rows; ++r)
            if (!help->hCode(r)->text().isEmpty())
                out.push_back(row(r));
        return out;
    }
    QStringList codes() const
    {
        QStringList out;
        for (const Row& r : rows())
            out << r[0];
        return out;
    }
    // The highlight is known by the black background of the reading label.
    bool marked(int r) const
    {
        return help->hKana(r)->palette().color(QPalette::Window) == QColor(0, 0, 0);
    }

    TempWorkFolder folder;
    // Loaded and unloaded through FormRegistry, so the fixture must not delete it.
    Help_frm* help = nullptr;
    Utility::PostalChooser previousChooser;
};

}

TEST_F(HelpFrmTest, EachKindListsItsRowsWithItsColumns)
{
    // One price column without a value, as wide as " 1,235". Product ABC has neither a purchase
    // price nor a special price for customer 10, so both halves are blank.
    const QString blank6(6, u' ');
    // What sup1 means depends on the kind: a customer, a supplier, a category or "ALL", or a
    // postal code. Only "Nka" uses sup2 here, for the delivery place.
    struct Case {
        const char* kind;
        const char* sup1;
        const char* sup2;
        const char* header;
        std::vector<Row> rows;
    } cases[] = {
        {"Tbn", "", "", "略称 *3",
         {{"1", "ｲﾁ", "一", "一分類"}, {"2", "ﾆ", "二", "二分類"}, {"3", "", "", ""}}},
        {"Nou", "10", "", "略称 *3", {{"1", "ﾎﾝｼｬ", "本", "本社"}, {"2", "ｿｳｺ", "倉", "倉庫"}}},
        {"Sir", "ALL", "", "略称 *3", {{"20", "ｻ", "佐", "佐商"}, {"21", "ｼ", "志", "志商"}}},
        {"Sir", "2", "", "略称 *3", {{"21", "ｼ", "志", "志商"}, {"0", "ｽ", "諸", "諸口"}}},
        // Purchase price "##,##0.00", selling price "##,##0"; Null prices count as 0.
        {"Hin", "", "", "単価 *3",
         {{"7", "ｸｷﾞ", "    80.00-   120", "釘"},
          {"123", "ｶﾐ", " 1,234.50- 2,000", "紙"},
          {"ABC", "ｴ", "     0.00-     0", "ABC品"}}},
        // Purchase price, then the customer's special price; a Null price shows blanks.
        {"Tka", "10", "", "単価 *3",
         {{"123", "ｶﾐ", " 1,235- 1,500", "紙"}, {"ABC", "ｴ", blank6 + "-" + blank6, "ABC品"}}},
        // The supplier's special price first, then the selling price.
        {"Ska", "20", "", "単価 *3",
         {{"7", "ｸｷﾞ", "    70-   120", "釘"}, {"123", "ｶﾐ", "   900- 2,000", "紙"}}},
        {"Nka", "10", "2", "単価 *3", {{"7", "ｸｷﾞ", "    80-    60", "釘"}}},
        {"Zip7", "0600001", "", "略称 *3",
         {{"600001", "", "", "北海道札幌市中央区北一条東"}, {"600001", "", "", "北海道札幌市中央区北一条西 "}}},
        {"Nou", "99", "", "略称 *3", {}},
    };
    // The same window serves all cases, so each Init must also remove the rows, header and prices
    // left by the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.sup1 + " " + c.sup2);
        help->Init(c.kind, c.sup1, c.sup2);
        EXPECT_EQ(help->pState, c.kind);
        EXPECT_EQ(help->Lintel(2)->caption(), QString(c.header));
        EXPECT_EQ(rows(), c.rows);
        // Equal to the visible rows only because each list fits on one page.
        EXPECT_EQ(help->paging().recCount(), int(c.rows.size()));
        // The first row is highlighted even when the list is empty, as in the last case.
        EXPECT_TRUE(marked(0));
    }
}

TEST_F(HelpFrmTest, CustomersAreListedByReadingForAllOrOneCategory)
{
    help->Init("Tor", "ALL", "");
    // Sorted by reading: ｱｵ, ｶ%ﾀ, ｶｷ, ｶﾜ, ｷ. Customer 0 has the reading ｱ and would come first,
    // but "ALL" leaves it out.
    EXPECT_EQ(codes(), QStringList({"11", "12", "14", "10", "13"}));
    EXPECT_EQ(rows()[0], Row({"11", "ｱｵ", "青", "青商事"}));

    help->Init("Tor", "3", "");
    EXPECT_EQ(codes(), QStringList({"11", "12", "13"}));
}

TEST_F(HelpFrmTest, StarCommandsResortByEachColumn)
{
    // The digit names the column: 1 code, 2 reading, 3 short name, 4 name. Texts sort by character
    // code, not by pronunciation, so with *4 木屋 (U+6728) comes before 柿 (U+67FF), and with *3 the
    // Latin letters come before the kanji.
    struct Case {
        const char* command;
        QStringList codes;
    } cases[] = {
        {"*1", {"10", "11", "12", "13", "14"}},
        {"*2", {"11", "12", "14", "10", "13"}},
        {"*3", {"14", "13", "12", "10", "11"}},
        {"*4", {"12", "10", "13", "14", "11"}},
        {"＊４", {"12", "10", "13", "14", "11"}},   // full-width input is read as half-width
    };
    help->Init("Tor", "ALL", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Moves the highlight off the first row, so that finding it there again shows that the
        // command reset it.
        press(ui::key::Down);
        enter(c.command);
        EXPECT_EQ(codes(), c.codes);
        EXPECT_EQ(help->kana->text(), QString());
        EXPECT_EQ(help->paging().curRow(), 0);
        EXPECT_TRUE(marked(0));
        EXPECT_FALSE(marked(1));
        EXPECT_EQ(help->kanaFilter(), QStringLiteral("*"));
    }
}

TEST_F(HelpFrmTest, ReadingFilterNarrowsByPrefixAndStarListsAllAgain)
{
    help->Init("Tor", "ALL", "");
    press(ui::key::Down);
    enter("カ");   // as the input method delivers it: full-width katakana
    // The three readings that begin with ｶ, still in reading order: ｶ%ﾀ, ｶｷ, ｶﾜ.
    EXPECT_EQ(codes(), QStringList({"12", "14", "10"}));
    EXPECT_EQ(help->kanaFilter(), QStringLiteral("ｶ"));
    EXPECT_EQ(help->kana->text(), QString());
    EXPECT_EQ(help->paging().curRow(), 0);

    enter("*1");
    // A sort command also drops the filter: all five customers are back, not just the three.
    EXPECT_EQ(codes(), QStringList({"10", "11", "12", "13", "14"}));

    enter("かわ");   // hiragana too
    EXPECT_EQ(codes(), QStringList({"10"}));

    enter("*");
    // A lone star restores the reading order too, not only the full list.
    EXPECT_EQ(codes(), QStringList({"11", "12", "14", "10", "13"}));
    EXPECT_EQ(help->kanaFilter(), QStringLiteral("*"));
}

TEST_F(HelpFrmTest, PercentAndUnderscoreTypedArePlainCharacters)
{
    // As wildcards, "ｶ%" would also find 10 and 14, "%" would find everything and "ｶ_ﾀ" would find
    // 12. Only the reading ｶ%ﾀ holds a real percent sign. The quote must neither match nor break
    // the statement.
    struct Case {
        const char* typed;
        QStringList codes;
    } cases[] = {
        {"ｶ%", {"12"}},
        {"%", {}},
        {"_", {}},
        {"ｶ_ﾀ", {}},
        {"ｶ!", {}},
        {"'", {}},
    };
    help->Init("Tor", "ALL", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        enter(QString::fromUtf8(c.typed));
        EXPECT_EQ(codes(), c.codes);
    }
}

TEST_F(HelpFrmTest, SpecialPriceLookupIsNarrowedByReadingToo)
{
    help->Init("Ska", "20", "");
    enter("ｶ");
    EXPECT_EQ(rows(), std::vector<Row>({{"123", "ｶﾐ", "   900- 2,000", "紙"}}));
    enter("*4");
    // The re-sort lifts the reading filter but keeps the supplier: product 7 is back, while ABC,
    // which belongs to supplier 21, is not.
    EXPECT_EQ(codes(), QStringList({"123", "7"}));   // 紙 before 釘
}

// Postal rows show no reading, so a typed one is cleared from the box and filters nothing.
TEST_F(HelpFrmTest, TypedTextInAPostalLookupKeepsTheWholeList)
{
    help->Init("Zip7", "600001", "");
    enter("ｶ");
    EXPECT_EQ(help->paging().recCount(), 2);
    EXPECT_EQ(help->kana->text(), QString());
    enter("*4");
    EXPECT_EQ(help->paging().recCount(), 2);
}

TEST_F(HelpFrmTest, PickReturnsTheShownCodeAndEscKeepsTheLastPick)
{
    help->Init("Hin", "", "");
    // The list runs 7, 123, ABC, so one Down reaches 123.
    press(ui::key::Down);
    press(ui::key::Enter);
    EXPECT_TRUE(help->ReceiveFlg);
    EXPECT_EQ(help->ReceiveValue, QStringLiteral("123"));   // without the leading zeros

    help->Init("Tbn", "", "");
    EXPECT_TRUE(help->ReceiveFlg);   // Init leaves the last answer alone
    press(ui::key::Down);
    press(ui::key::Escape);
    // Esc resets only the flag and the old value stays, so a caller must test ReceiveFlg before
    // using ReceiveValue.
    EXPECT_FALSE(help->ReceiveFlg);
    EXPECT_EQ(help->ReceiveValue, QStringLiteral("123"));

    help->Init("Zip7", "600001", "");
    press(ui::key::Down);
    press(ui::key::Enter);
    EXPECT_TRUE(help->ReceiveFlg);
    EXPECT_EQ(help->ReceiveValue, QStringLiteral("北海道札幌市中央区北一条西"));   // the address, trimmed
}

TEST_F(HelpFrmTest, PickOnABlankRowReturnsNothing)
{
    help->Init("Tbn", "", "");
    help->ReceiveValue = "earlier";
    // Three records fill rows 0 to 2, and the highlight may move past them onto the empty row 3.
    for (int i = 0; i < 3; ++i)
        press(ui::key::Down);
    EXPECT_EQ(help->paging().curRow(), 3);
    EXPECT_TRUE(marked(3));
    press(ui::key::Enter);
    EXPECT_FALSE(help->ReceiveFlg);
    // Unlike Esc, Enter on a blank row also empties the value.
    EXPECT_EQ(help->ReceiveValue, QString());

    help->Init("Nou", "99", "");   // no rows at all
    // Set by hand so that the false below can only come from the Enter.
    help->ReceiveFlg = true;
    // With no records the paging keys must still be handled, which press() checks, and must not
    // move to a row that does not exist.
    press(ui::key::PageDown);
    press(ui::key::PageUp);
    press(ui::key::Enter);
    EXPECT_FALSE(help->ReceiveFlg);
    EXPECT_EQ(help->ReceiveValue, QString());
}

// Twenty records on pages of fifteen rows: enough for one full page and a short one, so that
// scrolling by a line, by a page and past the end can all be seen.
TEST_F(HelpFrmTest, KeysScrollThePageAndMoveTheHighlight)
{
    {
        dao::Transaction t(dbAccess::gDB);
        for (int code = 1; code <= 20; ++code)
            exec("INSERT INTO Tan (Code, kana, Namae, Ryaku) VALUES (?, 'ﾀ', 'x', 'x')", {code});
        t.commit();
    }
    help->Init("Tan", "", "");
    for (int i = 0; i < 14; ++i)
        press(ui::key::Down);
    EXPECT_TRUE(marked(14));
    EXPECT_FALSE(marked(13));
    EXPECT_FALSE(marked(0));
    // On the bottom row Down scrolls the list by one instead: records 2 to 16 show and the
    // highlight stays on row 14.
    press(ui::key::Down);
    EXPECT_EQ(help->hCode(0)->text(), QStringLiteral("2"));
    EXPECT_EQ(help->hCode(14)->text(), QStringLiteral("16"));
    EXPECT_TRUE(marked(14));

    press(ui::key::PageDown);
    // A page is fifteen records, so the top goes from 2 to 17 and only four rows are filled.
    EXPECT_EQ(help->hCode(0)->text(), QStringLiteral("17"));
    EXPECT_EQ(help->hCode(3)->text(), QStringLiteral("20"));
    EXPECT_EQ(help->hCode(4)->text(), QString());
    press(ui::key::PageDown);   // 16 < 20 - 14 is false: the last record goes to row 13
    EXPECT_EQ(help->hCode(0)->text(), QStringLiteral("7"));
    EXPECT_EQ(help->hCode(13)->text(), QStringLiteral("20"));
    EXPECT_EQ(help->hCode(14)->text(), QString());
    press(ui::key::Enter);   // the highlight stayed on the empty row 14
    EXPECT_FALSE(help->ReceiveFlg);

    help->Init("Tan", "", "");   // fresh: first page, row 0
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(14));
    press(ui::key::PageDown);
    EXPECT_EQ(help->hCode(0)->text(), QStringLiteral("16"));
    EXPECT_EQ(help->hCode(4)->text(), QStringLiteral("20"));
    EXPECT_EQ(help->hCode(5)->text(), QString());
    // On the top row Up scrolls back by one record, from 16 to 15, so Enter picks 15.
    press(ui::key::Up);
    EXPECT_EQ(help->hCode(0)->text(), QStringLiteral("15"));
    press(ui::key::Enter);
    EXPECT_EQ(help->ReceiveValue, QStringLiteral("15"));
}

TEST_F(HelpFrmTest, OtherKeysGoOnIntoTheBox)
{
    help->Init("Tbn", "", "");
    // The handler must leave these keys unchanged, since a key set to 0 would never reach the edit
    // box.
    int k = 'A';
    help->kana_KeyDown(k, 0);
    EXPECT_EQ(k, 'A');
    k = ui::key::F6;
    help->kana_KeyDown(k, 0);
    EXPECT_EQ(k, ui::key::F6);
}

// Only known kinds are accepted. A refused Init must throw before it changes anything, so the list
// and pState of the earlier lookup are still there afterwards.
TEST_F(HelpFrmTest, UnknownKindsAreRefused)
{
    help->Init("Tbn", "", "");
    for (const char* kind : {"Dur", "", "Tbn WHERE 1=1", "Tbn; DROP TABLE Tor", "Com"}) {
        SCOPED_TRACE(kind);
        EXPECT_THROW(help->Init(kind, "", ""), std::invalid_argument);
    }
    EXPECT_EQ(help->pState, QStringLiteral("Tbn"));
    EXPECT_EQ(codes(), QStringList({"1", "2", "3"}));
    // Keys are numbers bound as parameters: text in them selects nothing more.
    help->Init("Nou", "10 OR 1=1", "");
    // Customer 10 has two places, so the empty list also shows that the text is not cut down to
    // its leading number.
    EXPECT_EQ(codes(), QStringList());
}

TEST_F(HelpFrmTest, ModalRoundTripByKeys)
{
    screens::registerScreens();
    EXPECT_TRUE(ui::FormRegistry::isRegistered(QStringLiteral("Help_frm")));
    // Loading by name returns the window that is already loaded, not a second one.
    EXPECT_EQ(ui::FormRegistry::load(QStringLiteral("Help_frm")), help);

    help->Init("Tor", "ALL", "");
    QString caption;
    QWidget* focus = nullptr;
    // Has to be queued before showModal, which does not return until the window is hidden; the
    // keys are sent while it waits. The filter leaves 12, 14 and 10, and one Down picks 14.
    guitest::whenModal([&](QWidget* m) {
        caption = m->windowTitle();
        focus = QApplication::focusWidget();
        guitest::typeText(QStringLiteral("カ"));
        guitest::sendKey(ui::key::Enter);
        guitest::sendKey(ui::key::Down);
        guitest::sendKey(ui::key::Enter);
    });
    help->showModal();
    EXPECT_EQ(caption, QStringLiteral(" 一覧"));   // scaled once by Init
    EXPECT_EQ(focus, help->kana);
    EXPECT_TRUE(help->ReceiveFlg);
    EXPECT_EQ(help->ReceiveValue, QStringLiteral("14"));
    EXPECT_FALSE(help->isVisible());
    // A pick hides the window but keeps it loaded, so the caller can still read the answer.
    EXPECT_TRUE(ui::FormRegistry::isLoaded<Help_frm>());

    // The close box counts as Esc and leaves the window loaded.
    help->Init("Tor", "ALL", "");
    guitest::whenModal([](QWidget* m) { m->close(); });
    help->showModal();
    EXPECT_FALSE(help->ReceiveFlg);
    EXPECT_EQ(help->ReceiveValue, QStringLiteral("14"));
    EXPECT_FALSE(help->isVisible());
    EXPECT_EQ(ui::FormRegistry::find<Help_frm>(), help);
}

TEST_F(HelpFrmTest, PostalCodeWithSeveralAddressesIsChosenInTheWindow)
{
    // Queued first because zipToAddress opens the window itself and returns only after a choice.
    // The list shows 東 before 西, so one Down reaches the second address.
    guitest::whenModal([](QWidget*) {
        guitest::sendKey(ui::key::Down);
        guitest::sendKey(ui::key::Enter);
    });
    EXPECT_EQ(Utility::zipToAddress("0600001"), QStringLiteral("北海道札幌市中央区北一条西"));
    // The fixture's own window was used for the choice.
    EXPECT_EQ(help->pState, QStringLiteral("Zip7"));

    guitest::whenModal([](QWidget*) { guitest::sendKey(ui::key::Escape); });
    // Esc gives an empty address; the one picked before must not be returned again.
    EXPECT_EQ(Utility::zipToAddress("600001"), QString());
    EXPECT_FALSE(help->isVisible());
}
