// The special-price screen per customer or supplier (Price_frm) driven with real keys: the
// grid of a confirmed partner, saving new and changed prices, product codes in their stored
// form, the delete by double click, the refusals, the lookups and the menu items.
#include "entry/Price_frm.h"

#include "dao/Database.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "common/Global.h"
#include "support/MenuFixture.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

// Null while no widget of the application has the focus, so a comparison with a box also fails
// when the window was not activated.
QWidget* focus()
{
    return QApplication::focusWidget();
}

// Shared by the customer and the supplier fixture, which add ::testing::Test themselves. The order
// is setUpFolder, then seedPrice, then show, with tearDownAll at the end; the form takes its table
// from the mode while it loads, so the mode has to be set before show.
class PriceFixture {
protected:
    void setUpFolder(const QString& mode)
    {
        // The comma expression makes setupFonts the initializer of a local static, so it runs once
        // for this function however many tests call it.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // Scale and mode are global and outlive a test; both are set here so that a value left by
        // an earlier test cannot change this one.
        Global::gScale = Currency(1);
        Global::gMode = mode;
        folder.open();
        // Customers 5 and 6 and supplier 7 share no number, which the refusal tests rely on: 7 is
        // unknown as a customer and 5 as a supplier.
        exec("INSERT INTO Tor (Code, Namae) VALUES (5, '得意先五'), (6, '得意先六')");
        exec("INSERT INTO Sir (Code, Namae) VALUES (7, '仕入先七')");
        // Product codes made of digits are stored padded with zeros to 13 places, 123 as
        // 0000000000123, while ABC stays as it is.
        exec("INSERT INTO Hin (Code, Namae) VALUES ('0000000000123', '商品A'), ('ABC', '商品B'), "
             "('0000000000045', '商品C'), ('0000000000000', '商品ゼロ')");
    }
    // Runs from TearDown, before the fixture's members are destroyed, so the forms are gone while
    // the folder still exists. The pointer s must not be used afterwards.
    void tearDownAll()
    {
        ui::FormRegistry::clear();
        guitest::flush();
    }
    static void exec(const char* sql, const dao::Params& params = {})
    {
        dbAccess::gDB.execute(QString::fromUtf8(sql), params);
    }
    // Writes past the form, so the code must already be in its stored form: 0000000000045, not 45.
    // Table and field are joined into the text because SQL cannot bind names; the values are
    // bound.
    static void seedPrice(const QString& table, const QString& field, int partner, const QString& code,
                          Currency price)
    {
        dbAccess::gDB.execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + field
                                  + QStringLiteral(", HinCode, Tanka) VALUES (?, ?, ?)"),
                              {Value(partner), Value(code), Value(price)});
    }
    // Tanka of the row, Null when there is none; and the number of rows of the pair.
    static Value price(const QString& table, const QString& field, int partner, const QString& code)
    {
        // Compares the stored form of the code as well; asking for 123 would give Null even when
        // 0000000000123 has a price.
        return dbAccess::gDB.scalar(QStringLiteral("SELECT Tanka FROM ") + table + QStringLiteral(" WHERE ")
                                        + field + QStringLiteral(" = ? AND HinCode = ?"),
                                    {Value(partner), Value(code)});
    }
    // Counts the whole table, across partners. Together with price it tells a change from an
    // insert: a changed price leaves the count alone, a new pair raises it by one.
    static int rows(const QString& table)
    {
        return dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLong();
    }
    // A failed ASSERT leaves just this function, but since SetUp calls it, googletest then skips
    // the test body, which would otherwise type into a form without focus.
    void show()
    {
        s = ui::FormRegistry::load<Price_frm>();
        ASSERT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->ebox(0));
    }
    // Types into whatever has the focus. An accepted Enter moves on to the next box, so successive
    // calls walk through the form.
    static void enter(const QString& text)
    {
        guitest::typeText(text);
        guitest::sendKey(Enter);
    }
    // Partner, product and price typed, then Enter in RecField.
    void save(const QString& partner, const QString& product, const QString& tanka)
    {
        // Starts from the partner box wherever the previous step left the focus; after a save that
        // is the product box.
        s->ebox(0)->setFocus();
        guitest::flush();
        // The partner stays in its box after a save, so without the selection a second 5 would be
        // added to the first.
        s->ebox(0)->selectAll();
        enter(partner);
        s->ebox(1)->selectAll();
        enter(product);
        s->ebox(2)->selectAll();
        enter(tanka);
        // Reaching RecField shows that the three boxes accepted their text; the Enter below is the
        // one that saves. On failure only this helper returns, and the calling test goes on.
        ASSERT_EQ(focus(), s->RecField);
        guitest::sendKey(Enter);
    }
    QStringList listed(int col) const
    {
        QStringList r;
        // Row 0 holds the headings, so data starts at 1 and a grid without prices gives an empty
        // list.
        for (int i = 1; i < s->List->rows(); ++i)
            r.append(s->List->textMatrix(i, col));
        return r;
    }
    // A click on data row `row` of the grid, then a double click there.
    void doubleClick(int row)
    {
        QWidget* vp = s->List->viewport();
        // The row is counted as in textMatrix, with the heading as 0, while item counts data rows
        // from 0. Row 2 is therefore item 1, which is code 123 in the list of customer 5.
        const QPoint at = s->List->visualItemRect(s->List->item(row - 1, 0)).center();
        // A real double click begins with an ordinary press and release on the same spot, so these
        // are sent first.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, at);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(vp->mapToGlobal(at)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns after the handler has run, so a confirmation raised by the double
        // click has been answered by then.
        QApplication::sendEvent(vp, &dbl);
        guitest::flush();
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    // Not owned here: the form registry loads and unloads the form, and the pointer dangles once
    // the form is closed.
    Price_frm* s = nullptr;
};

