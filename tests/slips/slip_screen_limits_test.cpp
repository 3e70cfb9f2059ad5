// The slip screen's boxes hold their lengths however the text arrives, F10 pressed inside a
// box included; and the totals shown after the partner or the date changed are the ones F10
// stores.
#include "SlipLinesFixture.h"

#include "common/UtilityValues.h"
#include "dao/Recordset.h"
#include "runtime/Cp932.h"

#include <QClipboard>
#include <functional>

namespace {

using namespace ui::key;

// Drives the slip screen with keys, the clipboard and direct inserts, then compares what its boxes
// show with what F10 writes to Dur and Dud. One test overfills the boxes and saves from inside the
// memo box. The other keys three lines, changes the partner or the date, and sets the displayed
// totals against the sums of the saved lines. SetUp adds the partners and products both tests
// need, so the base fixture's SetUp has to run first.
class SlipScreenLimits : public SlipLines {
protected:
    void SetUp() override
    {
        SlipLines::SetUp();
        // Partners without destinations: per invoice, per slip, per line rounding up.
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, HsuType, Hsu, Sime, Zeituuchi, TanCode) VALUES "
             "(10, 1, 'ｴ', '十商店', 1, 1, 31, 1, 1), (11, 1, 'ｵ', '十一商店', 1, 1, 31, 2, 1), "
             "(12, 1, 'ｶ', '十二商店', 1, 3, 31, 3, 1), (13, 1, 'ｷ', '十三商店', 1, 1, 31, 3, 1)");
        // Prices are stored in ten-thousandths: 12345000 is 1,234.50 and 9999000 is 999.90. Both
        // leave a fraction at quantity 1, so the way a partner's amounts are rounded can show in
        // the totals.
        exec("INSERT INTO Hin (Code, Namae, ZeiFlag, UTanka, STanka) VALUES "
             "('0000000000056', '端数品', 1, 12345000, 0), ('0000000000078', '込み品', 2, 9999000, 0)");
    }
    // Pastes through the real Ctrl+V key path, not setText, so the box's own input handling is
    // what gets tested. Selecting everything first makes the pasted text replace the old content,
    // which would otherwise use up part of the length.
    void paste(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        guitest::flush();
        box->selectAll();
        QApplication::clipboard()->setText(text);
        guitest::sendKey('V', ui::shift::Ctrl);
    }
    // Returns a single value as text. The queries passed in have no WHERE, so they are meaningful
    // only while the table holds the one row the test saved.
    static QString stored(const char* sql) { return dbAccess::gDB.scalar(QString::fromUtf8(sql)).toText(); }
};

TEST_F(SlipScreenLimits, EveryBoxHoldsItsLengthTypedPastedOrSavedFromInside)
{
    start("Dur", 13);
    product(0, QStringLiteral("56"));
    const QString digits20 = QStringLiteral("12345678901234567890");
    const QString name40 = QStringLiteral("あいうえおかきくけこさしすせそたちつてと");   // 40 bytes
    struct Case {
        const char* what;
        QLineEdit* box;
        std::function<void(QLineEdit*)> put;
        int length;   // characters of a number box, CP932 bytes of a text box
    };
    // The cases keep raw pointers to boxes of the open screen and lambdas that refer to the local
    // strings, so the form must stay loaded until the loop ends.
    const Case cases[] = {
        {"quantity typed", s->fSuu(0), [&](QLineEdit* b) { typeInto(b, digits20); }, 6},
        {"quantity pasted", s->fSuu(0), [&](QLineEdit* b) { paste(b, digits20); }, 6},
        {"price pasted", s->fTanka(0), [&](QLineEdit* b) { paste(b, digits20); }, 12},
        {"second price pasted", s->fSTanka(0), [&](QLineEdit* b) { paste(b, digits20); }, 12},
        {"amount pasted", s->fGaku(0), [&](QLineEdit* b) { paste(b, digits20); }, 11},
        {"amount inserted (menu, drop)", s->fGaku(0), [&](QLineEdit* b) { b->selectAll(); b->insert(digits20); }, 11},
        {"name typed", s->fHinNamae(0), [&](QLineEdit* b) { typeInto(b, name40); }, 30},
        {"name pasted", s->fHinNamae(0), [&](QLineEdit* b) { paste(b, name40); }, 30},
        {"memo typed", s->ebox(5), [&](QLineEdit* b) { typeInto(b, name40); }, 32},
    };
    for (const Case& c : cases) {
        c.put(c.box);
        // One measure serves both kinds of box: a digit is one byte in CP932, a kana two. The
        // 40-byte name is therefore cut to 15 characters in the 30-byte name box and to 16 in the
        // 32-byte memo box.
        EXPECT_EQ(cp932::byteLength(c.box->text()), c.length) << c.what;
    }

    // Name and memo typed beyond their lengths, F10 pressed while still in the memo box.
    product(0, QStringLiteral("56"));
    // The loop left cut-off digits in the price and amount boxes; looking the product up again has
    // just refilled the row, so the figures saved below are predictable.
    typeInto(s->fHinNamae(0), name40);
    typeInto(s->fSuu(0), QStringLiteral("2"));
    guitest::sendKey(Enter);
    typeInto(s->ebox(5), name40 + name40);
    dialogs.clear();
    // No Enter or focus change comes between typing the memo and F10, so the save has to take the
    // text of a box that is still being edited.
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(stored("SELECT Tekiyo FROM Dur"), name40.left(16));
    EXPECT_EQ(stored("SELECT HinNamae FROM Dud"), name40.left(15));
    // 2 × 1,234.50 is exactly 2,469, so this result does not depend on rounding. The division by
    // 10000 turns the stored ten-thousandths into whole yen.
    EXPECT_EQ(stored("SELECT Suu || '/' || (UGaku / 10000) FROM Dud"), QStringLiteral("2/2469"));
}

