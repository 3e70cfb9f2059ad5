// The special-price screen per delivery destination (PriceNka_frm) driven with real keys: the
// list follows Enter in the destination box, one row per customer, destination and product,
// destination 0 for an empty box, the lookups, the refusals, the delete and the menu item.
#include "entry/PriceNka_frm.h"

#include "entry/Help_frm.h"
#include "common/Global.h"
#include "support/MenuFixture.h"
#include "common/dbAccess.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

using namespace ui::key;
using Kind = FakeDialogs::Kind;

// Asks the application instead of the form, so a test also fails when the focus has gone to
// another window; null when no widget has it.
QWidget* focus()
{
    return QApplication::focusWidget();
}

// Each test starts from three prices: customer 5, destination 1, product 123 at 100; customer 5,
// destination 2, product 45 at 50; customer 6, destination 1, product 45 at 60. The row counts in
// the tests build on these three.
class PriceNka : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static makes the fonts load once per process, before the first form is built; the
        // comma expression only gives the call a value to store.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        Global::gMode = QStringLiteral("Tka");   // the screen takes no mode
        folder.open();
        exec("INSERT INTO Tor (Code, Namae) VALUES (5, '得意先五'), (6, '得意先六')");
        // Code 1 exists under both customers and code 2 only under customer 5, so a lookup that
        // ignored the customer would show a wrong name or accept a wrong destination.
        exec("INSERT INTO Nou (TorCode, Code, Namae) VALUES (5, 1, '納入先一'), (5, 2, '納入先二'), "
             "(6, 1, '六の納入先')");
        // Products are stored as 13 characters with leading zeros, while the tests type and read
        // them back short, as 123 and 45.
        exec("INSERT INTO Hin (Code, Namae) VALUES ('0000000000123', '商品A'), ('0000000000045', '商品C')");
        exec("INSERT INTO Nka (TorCode, NouCode, HinCode, Tanka) VALUES (5, 1, '0000000000123', ?), "
             "(5, 2, '0000000000045', ?), (6, 1, '0000000000045', ?)",
             {Value(Currency(100)), Value(Currency(50)), Value(Currency(60))});
        s = ui::FormRegistry::load<PriceNka_frm>();
        ASSERT_TRUE(guitest::showAndActivate(s));
        // The tests type into whatever has the focus, so the start in the customer box is forced
        // and asserted; a fatal failure here keeps the test body from running.
        s->ebox(0)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->ebox(0));
    }
    void TearDown() override
    {
        // Runs while folder and dialogs still exist, because gtest destroys the fixture's members
        // only after TearDown.
        ui::FormRegistry::clear();
        guitest::flush();
    }
    static void exec(const char* sql, const dao::Params& params = {})
    {
        dbAccess::gDB.execute(QString::fromUtf8(sql), params);
    }
    // Takes the code in its stored 13-character form; a null result means that the triple has no
    // row.
    static Value price(int tor, int nou, const QString& code)
    {
        return dbAccess::gDB.scalar(
            QStringLiteral("SELECT Tanka FROM Nka WHERE TorCode = ? AND NouCode = ? AND HinCode = ?"),
            {Value(tor), Value(nou), Value(code)});
    }
    static int rows()
    {
        // Counts the whole table, so a row saved under a wrong customer or destination shows up
        // too.
        return dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Nka")).toLong();
    }
    // Types into the focused widget, so successive calls follow the focus as Enter moves it: "5"
    // then "1" fills the customer and then the destination.
    static void enter(const QString& text)
    {
        guitest::typeText(text);
        guitest::sendKey(Enter);
    }
    void typeIn(int box, const QString& text)
    {
        s->ebox(box)->setFocus();
        guitest::flush();
        // Emptied first so that the new text stands alone and is not joined to what the box held.
        s->ebox(box)->clear();
        enter(text);
    }
    // Row 0 of the grid is the heading, so the products start at 1 and a grid with one row gives
    // an empty result. The codes come back as shown, without leading zeros.
    QStringList listed() const
    {
        QStringList r;
        for (int i = 1; i < s->List->rows(); ++i)
            r.append(s->List->textMatrix(i, 0));
        return r;
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    PriceNka_frm* s = nullptr;
};