// Starts with three prices, two for customer 5 and one for customer 6. The row counts in the tests
// below build on that 3.
class PriceCustomer : public PriceFixture, public ::testing::Test {
protected:
    void SetUp() override
    {
        setUpFolder(QStringLiteral("Tka"));
        seedPrice("Tka", "TorCode", 5, "0000000000045", Currency(300));
        seedPrice("Tka", "TorCode", 5, "0000000000123", Currency(1200));
        seedPrice("Tka", "TorCode", 6, "ABC", Currency(10));
        show();
    }
    void TearDown() override { tearDownAll(); }
};

// --- loading -----------------------------------------------------------------------------------

TEST(PriceLoad, TextsAndGridFollowModeAndScale)
{
    // This test uses no fixture, since it loads the form several times under different settings,
    // so it repeats the font and folder setup.
    static const bool fonts = (ui::setupFonts(), true);
    (void)fonts;
    TempWorkFolder folder;
    folder.open();
    struct Case {
        const char* mode;
        const char* title;
        const char* partner;
    } cases[] = {
        {"Tka", "得意先別単価の設定", "得意先"},
        {"Ska", "仕入先別単価の設定", "仕入先"},
    };
    Global::gScale = Currency(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Global::gMode = QString::fromUtf8(c.mode);
        // Loaded anew in each pass, because table, title and partner caption follow the mode at
        // load time; the unload at the end of the pass makes room for the next form.
        auto* f = ui::FormRegistry::load<Price_frm>();
        EXPECT_EQ(f->myTable, QString::fromUtf8(c.mode));
        EXPECT_EQ(f->caption(), QStringLiteral("単価"));
        EXPECT_EQ(f->Title->caption(), QString::fromUtf8(c.title));
        EXPECT_EQ(f->Lintel(0)->caption(), QString::fromUtf8(c.partner));
        EXPECT_EQ(f->Lintel(1)->caption(), QStringLiteral("商品コード"));
        EXPECT_EQ(f->Lintel(2)->caption(), QStringLiteral("単価"));
        EXPECT_EQ(f->Lintel(27)->caption(), QStringLiteral("確認"));
        EXPECT_EQ(f->mode->caption(), QStringLiteral("参照"));
        EXPECT_EQ(f->message->caption(), QStringLiteral("ダブルクリックで消去できます。"));
        EXPECT_EQ(f->List->cols(), 3);
        EXPECT_EQ(f->List->rows(), 1);
        EXPECT_EQ(f->List->textMatrix(0, 0), QStringLiteral("商品コード"));
        EXPECT_EQ(f->List->textMatrix(0, 1), QStringLiteral("商品名"));
        EXPECT_EQ(f->List->textMatrix(0, 2), QStringLiteral("単価"));
        EXPECT_EQ(f->List->colWidthTwips(0), 1800);
        // At 96 dpi a pixel is 15 twips. The 1800 above is exactly 120 pixels, but 2000 would be
        // 133.3, so the width read back can be off by a part of a pixel.
        EXPECT_NEAR(f->List->colWidthTwips(2), 2000, 15);   // whole pixels
        EXPECT_FALSE(f->Command.contains(2));
        EXPECT_EQ(f->Command(3)->text(), QStringLiteral("一覧(F6)"));
        ui::FormRegistry::unload<Price_frm>();
        guitest::flush();
    }

    // With a scale of 1.5 every length of the grid grows by half, data rows too.
    Global::gScale = Currency::fromRaw(15000);
    // The raw value of a Currency counts ten-thousandths, so the 15000 above is 1.5: a column of
    // 1800 becomes 2700 and one of 2000 becomes 3000, both whole pixels at 96 dpi.
    Global::gMode = QStringLiteral("Tka");
    // A plain 5 in the Tanka column is 0.0005, as prices are stored in ten-thousandths. The amount
    // does not matter here, only that the partner has one row to list.
    dbAccess::gDB.execute(QStringLiteral("INSERT INTO Tka (TorCode, HinCode, Tanka) VALUES (1, 'X', 5)"));
    dbAccess::gDB.execute(QStringLiteral("INSERT INTO Hin (Code, Namae) VALUES ('X', 'x')"));
    auto* f = ui::FormRegistry::load<Price_frm>();
    EXPECT_EQ(f->List->colWidthTwips(0), 2700);
    EXPECT_EQ(f->List->colWidthTwips(2), 3000);
    EXPECT_EQ(f->List->rowHeightTwips(0), 480);
    EXPECT_DOUBLE_EQ(f->List->fontSize(), 15.0);
    f->ebox(0)->setText(QStringLiteral("1"));
    int key = Enter;
    // The form is loaded but not shown, so it has no keyboard focus; Enter goes straight to the
    // key handler of the partner box.
    ui::events(f->ebox(0)).keyDown(0, key, 0);
    ASSERT_EQ(f->List->rows(), 2);
    EXPECT_EQ(f->List->rowHeightTwips(1), 480);
    ui::FormRegistry::clear();
    guitest::flush();
    // Put back because the scale is global and would enlarge forms loaded by later tests.
    Global::gScale = Currency(1);
}