TEST_F(SlipScreenLimits, TotalsShownAfterTermsOrDateChangeAreTheOnesStored)
{
    // Two different rates with a switch date make a date change alter the tax, so totals left over
    // from the old date would differ from the stored ones.
    Global::gZeiritu = Currency(8);
    Global::gNewZeiritu = Currency(10);
    Global::gZeiChangeDate = QDate(2024, 9, 30);
    struct Case {
        const char* what;
        int first;         // partner the lines are keyed for
        int then;          // partner chosen afterwards (0: the same)
        const char* date;  // date typed afterwards ("" none), "YYYY-M-D"
    };
    const Case cases[] = {
        {"per line to per invoice", 13, 10, ""},
        {"per invoice to per line", 10, 13, ""},
        {"per line to per slip", 13, 11, ""},
        {"truncating to rounding up", 13, 12, ""},
        {"date moved over the rate switch", 13, 0, "2024-10-1"},
        {"date moved back before it, per slip", 11, 0, "2024-9-30"},
    };
    for (const Case& c : cases) {
        ui::FormRegistry::clear();
        guitest::flush();
        // Each case starts with empty slip tables, because the row count and the sums further down
        // read all of Dud without a filter.
        exec("DELETE FROM Dud");
        exec("DELETE FROM Dur");
        start("Dur", c.first);
        // The case's name also selects its setup: only a name containing "back" starts on 5
        // October, so rewording it changes what is tested.
        if (QLatin1String(c.what).contains(QLatin1String("back"))) {
            // keyed after the switch first
            s->ebox(2)->setText(QStringLiteral("10"));
            s->ebox(3)->setText(QStringLiteral("5"));
        }
        product(0, QStringLiteral("56"));
        product(1, QStringLiteral("56"));
        // The lines come to 1,234.50, 3 × 1,234.50 = 3,703.50 and 999.90 before rounding, the last
        // from a product with a different ZeiFlag.
        typeInto(s->fSuu(1), QStringLiteral("3"));
        guitest::sendKey(Enter);
        product(2, QStringLiteral("78"));
        if (c.then) {
            s->cbox(1)->setFocus();
            guitest::flush();
            // The selection is made in code, so the Enter that follows is what confirms the new
            // partner as a user would.
            Utility::selectByItemData(s->cbox(1), Value(c.then));
            guitest::sendKey(Enter);
        }
        if (*c.date) {
            const QStringList ymd = QString::fromLatin1(c.date).split(QLatin1Char('-'));
            // Year, month and day are confirmed one by one, so the screen passes through
            // intermediate dates: going back from 5 October it holds 5 September before 30
            // September.
            for (int i = 0; i < 3; ++i) {
                s->ebox(1 + i)->setFocus();
                guitest::flush();
                s->ebox(1 + i)->setText(ymd[i]);
                guitest::sendKey(Enter);
            }
        }
        // The totals are read before F10, so they are what the user saw when deciding to save.
        const Currency shownNet = Utility::toCur(total(30));
        const Currency shownTax = Utility::toCur(total(31));
        const Currency shownGrand = Utility::toCur(total(32));
        s->cbox(4)->setFocus();
        guitest::flush();
        dialogs.clear();
        guitest::sendKey(F10);
        ASSERT_TRUE(dialogs.alerts().isEmpty()) << c.what << dialogs.alerts().join(QLatin1Char(',')).toStdString();
        // An ASSERT ends the whole test, so later cases do not run after a failure here. Without
        // all three lines the sums below would mean nothing.
        ASSERT_EQ(count("SELECT COUNT(*) FROM Dud"), 3) << c.what;
        Currency net, tax;
        for (dao::Recordset rs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT UGaku, ZeiGaku FROM Dud"));
             !rs.eof(); rs.moveNext()) {
            net += rs[QStringLiteral("UGaku")].toCurrency();
            tax += rs[QStringLiteral("ZeiGaku")].toCurrency();
        }
        // The expected values are summed from the saved rows, not worked out by hand. This proves
        // that screen and storage agree, not that either figure is the right tax.
        EXPECT_EQ(shownNet, net) << c.what;
        EXPECT_EQ(shownTax, tax) << c.what;
        EXPECT_EQ(shownGrand, net + tax) << c.what;
    }
}

}