TEST_F(PriceNka, CaptionsAndGrid)
{
    EXPECT_EQ(s->caption(), QStringLiteral("納入先別単価"));
    EXPECT_EQ(s->Title->caption(), QStringLiteral("納入先別単価"));
    // Label and box numbers differ: the destination is box 1 but label 3, the product box 2 but
    // label 1, the price box 3 but label 2.
    const std::pair<int, const char*> captions[] = {
        {0, "得意先"}, {3, "納入先"}, {1, "商品コード"}, {2, "単価"}, {27, "確認"}};
    for (const auto& [i, text] : captions)
        EXPECT_EQ(s->Lintel(i)->caption(), QString::fromUtf8(text));
    EXPECT_EQ(s->ebox.count(), 4);
    EXPECT_EQ(s->message->caption(), QStringLiteral("ダブルクリックで消去できます。"));
    EXPECT_EQ(s->List->textMatrix(0, 1), QStringLiteral("商品名"));
    EXPECT_EQ(s->List->colWidthTwips(0), 1800);
    EXPECT_EQ(s->List->rows(), 1);
}

TEST_F(PriceNka, ListFollowsTheDestinationBoxAndSavesOneRowPerTriple)
{
    enter(QStringLiteral("5"));
    EXPECT_EQ(s->sTorNamae->text(), QStringLiteral("得意先五"));
    EXPECT_EQ(s->List->rows(), 1);   // the customer alone lists nothing
    ASSERT_EQ(focus(), s->ebox(1));
    enter(QStringLiteral("1"));
    EXPECT_EQ(s->sNouNamae->text(), QStringLiteral("納入先一"));
    EXPECT_EQ(listed(), QStringList{"123"});
    // Prices are padded on the left to nine characters: three blanks before 100.00, five before
    // 9.00.
    EXPECT_EQ(s->List->textMatrix(1, 2), QStringLiteral("   100.00"));

    // Another customer empties the list: its prices are not those of customer 5.
    typeIn(0, QStringLiteral("6"));
    EXPECT_EQ(s->sTorNamae->text(), QStringLiteral("得意先六"));
    EXPECT_EQ(s->List->rows(), 1);
    typeIn(0, QStringLiteral("5"));
    EXPECT_EQ(s->List->rows(), 1);   // listed again by Enter in the destination box or a save

    // A new product, then a changed price for it: one row.
    typeIn(2, QStringLiteral("45"));
    EXPECT_EQ(s->sHinNamae->text(), QStringLiteral("商品C"));
    enter(QStringLiteral("70"));
    ASSERT_EQ(focus(), s->RecField);
    // Up steps back from the confirmation field to the price. Of the two Enters that follow, the
    // first returns to the confirmation and the second saves.
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->ebox(3));
    guitest::sendKey(Enter);
    guitest::sendKey(Enter);   // saves
    EXPECT_EQ(price(5, 1, "0000000000045").toCurrency(), Currency(70));
    // The order is that of the padded codes: as plain text "123" would come before "45".
    EXPECT_EQ(listed(), (QStringList{"45", "123"}));
    // After a save the customer and destination stay and the focus returns to the product, so the
    // next price can be typed at once.
    EXPECT_EQ(focus(), s->ebox(2));
    EXPECT_TRUE(s->ebox(3)->text().isEmpty());
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("1"));
    enter(QStringLiteral("45"));
    enter(QStringLiteral("75"));
    guitest::sendKey(Enter);
    EXPECT_EQ(price(5, 1, "0000000000045").toCurrency(), Currency(75));
    EXPECT_EQ(price(5, 2, "0000000000045").toCurrency(), Currency(50));
    // Three seeded rows and one new one: the second save of product 45 changed 70 to 75 in place.
    EXPECT_EQ(rows(), 4);

    EXPECT_TRUE(dialogs.calls().empty());
}