// --- listing and saving ------------------------------------------------------------------------

TEST_F(PriceCustomer, EnterInPartnerBoxShowsNameAndListsPricesByCode)
{
    enter(QStringLiteral("5"));
    EXPECT_EQ(s->sTorNamae->text(), QStringLiteral("得意先五"));
    EXPECT_EQ(focus(), s->ebox(1));
    // The order comes from the stored codes: 0000000000045 sorts before 0000000000123, whereas the
    // texts 45 and 123 would sort the other way round. The grid shows the codes without the
    // leading zeros.
    EXPECT_EQ(listed(0), (QStringList{"45", "123"}));
    EXPECT_EQ(listed(1), (QStringList{"商品C", "商品A"}));
    EXPECT_EQ(listed(2), (QStringList{Utility::fmtRight(Value(Currency(300)), "##,##0.00"),
                                      Utility::fmtRight(Value(Currency(1200)), "##,##0.00")}));
    // The text is filled up with blanks to the nine places of the format, which lines up the
    // decimals: 1,200.00 has eight characters and gets one blank in front.
    EXPECT_EQ(s->List->textMatrix(2, 2), QStringLiteral(" 1,200.00"));

    // A partner without prices (and without a row in Tor): header only, a blank name.
    guitest::sendKey(Up);
    ASSERT_EQ(focus(), s->ebox(0));
    s->ebox(0)->selectAll();
    enter(QStringLiteral("9"));
    EXPECT_EQ(s->List->rows(), 1);
    // One blank marks a partner that was looked up and has no name; after F1 the label is empty
    // instead.
    EXPECT_EQ(s->sTorNamae->text(), QStringLiteral(" "));
}

TEST_F(PriceCustomer, SaveAddsOrChangesTheOneRowOfThePair)
{
    // Customer 5 already has a price for this product, so 1200 becomes 1500 and the count stays at
    // 3. The comma in the typed price is accepted.
    save(QStringLiteral("5"), QStringLiteral("123"), QStringLiteral("1,500"));
    EXPECT_EQ(price("Tka", "TorCode", 5, "0000000000123").toCurrency(), Currency(1500));
    EXPECT_EQ(rows("Tka"), 3);
    EXPECT_EQ(listed(2).value(1), QStringLiteral(" 1,500.00"));
    // After a save the product and price boxes are emptied while the partner stays, and the focus
    // waits in the product box, so several prices can be entered in a row for one partner.
    EXPECT_TRUE(s->ebox(1)->text().isEmpty());
    EXPECT_TRUE(s->ebox(2)->text().isEmpty());
    EXPECT_TRUE(s->sHinNamae->text().isEmpty());
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("5"));
    EXPECT_EQ(focus(), s->ebox(1));

    // A code with letters is stored and listed as typed.
    save(QStringLiteral("5"), QStringLiteral("ABC"), QStringLiteral("99.5"));
    // 99.5 is 995000 ten-thousandths.
    EXPECT_EQ(price("Tka", "TorCode", 5, "ABC").toCurrency(), Currency::fromRaw(995000));
    EXPECT_EQ(listed(0), (QStringList{"45", "123", "ABC"}));
    EXPECT_EQ(rows("Tka"), 4);
    EXPECT_TRUE(dialogs.calls().empty());
}

// Blanks typed after a product code mean nothing; a product an earlier version stored with a
// blank after its code is priced under the code it has.
TEST_F(PriceCustomer, BlanksAfterAProductCodeFindItAndAreNotStored)
{
    // The blank belongs to the stored code, so this product must be found both without it and
    // later in small letters.
    exec("INSERT INTO Hin (Code, Namae) VALUES ('ZZ-9 ', '旧品')");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ABC  "), QStringLiteral("商品B")},
        {QStringLiteral("ZZ-9"), QStringLiteral("旧品")},
        {QStringLiteral("123 "), QStringLiteral("商品A")},
    };
    for (const auto& [typed, name] : cases) {
        s->ebox(1)->setFocus();
        guitest::flush();
        s->ebox(1)->selectAll();
        enter(typed);
        EXPECT_EQ(s->sHinNamae->text(), name) << typed.toStdString();
    }
    save(QStringLiteral("5"), QStringLiteral("ABC "), QStringLiteral("70"));
    // The price goes under the code of the product found, not under the text typed: zz-9 ends up
    // as ZZ-9 with its blank, while the blank typed after ABC is dropped.
    save(QStringLiteral("5"), QStringLiteral("zz-9"), QStringLiteral("80"));
    EXPECT_TRUE(dialogs.calls().empty());
    // The brackets make a blank at the end of a code visible. Dividing by 10000 turns the stored
    // amount back into the price, so 700000 reads as 70.
    EXPECT_EQ(dbAccess::gDB
                  .scalar(QStringLiteral("SELECT group_concat('[' || HinCode || ']' || Tanka, ' ') FROM "
                                         "(SELECT HinCode, Tanka / 10000 AS Tanka FROM Tka WHERE TorCode = 5 "
                                         "ORDER BY HinCode)"))
                  .toText(),
              QStringLiteral("[0000000000045]300 [0000000000123]1200 [ABC]70 [ZZ-9 ]80"));
    EXPECT_EQ(listed(0), (QStringList{"45", "123", "ABC", "ZZ-9 "}));
}