TEST_F(PriceNka, ASixDigitDestinationIsNotClampedAndKeepsItsPrices)
{
    // Destination 32767 is there to catch a 16-bit limit: 40000 or 123456 cut down to it would
    // find this row and show its name.
    exec("INSERT INTO Nou (TorCode, Code, Namae) VALUES (5, 32767, '境目'), (5, 123456, '遠方')");
    enter(QStringLiteral("5"));
    enter(QStringLiteral("40000"));
    EXPECT_EQ(s->sNouNamae->text(), QStringLiteral(" "));   // no destination 40000
    typeIn(1, QStringLiteral("123456"));
    EXPECT_EQ(s->sNouNamae->text(), QStringLiteral("遠方"));
    EXPECT_EQ(s->List->rows(), 1);
    ASSERT_EQ(focus(), s->ebox(2));
    enter(QStringLiteral("123"));
    enter(QStringLiteral("9"));
    guitest::sendKey(Enter);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(price(5, 123456, "0000000000123").toCurrency(), Currency(9));
    EXPECT_TRUE(price(5, 32767, "0000000000123").isNull());
    EXPECT_EQ(listed(), QStringList{"123"});

    // Both destinations list product 123, so only the price tells the two lists apart: 100 here, 9
    // for 123456.
    typeIn(1, QStringLiteral("1"));
    EXPECT_EQ(listed(), QStringList{"123"});
    EXPECT_EQ(s->List->textMatrix(1, 2), QStringLiteral("   100.00"));
    typeIn(1, QStringLiteral("123456"));
    EXPECT_EQ(s->List->textMatrix(1, 2), QStringLiteral("     9.00"));
    QWidget* vp = s->List->viewport();
    // Items count from the first product, unlike textMatrix, where row 0 is the heading; this is
    // the same row as textMatrix row 1.
    const QPoint at = s->List->visualItemRect(s->List->item(0, 0)).center();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, at);
    // A real double click is preceded by a press and release, so the plain click goes first and
    // the double-click event is then sent straight to the viewport.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(vp->mapToGlobal(at)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &dbl);
    guitest::flush();
    EXPECT_TRUE(price(5, 123456, "0000000000123").isNull());
    // The same product under destination 1 keeps its price, so the delete went by the whole
    // triple.
    EXPECT_EQ(price(5, 1, "0000000000123").toCurrency(), Currency(100));
}

TEST_F(PriceNka, F6InTheDestinationBoxListsTheDestinationsOfTheCustomerTyped)
{
    QString kind, sup1;
    // Has to be called before the key is sent, since the callback must be waiting when the modal
    // list opens.
    auto pickFirst = [&] {
        guitest::whenModal([&](QWidget* w) {
            if (auto* help = qobject_cast<Help_frm*>(w)) {
                kind = help->pState;
                sup1 = help->pSup1;
            }
            // Sent to whatever dialog has opened, so an unexpected one gets a key as well; kind is
            // then not updated and the check after it fails.
            guitest::sendKey(Enter);   // the first row
        });
    };
    s->ebox(1)->setFocus();
    guitest::flush();
    pickFirst();
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(kind, QStringLiteral("Nou"));
    EXPECT_EQ(sup1, QStringLiteral("0"));   // empty customer box: customer 0, no destinations

    // Set without Enter, so the lookup has to read the customer box as it stands.
    s->ebox(0)->setText(QStringLiteral("5"));
    s->ebox(1)->setFocus();
    guitest::flush();
    pickFirst();
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(sup1, QStringLiteral("5"));
    // Picking a row acts like Enter in the destination box: name and list are filled and the focus
    // moves to the product.
    EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("1"));
    EXPECT_EQ(s->sNouNamae->text(), QStringLiteral("納入先一"));
    EXPECT_EQ(listed(), QStringList{"123"});
    EXPECT_EQ(focus(), s->ebox(2));

    guitest::whenModal([&](QWidget* w) {
        if (auto* help = qobject_cast<Help_frm*>(w))
            kind = help->pState;
        guitest::sendKey(Escape);
    });
    guitest::sendKey(F6);
    ASSERT_TRUE(guitest::waitActive(s));
    EXPECT_EQ(kind, QStringLiteral("Hin"));
}