TEST_F(PriceCustomer, EditingThePartnerEmptiesTheListAndF10SavesForThePartnerTyped)
{
    enter(QStringLiteral("5"));
    guitest::sendKey(Up);
    s->ebox(0)->selectAll();
    guitest::typeText(QStringLiteral("6"));   // not confirmed: partner 5's prices go away
    EXPECT_EQ(s->List->rows(), 1);
    // Filled by setText with the focus still in the partner box: F10 saves from there, without
    // Enter in each box.
    s->ebox(1)->setText(QStringLiteral("45"));
    s->ebox(2)->setText(QStringLiteral("70"));
    guitest::sendKey(F10);
    EXPECT_EQ(price("Tka", "TorCode", 6, "0000000000045").toCurrency(), Currency(70));
    // The save reads the partner box as it stands, so 70 goes to customer 6 and the 300 of
    // customer 5, confirmed earlier, is untouched.
    EXPECT_EQ(price("Tka", "TorCode", 5, "0000000000045").toCurrency(), Currency(300));
    EXPECT_EQ(listed(0), (QStringList{"45", "ABC"}));   // the save lists the partner saved for

    // Typing the listed partner again keeps its list.
    s->ebox(0)->setText(QStringLiteral("6"));
    EXPECT_EQ(listed(0), (QStringList{"45", "ABC"}));
}

TEST_F(PriceCustomer, RefusedEntriesStoreNothingAndStay)
{
    // Each case breaks one entry. The two overlong codes have 14 characters, one more than a
    // stored code; 99999999999 does not fit a 32-bit number; and the last price, counted in
    // ten-thousandths, is about 10 to the 21st, more than 64 bits hold.
    struct Case {
        const char* partner;
        const char* product;
        const char* tanka;
        QString message;
        int box;   // the box that gets the focus; -1: not checked
    } cases[] = {
        {"1.5", "123", "1", Price_frm::RefusedTor, -1},
        {"99999999999", "123", "1", Price_frm::RefusedTor, -1},
        {"", "123", "1", Price_frm::UnknownTor, 0},
        {"0", "123", "1", Price_frm::UnknownTor, 0},
        {"7", "123", "1", Price_frm::UnknownTor, 0},   // a supplier, not a customer
        {"5", "", "1", PriceGrid::UnknownProduct, 1},
        {"5", "777", "1", PriceGrid::UnknownProduct, 1},
        {"5", "12345678901234", "1", PriceGrid::RefusedProduct, 1},
        {"5", "ABCDEFGHIJKLMN", "1", PriceGrid::RefusedProduct, 1},
        {"5", "123", "99999999999999999", PriceGrid::RefusedPrice, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partner + std::string(" ") + c.product);
        // The recorded dialogs add up, so they are dropped before each case; the check below then
        // sees exactly one message.
        dialogs.clear();
        s->ebox(0)->setText(QString::fromUtf8(c.partner));
        s->ebox(1)->setText(QString::fromUtf8(c.product));
        s->ebox(2)->setText(QString::fromUtf8(c.tanka));
        // Going straight to RecField skips the checks made on Enter in the boxes, so the refusal
        // has to come from the save itself.
        s->RecField->setFocus();
        guitest::sendKey(Enter);
        EXPECT_EQ(dialogs.alerts(), QStringList{c.message});
        EXPECT_EQ(rows("Tka"), 3);
        EXPECT_EQ(price("Tka", "TorCode", 5, "0000000000123").toCurrency(), Currency(1200));
        // A refusal leaves the entries in place, so the user can correct one box instead of typing
        // everything again.
        EXPECT_EQ(s->ebox(1)->text(), QString::fromUtf8(c.product));
        EXPECT_EQ(s->ebox(2)->text(), QString::fromUtf8(c.tanka));
        if (c.box >= 0) {
            EXPECT_EQ(focus(), s->ebox(c.box));
        }
    }
}

TEST_F(PriceCustomer, LockHeldElsewhereEndsInAMessageWithTheEntriesKept)
{
    // saveRetryPolicy hands out a reference to shared settings; the old values are kept and put
    // back below, so later tests wait as usual.
    const entry::SaveRetryPolicy policy = entry::saveRetryPolicy();
    entry::saveRetryPolicy() = {300, 50, 20, 100};
    // A second connection to the same database file plays the other station.
    dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(folder.masterPath());
    other.beginTrans();
    // Changes no value, but takes the write lock and holds it until the rollback. SQLite locks the
    // whole database, so a row of customer 6 also blocks a save for customer 5.
    other.execute(QStringLiteral("UPDATE Tka SET Tanka = Tanka WHERE TorCode = 6"));

    s->ebox(0)->setText(QStringLiteral("5"));
    s->ebox(1)->setText(QStringLiteral("123"));
    s->ebox(2)->setText(QStringLiteral("2000"));
    guitest::sendKey(F10);
    // The key press returns after the retries have run out, so the message can be read at once,
    // and there is one for the whole save rather than one per attempt.
    EXPECT_EQ(dialogs.alerts(), QStringList{entry::LockedMessage});
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("123"));
    EXPECT_EQ(s->ebox(2)->text(), QStringLiteral("2000"));
    // Releases the lock; the second F10 below could not succeed before this.
    other.rollback();
    other.close();
    EXPECT_EQ(price("Tka", "TorCode", 5, "0000000000123").toCurrency(), Currency(1200));

    dialogs.clear();
    guitest::sendKey(F10);   // the same entries save once the other station is done
    entry::saveRetryPolicy() = policy;
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(price("Tka", "TorCode", 5, "0000000000123").toCurrency(), Currency(2000));
    EXPECT_TRUE(s->ebox(1)->text().isEmpty());
}

// --- deleting ----------------------------------------------------------------------------------

TEST_F(PriceCustomer, DoubleClickDeletesTheListedPriceAfterConfirmation)
{
    enter(QStringLiteral("5"));
    ASSERT_EQ(s->List->rows(), 3);

    // The answer is set beforehand because the question is asked and answered inside the double
    // click.
    dialogs.answerConfirm(false);
    doubleClick(2);
    ASSERT_EQ(dialogs.count(Kind::Confirm), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("削除しますか？"));
    EXPECT_EQ(dialogs.last().first, QStringLiteral("削除"));
    EXPECT_EQ(dialogs.last().second, QStringLiteral("いいえ"));
    EXPECT_EQ(rows("Tka"), 3);
    EXPECT_EQ(listed(0), (QStringList{"45", "123"}));

    // The partner box changed without Enter: nothing is listed, nothing can be deleted.
    s->ebox(0)->setText(QStringLiteral("6"));
    EXPECT_EQ(s->List->rows(), 1);
    // With no row left there is no item to take a position from, so doubleClick cannot be used and
    // the event goes to a fixed point of the empty grid.
    QMouseEvent none(QEvent::MouseButtonDblClick, QPointF(5, 5),
                     QPointF(s->List->viewport()->mapToGlobal(QPoint(5, 5))), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s->List->viewport(), &none);
    guitest::flush();
    // The count runs on through the whole test: still 1 here means that no further question was
    // asked.
    EXPECT_EQ(dialogs.count(Kind::Confirm), 1);
    EXPECT_EQ(rows("Tka"), 3);

    s->ebox(0)->setFocus();
    guitest::flush();
    s->ebox(0)->selectAll();
    // Confirming customer 5 again brings the list back, which a deletion needs.
    enter(QStringLiteral("5"));
    // The refusal set earlier held for one question; this one is answered with yes, and the row
    // goes.
    doubleClick(2);
    EXPECT_EQ(dialogs.count(Kind::Confirm), 2);
    // Null means that the row itself is gone, not that its price was set to zero; the count falls
    // from 3 to 2.
    EXPECT_TRUE(price("Tka", "TorCode", 5, "0000000000123").isNull());
    EXPECT_EQ(rows("Tka"), 2);
    EXPECT_EQ(listed(0), QStringList{"45"});

    // A cleared grid lists nothing: a double click asks nothing.
    s->ebox(0)->setFocus();
    guitest::flush();
    guitest::sendKey(F1);
    EXPECT_EQ(s->List->rows(), 1);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5),
                    QPointF(s->List->viewport()->mapToGlobal(QPoint(5, 5))), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s->List->viewport(), &dbl);
    guitest::flush();
    EXPECT_EQ(dialogs.count(Kind::Confirm), 2);
}