TEST_F(PriceNka, RefusalsAndTheDeleteOfTheListedDestination)
{
    // The box is the one that must have the focus after the refusal; -1 leaves the focus
    // unchecked. A destination that is no whole number or is too large (1.5, 99999999999) gets
    // another message than a readable one without a row (40000).
    struct Case {
        const char* tor;
        const char* nou;
        const char* product;
        QString message;
        int box;
    } cases[] = {
        {"5", "1.5", "123", PriceNka_frm::RefusedNou, -1},
        {"5", "99999999999", "123", PriceNka_frm::RefusedNou, -1},
        {"", "1", "123", PriceNka_frm::UnknownTor, 0},
        {"9", "1", "123", PriceNka_frm::UnknownTor, 0},
        {"5", "", "123", PriceNka_frm::UnknownNou, 1},
        {"5", "40000", "123", PriceNka_frm::UnknownNou, 1},
        {"6", "2", "123", PriceNka_frm::UnknownNou, 1},   // customer 5's destination only
        {"5", "1", "", PriceGrid::UnknownProduct, 2},
        {"5", "1", "777", PriceGrid::UnknownProduct, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tor) + "/" + c.nou + "/" + c.product);
        dialogs.clear();
        // The boxes are filled without Enter and F10 is pressed in the price box, so the save
        // itself has to check all the values.
        s->ebox(0)->setText(QString::fromUtf8(c.tor));
        s->ebox(1)->setText(QString::fromUtf8(c.nou));
        s->ebox(2)->setText(QString::fromUtf8(c.product));
        s->ebox(3)->setText(QStringLiteral("1"));
        s->ebox(3)->setFocus();
        guitest::flush();
        guitest::sendKey(F10);
        EXPECT_EQ(dialogs.alerts(), QStringList{c.message});
        // Still the three seeded prices: a refused save writes nothing, and the typed product
        // stays for correction.
        EXPECT_EQ(rows(), 3);
        EXPECT_EQ(s->ebox(2)->text(), QString::fromUtf8(c.product));
        if (c.box >= 0) {
            EXPECT_EQ(focus(), s->ebox(c.box));
        }
    }
    dialogs.clear();
    s->ebox(0)->setText(QStringLiteral("5x"));   // the digits count: customer 5
    typeIn(1, QStringLiteral("1"));
    ASSERT_EQ(listed(), QStringList{"123"});

    // The destination box changed without Enter: the list empties, a double click deletes nothing.
    s->ebox(1)->setText(QStringLiteral("2"));
    EXPECT_EQ(s->List->rows(), 1);
    QWidget* vp = s->List->viewport();
    // With no row left to aim at, the click goes to a fixed point near the top left corner of the
    // list.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(vp->mapToGlobal(QPoint(5, 5))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &dbl);
    guitest::flush();
    EXPECT_EQ(dialogs.count(Kind::Confirm), 0);
    // Neither the destination listed before (1) nor the one now in the box (2) loses its price.
    EXPECT_EQ(price(5, 1, "0000000000123").toCurrency(), Currency(100));
    EXPECT_EQ(price(5, 2, "0000000000045").toCurrency(), Currency(50));

    s->ebox(0)->setFocus();
    guitest::flush();
    guitest::sendKey(F1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(s->ebox(i)->text().isEmpty());
    // Clearing leaves the names truly empty, whereas an unknown destination shows a single blank.
    EXPECT_TRUE(s->sTorNamae->text().isEmpty());
    EXPECT_TRUE(s->sNouNamae->text().isEmpty());
}

class PriceNkaMenu : public MenuFixture {};

TEST_F(PriceNkaMenu, CaptionOpensTheScreen)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    m->SelectMenu(QStringLiteral("納入先別単価"));
    // Uses find because load would itself create the screen that the menu is meant to open.
    auto* f = ui::FormRegistry::find<PriceNka_frm>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

}