// --- keys ---------------------------------------------------------------------------------------

TEST_F(PriceCustomer, KeysMoveClearAndClose)
{
    guitest::sendKey(Up);   // nothing before the partner box
    EXPECT_EQ(focus(), s->ebox(0));
    enter(QStringLiteral("5"));
    guitest::typeText(QStringLiteral("123"));
    // Tab confirms a box just as Enter does: the product is looked up and its name shown before
    // the focus moves on.
    guitest::sendKey(Tab);
    EXPECT_EQ(s->sHinNamae->text(), QStringLiteral("商品A"));
    ASSERT_EQ(focus(), s->ebox(2));
    guitest::typeText(QStringLiteral("8"));
    guitest::sendKey(Tab, ui::shift::Shift);
    EXPECT_EQ(focus(), s->ebox(1));
    // Going back selects the whole text, so typing replaces it.
    EXPECT_EQ(s->ebox(1)->selectedText(), QStringLiteral("123"));
    // The two Enters lead from the product box over the price box to RecField. A third one there
    // would save, which the row count further down would show.
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);
    ASSERT_EQ(focus(), s->RecField);
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->ebox(2));
    EXPECT_EQ(s->ebox(2)->selectedText(), QStringLiteral("8"));
    guitest::sendKey(F2);   // no action; swallowed
    guitest::sendKey(Down);
    EXPECT_EQ(focus(), s->ebox(2));
    EXPECT_EQ(rows("Tka"), 3);

    // F1 clears more than a save does: the partner, its name and the list go too, and the focus
    // returns to the partner box.
    guitest::sendKey(F1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s->ebox(i)->text().isEmpty());
    EXPECT_TRUE(s->sTorNamae->text().isEmpty());
    EXPECT_TRUE(s->sHinNamae->text().isEmpty());
    EXPECT_EQ(s->List->rows(), 1);
    EXPECT_EQ(focus(), s->ebox(0));

    s->ebox(0)->setText(QStringLiteral("5"));
    // The first button clears like F1.
    s->Command(1)->click();
    EXPECT_TRUE(s->ebox(0)->text().isEmpty());
    s->Command(3)->click();   // no action
    EXPECT_TRUE(dialogs.calls().empty());

    // The registry forgets the form at once, but the object may be destroyed a little later; the
    // QPointer turns null at that moment, hence the wait below. After that s is dangling.
    QPointer<Price_frm> alive(s);
    guitest::sendKey(Escape, 0, s->ebox(0));
    EXPECT_EQ(ui::FormRegistry::find<Price_frm>(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
}

TEST_F(PriceCustomer, F6PicksThePartnerAndTheProduct)
{
    QString kind, sup1;
    // Set up before the key is sent, because F6 opens a modal window that holds up the test until
    // the callback has closed it.
    guitest::whenModal([&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w)) {
            kind = help->pState;
            sup1 = help->pSup1;
        }
        guitest::sendKey(Enter);   // the first row: customer 5
    });
    guitest::sendKey(F6);
    // The focus checks need the price screen to be the active window again after the lookup has
    // closed.
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(kind, QStringLiteral("Tor"));
    EXPECT_EQ(sup1, QStringLiteral("ALL"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("5"));
    EXPECT_EQ(s->sTorNamae->text(), QStringLiteral("得意先五"));
    // A picked partner counts as confirmed: its name and list appear and the focus moves on. Three
    // rows are the heading and two prices.
    EXPECT_EQ(s->List->rows(), 3);
    EXPECT_EQ(focus(), s->ebox(1));

    guitest::whenModal([&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w))
            kind = help->pState;
        guitest::sendKey(Escape);
    });
    // The same key now opens the product lookup, as the focus is in the product box.
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(kind, QStringLiteral("Hin"));
    EXPECT_EQ(focus(), s->ebox(1));   // nothing picked: the box stays
    EXPECT_TRUE(s->ebox(1)->text().isEmpty());
}

// Gives number 7 a price in both tables, so a form that read or wrote the customer table in
// supplier mode would be noticed.
class PriceSupplier : public PriceFixture, public ::testing::Test {
protected:
    void SetUp() override
    {
        setUpFolder(QStringLiteral("Ska"));
        seedPrice("Ska", "SirCode", 7, "0000000000123", Currency(800));
        seedPrice("Tka", "TorCode", 7, "0000000000045", Currency(1));
        show();
    }
    void TearDown() override { tearDownAll(); }
};

TEST_F(PriceSupplier, SupplierModeKeepsSupplierPrices)
{
    QString kind;
    guitest::whenModal([&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w))
            kind = help->pState;
        // Takes the first row of the lookup; supplier 7 is the one supplier the fixture adds.
        guitest::sendKey(Enter);
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(kind, QStringLiteral("Sir"));
    EXPECT_EQ(s->sTorNamae->text(), QStringLiteral("仕入先七"));
    // Product 45 has a price under 7 in the customer table alone and must not be listed.
    EXPECT_EQ(listed(0), QStringList{"123"});

    save(QStringLiteral("7"), QStringLiteral("45"), QStringLiteral("60"));
    EXPECT_EQ(price("Ska", "SirCode", 7, "0000000000045").toCurrency(), Currency(60));
    // The customer row with the same partner number and product keeps its price of 1, while the
    // supplier table gets the 60.
    EXPECT_EQ(price("Tka", "TorCode", 7, "0000000000045").toCurrency(), Currency(1));
    EXPECT_EQ(listed(0), (QStringList{"45", "123"}));

    // A customer's code is no supplier.
    s->ebox(0)->setText(QStringLiteral("5"));
    s->ebox(1)->setText(QStringLiteral("45"));
    guitest::sendKey(F10);
    // The message depends on the mode: the same mistake gives UnknownTor on the customer screen.
    EXPECT_EQ(dialogs.alerts(), QStringList{Price_frm::UnknownSir});
    EXPECT_TRUE(price("Ska", "SirCode", 5, "0000000000045").isNull());
}

// --- the menu -----------------------------------------------------------------------------------

class PriceMenu : public MenuFixture {};

TEST_F(PriceMenu, BothCaptionsOpenTheScreenForTheirTable)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    m->SelectMenu(QStringLiteral("仕入先別単価"));
    auto* f = ui::FormRegistry::find<Price_frm>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->myTable, QStringLiteral("Ska"));
    EXPECT_EQ(f->Title->caption(), QStringLiteral("仕入先別単価の設定"));
    // The form is unloaded before the other menu item is chosen, as its table is fixed at load
    // time. From here f is invalid until find fetches the new form.
    ui::FormRegistry::unload<Price_frm>();

    m->SelectMenu(QStringLiteral("得意先別単価"));
    f = ui::FormRegistry::find<Price_frm>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->myTable, QStringLiteral("Tka"));
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

}
