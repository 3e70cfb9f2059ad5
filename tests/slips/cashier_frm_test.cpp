// The receipt and payment screen driven with real keys: loading each kind, the slip number,
// typing, saving and recalling a slip, the row keys, the destination list, the locked header
// combos of a shown slip, deleting, the partner's balance panel and its carry-over, and the
// slip pick list.
#include "slips/Cashier_frm.h"

#include "common/Global.h"
#include "common/UtilityNames.h"
#include "common/dbAccess.h"
#include "dao/Database.h"
#include "entry/Help_frm.h"
#include "runtime/Clock.h"
#include "slips/CasherList_frm.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QClipboard>
#include <limits>
#include <gtest/gtest.h>
#include <ostream>

// QString lives in the global namespace, so googletest finds this overload by argument-dependent
// lookup only if it stays out of the anonymous namespace below. With it a failed comparison prints
// readable UTF-8 text in quotes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace ui::key;
using slips::CashMode;

// Each test gets a fresh work folder, the same master rows and a fixed date, then drives the real
// form through its widgets and keys. The expected numbers in the tests derive from the rows
// inserted in SetUp, so changing a closing day, a default kind or a next number there changes
// results further down.
class CashScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // googletest builds a new fixture for each test; the function-local static makes the font
        // setup run once per process.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // Comes first because the SQL below runs on dbAccess::gDB and nothing else in SetUp
        // prepares a database.
        folder.open();
        Global::gScale = Currency(1);
        Global::gEigCode = 1;
        Global::gEigName = QStringLiteral("本社");
        Global::gNendo = 2024;
        // The fiscal year runs from April 2024 to March 2025, so position 0 in the twelve-month
        // panels is April, 2 is June and 11 is March.
        Global::gFirstMonth = 4;
        Global::gLastMonth = 3;
        // The company's closing day, which a supplier with SimeFlag 1 takes instead of its own.
        Global::gSime = 31;
        Global::gWareki = 0;
        // The same day as the fixed clock below. A new slip is expected to open with 2024, 6 and 3
        // in its date boxes.
        Global::gCashDate = QDateTime(QDate(2024, 6, 3), QTime());
        // setSource hands back the source it replaces; it is kept so that TearDown can put it
        // back.
        clock = Clock::setSource(Clock::fixedAt(QDateTime(QDate(2024, 6, 3), QTime(9, 0))));
        // The next slip numbers of office 1: a new receipt is offered 20 and a new payment 7.
        // Saving a receipt under 20 moves the offer to 21.
        exec("UPDATE Eig SET Namae = '本社', DnyNo = 20, DshNo = 7 WHERE Code = 1");
        exec("INSERT INTO Eig (Code, Namae, DnyNo, DshNo) VALUES (2, '支店', 3, 1)");
        exec("INSERT INTO Tbn (Code, kana, Namae) VALUES (1, 'ｱ', '卸'), (2, 'ｲ', '小売')");
        exec("INSERT INTO Sbn (Code, kana, Namae) VALUES (1, 'ｱ', '問屋')");
        exec("INSERT INTO Tan (Code, kana, Namae) VALUES (1, 'ｱ', '山田'), (2, 'ｲ', '佐藤')");
        // The two customers differ on purpose. Customer 7 closes on day 20 and has destinations;
        // customer 8 closes on day 31, has staff 1 and Shicode 1, so an empty kind in its first
        // row becomes cash.
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Tenmei, Sime, TanCode, Shicode) VALUES "
             "(7, 1, 'ｱ', '七商店', '本店', 20, 2, 3), (8, 2, 'ｲ', '八商店', ' ', 31, 1, 1)");
        // Only the destination with SeiFlag 2 is billed separately. The second one, with SeiFlag
        // 1, must not appear in the destination box.
        exec("INSERT INTO Nou (TorCode, Code, Namae, Ryaku, Tenmei, SeiFlag) VALUES "
             "(7, 1, '第一倉庫', '一倉', '東', 2), (7, 2, '第二倉庫', '二倉', '西', 1)");
        // Supplier 5 has SimeFlag 2 and closes on its own day 15. Supplier 6 has SimeFlag 1, so
        // its day 10 is passed over for the company's 31.
        exec("INSERT INTO Sir (Code, SbnCode, kana, Namae, Sime, SimeFlag, TanCode, Shicode) VALUES "
             "(5, 1, 'ｱ', '五問屋', 15, 2, 1, 2), (6, 1, 'ｲ', '六問屋', 10, 1, 2, 4)");
    }
    // The forms are dropped and their pending events run while the fixed clock is still in place;
    // only then does the former clock return.
    void TearDown() override
    {
        ui::FormRegistry::clear();
        guitest::flush();
        Clock::setSource(clock);
    }

    static void exec(const char* sql, const dao::Params& params = {})
    {
        dbAccess::gDB.execute(QString::fromUtf8(sql), params);
    }
    // Reads the first value of any query as a whole number, so tests also use it for single
    // columns such as Kubun or NouCode, not just for COUNT.
    static int count(const char* sql) { return dbAccess::gDB.scalar(QString::fromUtf8(sql)).toLong(); }
    static Currency money(const char* sql) { return dbAccess::gDB.scalar(QString::fromUtf8(sql)).toCurrency(); }
    // One stored receipt row (table Dny) or payment row (Dsh).
    static void row(const char* table, int dno, int eda, const QDate& date, int partner, int kubun, int yen,
                    int office = 1, int nou = 0, int getudo = 6)
    {
        // Both tables have the same shape under different column names, and names cannot be bound
        // as parameters, so they are spliced into the text. Dny has one column more, NouCode,
        // which adds a ninth placeholder and value. The row goes straight into the slip table: no
        // ledger total is posted, and getudo stays 6 unless given, whatever the date.
        const bool dny = QLatin1String(table) == QLatin1String("Dny");
        dbAccess::gDB.execute(
            QStringLiteral("INSERT INTO %1 (Dno, Eda, Hizuke, TanCode, %2, %3, Kubun, %4, %5, %6, Getudo, EigCode%7) "
                           "VALUES (?, ?, ?, 1, 1, ?, ?, 'メモ', ?, 0, ?, ?%8)")
                .arg(QLatin1String(table), dny ? QStringLiteral("TbnCode") : QStringLiteral("SbnCode"),
                     dny ? QStringLiteral("TorCode") : QStringLiteral("SirCode"),
                     dny ? QStringLiteral("Nnaiyo") : QStringLiteral("Snaiyo"),
                     dny ? QStringLiteral("NGaku") : QStringLiteral("sGaku"), dny ? QStringLiteral("NNo") : QStringLiteral("SNo"),
                     dny ? QStringLiteral(", NouCode") : QString(), dny ? QStringLiteral(", ?") : QString()),
            dny ? dao::Params{Value(dno), Value::int16(int16_t(eda)), Value(date), Value(partner), Value::int16(int16_t(kubun)),
                              Value(Currency(yen)), Value::int16(int16_t(getudo)), Value::int16(int16_t(office)), Value(nou)}
                : dao::Params{Value(dno), Value::int16(int16_t(eda)), Value(date), Value(partner), Value::int16(int16_t(kubun)),
                              Value(Currency(yen)), Value::int16(int16_t(getudo)), Value::int16(int16_t(office))});
    }

    // Loads the form for "Dny" (receipts) or "Dsh" (payments) and leaves the focus in the slip
    // number. The mode must be set before the load, since the form takes its kind from
    // Global::gMode.
    Cashier_frm* open(const char* mode)
    {
        Global::gMode = QString::fromUtf8(mode);
        s = ui::FormRegistry::load<Cashier_frm>();
        EXPECT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        return s;
    }
    // Types the text into the slip number box and presses Enter there.
    void slipNo(const QString& text)
    {
        // The focus change is flushed first, so that its handlers have run before the text is
        // replaced and Enter arrives in this box.
        s->ebox(0)->setFocus();
        guitest::flush();
        s->ebox(0)->setText(text);
        guitest::sendKey(Enter);
    }
    // Flushing lets the handlers for leaving the old field and entering the new one finish before
    // the next key or check.
    void focusOn(QWidget* w)
    {
        w->setFocus();
        guitest::flush();
    }
    // Chooses the partner in its box and presses Enter there.
    void partner(int code)
    {
        focusOn(s->cbox(1));
        // On a new slip the partner box starts out empty. Up goes back to the category, and Enter
        // there fills the partners and returns here.
        if (s->cbox(1)->count() == 0) {
            guitest::sendKey(Up);   // leaving the category fills the partners
            guitest::sendKey(Enter);
        }
        // Selects by the code stored with the entry, so the tests do not depend on the order of
        // the list.
        Utility::selectByItemData(s->cbox(1), Value(code));
        guitest::sendKey(Enter);
    }
    // Types one row with keys: Enter in the kind, the text, the amount and Enter.
    void typeRow(int r, int kind, const QString& text, const QString& amount)
    {
        focusOn(s->dKubun(r));
        // Kind 0 leaves the box as it is; on an empty box Enter then fills in the partner's
        // default kind.
        if (kind > 0)
            Utility::selectByItemData(s->dKubun(r), Value(kind));
        guitest::sendKey(Enter);
        // The text goes to whichever widget has the focus, so this relies on Enter moving from
        // kind to text and from text to amount. The last Enter moves on to the next row's kind,
        // except in row index 5, where it asks whether to save.
        guitest::typeText(text);
        guitest::sendKey(Enter);
        guitest::typeText(amount);
        guitest::sendKey(Enter);
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    static QStringList entries(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Reads the twelve month labels in fiscal order. Trimming drops the padding of the number
    // format, so callers compare figures only.
    QStringList panel(ui::ControlArray<QLabel>& labels) const
    {
        QStringList out;
        for (int i = 0; i < 12; ++i)
            out << labels(i)->text().trimmed();
        return out;
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    // The form is held by the registry. After FormRegistry::clear() this pointer must not be used
    // until open() has set it again.
    Cashier_frm* s = nullptr;
    // The clock source that was active before SetUp.
    Clock::Source clock;
};

// Runs one form class through both kinds and checks what depends on the mode: captions, the
// office's next number for that table, and the destination box, which only receipts show.
TEST_F(CashScreen, LoadsEachKind)
{
    struct Case {
        const char* mode;
        const char* title;
        const char* partner;
        const char* next;
        bool destination;
        const char* dateCaption;
    };
    const Case cases[] = {
        {"Dny", "入金伝票処理", "得意先", "20", true, "入金日"},
        {"Dsh", "支払伝票処理", "仕入先", "7", false, "支払日"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        open(c.mode);
        EXPECT_EQ(s->Title->caption(), QString::fromUtf8(c.title));
        EXPECT_EQ(s->Lintel(2)->caption(), QString::fromUtf8(c.partner));
        EXPECT_EQ(s->Lintel(14)->caption(), QString::fromUtf8(c.dateCaption));
        EXPECT_EQ(s->ebox(0)->text(), QString::fromUtf8(c.next));
        EXPECT_EQ(s->cbox(3)->isVisible(), c.destination);
        EXPECT_EQ(s->loadedMode(), QString::fromUtf8(c.mode));
        EXPECT_EQ(entries(s->dKubun(0)), (QStringList{QStringLiteral("現  金"), QStringLiteral("小切手"),
                                                        QStringLiteral("振  込"), QStringLiteral("手  形"),
                                                        QStringLiteral("相  殺"), QStringLiteral("調  整")}));
        // No kind is preselected; an empty kind is what lets Enter fill in the partner's default
        // later.
        EXPECT_EQ(s->dKubun(0)->currentIndex(), -1);
        // Months from the first fiscal month, April, round to March.
        EXPECT_EQ(s->MonthName(0)->caption(), QStringLiteral(" 4 月"));
        // Position 8 is 4 + 8 = 12, still December. Position 11 gives 15, which wraps by 12 to
        // March.
        EXPECT_EQ(s->MonthName(8)->caption(), QStringLiteral(" 12 月"));
        EXPECT_EQ(s->MonthName(11)->caption(), QStringLiteral(" 3 月"));
        // The form is dropped so that the next open() loads a new one under the other mode.
        ui::FormRegistry::clear();
        guitest::flush();
    }
}

TEST_F(CashScreen, SlipNumberEnter)
{
    open("Dny");
    row("Dny", 25, 1, QDate(2024, 6, 10), 7, 1, 5000);
    struct Case {
        const char* typed;
        const char* shown;
        const char* caption;
        CashMode mode;
        bool refused;
    };
    // Empty and zero both take the office's next number, 20. Blanks around a number are ignored
    // and the result is padded to six characters. 25 has a stored row and opens for reference, 31
    // has none and becomes a new slip. Letters and a minus sign are refused and the typed text
    // stays.
    const Case cases[] = {
        {"", "    20", "新規", CashMode::New, false},
        {"0", "    20", "新規", CashMode::New, false},
        {" 31 ", "    31", "新規", CashMode::New, false},
        {"25", "    25", "参照", CashMode::Edit, false},
        {"12a", "12a", "", CashMode::Empty, true},
        {"-3", "-3", "", CashMode::Empty, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case needs an untouched form: the refused ones expect the mode to be still Empty,
        // which would not hold after an accepted number.
        ui::FormRegistry::clear();
        open("Dny");
        dialogs.clear();
        slipNo(QString::fromUtf8(c.typed));
        EXPECT_EQ(s->ebox(0)->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(s->slipMode(), c.mode);
        if (c.refused) {
            EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("伝票番号が不正です。")});
            EXPECT_EQ(focus(), s->ebox(0));
            continue;
        }
        EXPECT_TRUE(dialogs.alerts().isEmpty());
        EXPECT_EQ(s->mode->caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(focus(), s->ebox(1));
        EXPECT_EQ(s->ebox(1)->text(), QStringLiteral("2024"));
        EXPECT_EQ(s->ebox(2)->text(), QStringLiteral(" 6"));
        // A new slip takes the work date, 3 June; a stored one shows its own, 10 June.
        EXPECT_EQ(s->ebox(3)->text(), c.mode == CashMode::New ? QStringLiteral(" 3") : QStringLiteral("10"));
    }
}

// Follows one slip the whole way: typed with keys, saved with F10, posted to the monthly ledger,
// then recalled by number. Customer 8 starts without a ledger, which is why the balance first
// shows a dash.
TEST_F(CashScreen, ATypedReceiptIsSavedRecalledAndShownInThePanel)
{
    open("Dny");
    slipNo(QString());
    partner(8);   // no destinations billed separately: the panel comes at once
    EXPECT_EQ(focus(), s->cbox(3));
    EXPECT_EQ(s->cbox(3)->count(), 0);
    EXPECT_EQ(s->cbox(2)->currentText(), QStringLiteral("山田"));   // the customer's staff
    EXPECT_EQ(s->cbox(0)->currentText(), QStringLiteral("小売"));   // and category
    EXPECT_EQ(s->dZandaka->text(), QStringLiteral("          -"));

    typeRow(0, 0, QStringLiteral("内金"), QStringLiteral("12000"));   // empty kind: the customer's
    EXPECT_EQ(s->dKubun(0)->currentText(), QStringLiteral("現  金"));
    EXPECT_EQ(s->dGaku(0)->text(), QStringLiteral("    12,000"));       // "##,###,##0"
    EXPECT_EQ(focus(), s->dKubun(1));
    typeRow(1, 3, QString(), QStringLiteral("3000"));
    // The total follows each accepted amount: 12,000 + 3,000.
    EXPECT_EQ(s->dGakukei->text(), QStringLiteral("     15,000"));

    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny WHERE Dno = 20 AND EigCode = 1 AND TorCode = 8 AND Getudo = 6"), 2);
    // Saving also posts each amount to the ledger column of its kind. Only the second row is a
    // transfer (kind 3), so Furikomi holds 3,000 and not the slip's 15,000. The ledger row did not
    // exist before the save.
    EXPECT_EQ(money("SELECT Furikomi FROM TtoD WHERE TorCode = 8 AND NouCode = 0 AND Getudo = 6"), Currency(3000));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("21"));   // cleared, the next number offered
    EXPECT_EQ(s->dGaku(0)->text(), QString());
    EXPECT_EQ(focus(), s->ebox(0));

    slipNo(QStringLiteral("20"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(s->cbox(1)->currentText(), QStringLiteral("八商店"));
    EXPECT_EQ(s->dNaiyou(0)->text(), QStringLiteral("内金"));
    EXPECT_EQ(s->dGaku(0)->text(), QStringLiteral("     12,000"));   // "###,###,###"
    EXPECT_EQ(s->dKubun(1)->currentText(), QStringLiteral("振  込"));
    EXPECT_EQ(s->dGakukei->text(), QStringLiteral("     15,000"));
    // June is the third fiscal month; nothing sold, so the balance is minus the receipts.
    EXPECT_EQ(panel(s->Results)[2], QStringLiteral("15,000"));
    EXPECT_EQ(panel(s->Refers)[2], QStringLiteral("0"));
    EXPECT_EQ(panel(s->Results)[0], QStringLiteral("0"));
    EXPECT_EQ(s->dZandaka->text().trimmed(), QStringLiteral("-15,000"));
    EXPECT_EQ(s->SimeDay(0)->text(), QStringLiteral("31"));
}

// Enter in the sixth row's amount is a second way to save, and unlike F10 it asks first. Cancel
// must store nothing.
TEST_F(CashScreen, EnterInTheLastAmountAsksBeforeSaving)
{
    for (auto answer : {DialogService::Answer::Cancel, DialogService::Answer::Ok}) {
        const bool ok = answer == DialogService::Answer::Ok;
        SCOPED_TRACE(ok);
        ui::FormRegistry::clear();
        open("Dny");
        // An explicit number keeps the count query below the same for both answers.
        slipNo(QStringLiteral("40"));
        partner(8);
        dialogs.clear();
        dialogs.answerSystem(answer);
        typeRow(0, 2, QString(), QStringLiteral("100"));
        EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 0);   // rows 1 to 5 ask nothing
        s->dKubun(5)->setCurrentIndex(0);
        focusOn(s->dGaku(5));
        guitest::typeText(QStringLiteral("700"));
        guitest::sendKey(Enter);
        ASSERT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 1);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("登録します。\nよろしいですか？"));
        EXPECT_EQ(dialogs.last().first, QStringLiteral("確認"));
        // On OK two rows are stored, 100 from the first row and 700 from the sixth, although the
        // four between them are blank.
        EXPECT_EQ(count("SELECT COUNT(*) FROM Dny WHERE Dno = 40"), ok ? 2 : 0);
        EXPECT_EQ(focus(), s->ebox(0));
        exec("DELETE FROM Dny");
    }
}

// Covers moving between the rows with the arrows, and taking out or inserting a row with F3 and F4
// or with the two row buttons.
TEST_F(CashScreen, RowKeysMoveDeleteAndInsert)
{
    open("Dny");
    slipNo(QString());
    // Down in the last kind stays; Up in the first kind goes to the billing number.
    focusOn(s->dKubun(5));
    guitest::sendKey(Down);
    EXPECT_EQ(focus(), s->dKubun(5));
    focusOn(s->dKubun(0));
    guitest::sendKey(Up);
    EXPECT_EQ(focus(), s->ebox(4));
    // Enter in the billing number formats it and goes to the first kind.
    s->ebox(4)->setText(QStringLiteral("77"));
    guitest::sendKey(Enter);
    EXPECT_EQ(s->ebox(4)->text(), QStringLiteral("    77"));
    EXPECT_EQ(focus(), s->dKubun(0));

    // Row r gets kind r, text r + 1 and amount (r + 1) * 100, so every row can be told apart and
    // the six amounts add up to 2,100.
    auto fill = [&] {
        for (int r = 0; r < 6; ++r) {
            s->dKubun(r)->setCurrentIndex(r);
            s->dNaiyou(r)->setText(QString::number(r + 1));
            s->dGaku(r)->setText(QString::number((r + 1) * 100));
        }
    };
    // One entry per row as text/kind index. An untouched second row reads "2/1" and a blank row
    // "/-1".
    auto texts = [&] {
        QStringList out;
        for (int r = 0; r < 6; ++r)
            out << s->dNaiyou(r)->text() + QLatin1Char('/') + QString::number(s->dKubun(r)->currentIndex());
        return out;
    };
    // The row keys must work alike from each of the three fields of the second row and leave the
    // focus where it was.
    for (QWidget* field : {static_cast<QWidget*>(s->dKubun(1)), static_cast<QWidget*>(s->dNaiyou(1)),
                           static_cast<QWidget*>(s->dGaku(1))}) {
        SCOPED_TRACE(field->objectName().toStdString());
        fill();
        focusOn(field);
        guitest::sendKey(F3);
        // F3 removes the second row, the later ones move up and a blank one closes the end. The
        // total drops by that row's 200, from 2,100 to 1,900.
        EXPECT_EQ(texts(), (QStringList{"1/0", "3/2", "4/3", "5/4", "6/5", "/-1"}));
        EXPECT_EQ(s->dGakukei->text().trimmed(), QStringLiteral("1,900"));
        EXPECT_EQ(focus(), field);
        // Refilled because F3 changed the rows. The focus has not moved, so F4 acts on the same
        // field.
        fill();
        guitest::sendKey(F4);
        // F4 opens a blank row at the focus and pushes the rest down. The sixth row has no place
        // left and is lost, so the total is 2,100 - 600 = 1,500.
        EXPECT_EQ(texts(), (QStringList{"1/0", "/-1", "2/1", "3/2", "4/3", "5/4"}));
        EXPECT_EQ(s->dGakukei->text().trimmed(), QStringLiteral("1,500"));
    }
    // The row buttons act on the row last focused.
    fill();
    focusOn(s->dNaiyou(3));
    // Button 4 deletes like F3: the fifth row moves up into the fourth. Button 5 then inserts a
    // blank row at the same place.
    s->Command(4)->click();
    guitest::flush();
    EXPECT_EQ(texts()[3], QStringLiteral("5/4"));
    EXPECT_EQ(focus(), s->dNaiyou(3));
    s->Command(5)->click();
    EXPECT_EQ(texts()[3], QStringLiteral("/-1"));
}

// A gap between rows must not end the slip: the rows below it still count in the total and are
// stored.
TEST_F(CashScreen, RowsAfterAnEmptyRowAreCountedAndSaved)
{
    open("Dny");
    slipNo(QString());
    partner(8);
    typeRow(0, 1, QString(), QStringLiteral("1000"));
    typeRow(2, 2, QString(), QStringLiteral("500"));
    EXPECT_EQ(s->dGakukei->text().trimmed(), QStringLiteral("1,500"));
    guitest::sendKey(F10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny WHERE Dno = 20"), 2);
    // The slip's third row is stored with Eda 2, so stored rows are numbered without gaps whatever
    // their place on the screen.
    EXPECT_EQ(count("SELECT Kubun FROM Dny WHERE Dno = 20 AND Eda = 2"), 2);
    EXPECT_EQ(money("SELECT NTotal FROM TtoD WHERE TorCode = 8 AND NouCode = 0 AND Getudo = 6"), Currency(1500));
}

// The balance panel and the posting depend on the pair of customer and destination. NouCode 0
// stands for the customer itself, and both pairs get different opening balances here so that a
// mix-up shows.
TEST_F(CashScreen, DestinationsBilledSeparately)
{
    open("Dny");
    slipNo(QString());
    exec("INSERT INTO Tto (TorCode, NouCode, EigCode, Zan) VALUES (7, 1, 1, ?), (7, 0, 1, ?)",
         {Value(Currency(5000)), Value(Currency(9000))});
    // The month rows are all zero, so the balances of 5,000 and 9,000 seen below can only come
    // from Zan.
    for (int g = 1; g <= 13; ++g)
        exec("INSERT INTO TtoD (TorCode, NouCode, EigCode, Getudo, Zenkaigaku, KTotal, ZeiGaku, NTotal) "
             "VALUES (7, 1, 1, ?, 0, 0, 0, 0), (7, 0, 1, ?, 0, 0, 0, 0)",
             {Value(g), Value(g)});
    partner(7);
    // The first entry is the customer itself; the other joins the destination's Ryaku and Tenmei.
    // The second warehouse is left out by its SeiFlag.
    EXPECT_EQ(entries(s->cbox(3)), (QStringList{QStringLiteral("得意先"), QStringLiteral("一倉 東")}));
    EXPECT_EQ(s->cbox(3)->currentIndex(), -1);
    EXPECT_EQ(focus(), s->cbox(3));
    EXPECT_EQ(s->dZandaka->text(), QString());   // not yet: the destination decides
    s->cbox(3)->setCurrentIndex(1);
    guitest::sendKey(Enter);
    EXPECT_EQ(s->dZandaka->text().trimmed(), QStringLiteral("5,000"));
    // The closing day still comes from the customer, 20 in every month, also when a destination is
    // chosen.
    EXPECT_EQ(s->SimeDay(5)->text(), QStringLiteral("20"));
    focusOn(s->cbox(3));
    s->cbox(3)->setCurrentIndex(0);
    guitest::sendKey(Enter);
    EXPECT_EQ(s->dZandaka->text().trimmed(), QStringLiteral("9,000"));

    // Another customer chosen without Enter (the mouse, F6) takes its own destinations.
    focusOn(s->cbox(1));
    Utility::selectByItemData(s->cbox(1), Value(8));
    focusOn(s->cbox(2));
    // Customer 8 has no destinations, so the two entries of customer 7 must be gone once the focus
    // leaves the box.
    EXPECT_EQ(s->cbox(3)->count(), 0);

    // A receipt for the destination is stored with it.
    focusOn(s->cbox(1));
    Utility::selectByItemData(s->cbox(1), Value(7));
    focusOn(s->cbox(2));
    s->cbox(3)->setCurrentIndex(1);
    typeRow(0, 1, QString(), QStringLiteral("800"));
    guitest::sendKey(F10);
    EXPECT_EQ(count("SELECT NouCode FROM Dny WHERE Dno = 20"), 1);
    EXPECT_EQ(money("SELECT Genkin FROM TtoD WHERE TorCode = 7 AND NouCode = 1 AND Getudo = 6"), Currency(800));
    // The 800 is posted to the destination alone; the customer's own ledger row stays at zero.
    EXPECT_EQ(money("SELECT Genkin FROM TtoD WHERE TorCode = 7 AND NouCode = 0 AND Getudo = 6"), Currency(0));
}

// The payment side of the partner handling: supplier ledgers in Tsi and TsiD, no destination step,
// and a closing day that depends on SimeFlag.
TEST_F(CashScreen, PaymentsSkipTheDestinationAndTakeTheSuppliersClosingDay)
{
    open("Dsh");
    slipNo(QString());
    exec("INSERT INTO Tsi (SirCode, EigCode, Zan) VALUES (5, 1, 0), (6, 1, 0)");
    // Supplier 5 gets 100 in KTotal and 10 in ZeiGaku every month, supplier 6 gets zeros. The
    // parameters follow the order of the question marks, hence the month twice.
    for (int g = 1; g <= 13; ++g)
        exec("INSERT INTO TsiD (SirCode, EigCode, Getudo, Zenkaigaku, KTotal, ZeiGaku, NTotal) "
             "VALUES (5, 1, ?, 0, ?, ?, 0), (6, 1, ?, 0, 0, 0, 0)",
             {Value(g), Value(Currency(100)), Value(Currency(10)), Value(g)});
    struct Case {
        int supplier;
        const char* sime;   // SimeFlag 2: its own day; 1: the company's
    };
    for (const Case& c : {Case{5, "15"}, Case{6, "31"}}) {
        SCOPED_TRACE(c.supplier);
        partner(c.supplier);
        EXPECT_EQ(focus(), s->cbox(2));   // past the hidden destination to the staff
        EXPECT_EQ(s->SimeDay(0)->text(), QString::fromUtf8(c.sime));
        EXPECT_EQ(s->SimeDay(11)->text(), QString::fromUtf8(c.sime));
        // The reference figure is goods plus tax, 100 + 10 = 110.
        EXPECT_EQ(panel(s->Refers)[0], c.supplier == 5 ? QStringLiteral("110") : QStringLiteral("0"));
    }
    // The loop ended on supplier 6, so the payment is saved for that one, under the offered number
    // 7.
    typeRow(0, 2, QStringLiteral("支払"), QStringLiteral("2500"));
    guitest::sendKey(F10);
    EXPECT_EQ(money("SELECT sGaku FROM Dsh WHERE Dno = 7 AND SirCode = 6"), Currency(2500));
    // Kind 2 is the cheque, which posts to Kogite.
    EXPECT_EQ(money("SELECT Kogite FROM TsiD WHERE SirCode = 6 AND Getudo = 6"), Currency(2500));
}

// Calls the form's key handler directly instead of sending a key event, and expects what Enter in
// the box gives: the padded number and either the stored slip or an empty new one.
TEST_F(CashScreen, PublicEnterOnTheSlipNumber)
{
    row("Dny", 25, 1, QDate(2024, 6, 10), 8, 1, 5000);
    row("Dny", 25, 2, QDate(2024, 6, 10), 8, 4, 2500);
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        if (!stored)
            exec("DELETE FROM Dny");
        ui::FormRegistry::clear();
        open("Dny");
        s->ebox(0)->setText(QStringLiteral("25"));
        int key = Enter;
        s->ebox_KeyDown(0, key, 0);
        guitest::flush();
        EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("    25"));
        EXPECT_EQ(s->slipMode(), stored ? CashMode::Edit : CashMode::New);
        // 5,000 + 2,500 for the stored slip; a new slip shows no total at all, not a zero.
        EXPECT_EQ(s->dGakukei->text().trimmed(), stored ? QStringLiteral("7,500") : QString());
        EXPECT_EQ(s->dKubun(1)->currentText(), stored ? QStringLiteral("手  形") : QString());
        EXPECT_EQ(s->cbox(1)->currentText(), stored ? QStringLiteral("八商店") : QString());
    }
}

// While a stored slip is shown, keys that would normally move a combo's selection must leave its
// header alone.
TEST_F(CashScreen, AShownSlipsHeaderCombosIgnoreMovingKeys)
{
    // The slip carries destination 1, so that the destination box too has a selection that could
    // move.
    row("Dny", 25, 1, QDate(2024, 6, 10), 7, 1, 5000, 1, 1);
    open("Dny");
    slipNo(QStringLiteral("25"));
    for (int c : {0, 1, 2, 3}) {
        for (int k : {End, Home, PageDown, PageUp, Right, Left, Delete}) {
            SCOPED_TRACE(testing::Message() << "cbox " << c << " key " << k);
            focusOn(s->cbox(c));
            const int before = s->cbox(c)->currentIndex();
            // Guards the check itself: a box without a selection could stay at -1 and pass without
            // proving anything.
            ASSERT_GE(before, 0);
            guitest::sendKey(k);
            EXPECT_EQ(s->cbox(c)->currentIndex(), before);
        }
    }
    // A new slip's combos take those keys.
    slipNo(QStringLiteral("26"));
    focusOn(s->cbox(2));
    guitest::sendKey(End);
    // The counter-check: on a new slip End does jump to the last entry, so the lock above belongs
    // to the shown slip and not to the combos in general.
    EXPECT_EQ(s->cbox(2)->currentIndex(), s->cbox(2)->count() - 1);
}

// Deletion goes by the slip that was opened, not by the number standing in the box, and happens
// only after OK.
TEST_F(CashScreen, DeletingAskesAndActsOnlyOnTheShownSlip)
{
    row("Dny", 25, 1, QDate(2024, 6, 10), 8, 1, 5000);
    open("Dny");
    // A new slip has nothing to delete: no question.
    slipNo(QStringLiteral("25"));
    slipNo(QStringLiteral("30"));
    // The screen holds the new slip 30 while the box reads 25 without Enter. F2 must not touch the
    // stored slip 25.
    s->ebox(0)->setText(QStringLiteral("25"));
    guitest::sendKey(F2);
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny"), 1);

    slipNo(QStringLiteral("25"));
    dialogs.answerSystem(DialogService::Answer::Cancel);
    guitest::sendKey(F2);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("この伝票を削除してよろしいですか？"));
    EXPECT_EQ(dialogs.last().first, QStringLiteral("Quorvel"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny"), 1);

    // The button asks the same and keeps the screen.
    dialogs.answerSystem(DialogService::Answer::Ok);
    s->DeleteSlip->click();
    guitest::flush();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny"), 0);
    EXPECT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 2);
    // The button removes the slip from the table but leaves its rows on the screen, which is what
    // lets F10 store it again below.
    EXPECT_EQ(s->dGaku(0)->text().trimmed(), QStringLiteral("5,000"));
    // Deleting takes the amount back out of the ledger. row() had never posted it, so the total
    // goes from nothing to -5,000.
    EXPECT_EQ(money("SELECT Genkin FROM TtoD WHERE TorCode = 8 AND NouCode = 0 AND Getudo = 6"), Currency(-5000));
    // F2 on OK cancels and clears.
    guitest::sendKey(F10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny WHERE Dno = 25"), 1);
    slipNo(QStringLiteral("25"));
    // The OK given for the button still answers this question, as no other answer has been set
    // since.
    guitest::sendKey(F2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny"), 0);
    // After F2 the number box is empty, unlike after a save, where the next number is offered.
    EXPECT_EQ(s->ebox(0)->text(), QString());
    EXPECT_EQ(s->dGaku(0)->text(), QString());
}

// Registers an opening balance twice: first for a customer without a ledger, then as a change,
// with sales in between that later months have to carry on.
TEST_F(CashScreen, CarryOverCreatesTheLedgerAndMovesEveryLaterMonth)
{
    open("Dny");
    slipNo(QString());
    partner(8);
    EXPECT_EQ(s->dZandaka->text(), QStringLiteral("          -"));
    // Twelve blanks, not zeros: without a ledger there are no month figures to show.
    EXPECT_EQ(panel(s->Refers), QStringList(12, QString()));

    focusOn(s->dKurikoshi);
    s->dKurikoshi->setText(QStringLiteral("100,000"));
    // With the focus in the carry-over box F10 registers the carry-over instead of saving the
    // slip.
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("繰越しを登録しました。")});
    EXPECT_EQ(s->dKurikoshi->text(), QStringLiteral("    100,000"));
    EXPECT_EQ(s->dZandaka->text().trimmed(), QStringLiteral("100,000"));
    // The zeros that replace the blanks show that the month rows now exist.
    EXPECT_EQ(panel(s->Refers), QStringList(12, QStringLiteral("0")));
    EXPECT_EQ(panel(s->Results), QStringList(12, QStringLiteral("0")));
    EXPECT_EQ(focus(), s->ebox(0));

    // Changes May alone and leaves the later openings as they were, so the figures checked below
    // must come from the second registration.
    exec("UPDATE TtoD SET KTotal = ?, ZeiGaku = ? WHERE TorCode = 8 AND Getudo = 5",
         {Value(Currency(20000)), Value(Currency(2000))});
    focusOn(s->dKurikoshi);
    // Blanks around the number are accepted, as the thousands separator was above.
    s->dKurikoshi->setText(QStringLiteral(" 150000 "));
    guitest::sendKey(F10);
    EXPECT_EQ(panel(s->Refers)[1], QStringLiteral("22,000"));
    // 150,000 carried over plus May's 20,000 + 2,000 gives 172,000.
    EXPECT_EQ(s->dZandaka->text().trimmed(), QStringLiteral("172,000"));
    // May opens with the carry-over, since its own sales count only from the next month on. June
    // opens with 172,000, and so does month 3: March comes after May in the fiscal year although
    // its number is smaller.
    EXPECT_EQ(money("SELECT Zenkaigaku FROM TtoD WHERE TorCode = 8 AND Getudo = 5"), Currency(150000));
    EXPECT_EQ(money("SELECT Zenkaigaku FROM TtoD WHERE TorCode = 8 AND Getudo = 6"), Currency(172000));
    EXPECT_EQ(money("SELECT Zenkaigaku FROM TtoD WHERE TorCode = 8 AND Getudo = 3"), Currency(172000));
    EXPECT_EQ(money("SELECT Zenkaigaku FROM TtoD WHERE TorCode = 8 AND Getudo = 13"), Currency(172000));
}

// Two refusals in the order they can occur: no supplier chosen, then an amount that is not a
// number. Neither may create ledger rows.
TEST_F(CashScreen, CarryOverRefusals)
{
    open("Dsh");
    slipNo(QString());
    focusOn(s->dKurikoshi);
    s->dKurikoshi->setText(QStringLiteral("5000"));
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("仕入先が記入されていません。")});
    partner(5);
    focusOn(s->dKurikoshi);
    s->dKurikoshi->setText(QStringLiteral("5千"));
    // Alerts add up in the fake, so the first refusal is cleared before the second is compared as
    // a whole list.
    dialogs.clear();
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("繰越金額が不正です。")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM TsiD"), 0);
}

// Recalling a receipt restores its destination from the stored NouCode. No ledger rows are
// inserted here, so the name does not depend on them.
TEST_F(CashScreen, AStoredReceiptShowsItsDestination)
{
    // destination 0 against one billed separately: the customer's rows hold neither.
    open("Dny");
    row("Dny", 25, 1, QDate(2024, 6, 10), 7, 1, 5000, 1, 1);
    slipNo(QStringLiteral("25"));
    EXPECT_EQ(s->cbox(3)->currentText(), QStringLiteral("一倉 東"));
}

// --- the pick list ---------------------------------------------------------------------------------------

class CashPickList : public CashScreen {
protected:
    // F6 in the slip number: category Enter (or Esc), partner Enter (or Esc), then the list.
    void pick(bool categoryEsc, bool partnerEsc, std::function<void(CasherList_frm*)> inList)
    {
        // Reset on every call, since one test picks several times and the flag must speak for the
        // last one.
        listShown = false;
        // Each handler is set before the key that opens its dialog, because a modal dialog keeps
        // control until it closes. The handlers therefore nest: category, then partner, then list.
        // Esc returns early and leaves the later ones unset.
        guitest::whenModal([=, this](QWidget*) {
            if (categoryEsc) {
                guitest::sendKey(Escape);
                return;
            }
            guitest::whenModal([=, this](QWidget*) {
                if (partnerEsc) {
                    guitest::sendKey(Escape);
                    return;
                }
                guitest::whenModal([=, this](QWidget* w) {
                    listShown = true;
                    // The cast gives null if some other dialog came up; the callback has to check
                    // before using the list.
                    inList(qobject_cast<CasherList_frm*>(w));
                });
                guitest::sendKey(Enter);
            });
            guitest::sendKey(Enter);
        });
        EXPECT_TRUE(guitest::showAndActivate(s));
        focusOn(s->ebox(0));
        guitest::sendKey(F6);
        // The dialogs took the activation with them; the form needs it back before a test can
        // check the focus.
        EXPECT_TRUE(guitest::showAndActivate(s));
        guitest::flush();
    }
    // True once the third dialog has come up, so a test can tell a cancelled pick from a list that
    // was shown.
    bool listShown = false;
};

// The rows are chosen so that date and number disagree: slip 7 is dated later than slip 9 and must
// come first. Slip 7 has two rows but is listed once, and slips 8 and 6 drop out by office and by
// customer.
TEST_F(CashPickList, ListsThePartnersSlipsOfTheOfficeNewestFirst)
{
    row("Dny", 9, 1, QDate(2024, 4, 15), 7, 1, 100);
    row("Dny", 7, 1, QDate(2024, 4, 20), 7, 1, 200);
    row("Dny", 7, 2, QDate(2024, 4, 20), 7, 2, 300);
    row("Dny", 8, 1, QDate(2024, 4, 25), 7, 1, 300, 2);   // another office
    row("Dny", 6, 1, QDate(2024, 4, 25), 8, 1, 300);      // another customer
    open("Dny");
    QStringList rows;
    pick(false, false, [&](CasherList_frm* list) {
        ASSERT_NE(list, nullptr);
        // Row 0 is the heading, so the first slip is at row 1.
        for (int r = 0; r < list->List->rows(); ++r)
            rows << list->List->textMatrix(r, 0) + QLatin1Char('|') + list->List->textMatrix(r, 1);
        // One step down from slip 7 to slip 9; Enter then opens it in the form as if its number
        // had been entered.
        guitest::sendKey(Down);
        guitest::sendKey(Enter);
    });
    EXPECT_TRUE(listShown);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("番号|日付"), QStringLiteral("7|2024 年 4 月 20 日 土曜"),
                                 QStringLiteral("9|2024 年 4 月 15 日 月曜")}));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("     9"));
    EXPECT_EQ(s->slipMode(), CashMode::Edit);
    EXPECT_EQ(focus(), s->ebox(1));
}

// Leaving the pick at any stage must keep the typed number and the empty mode. The number is set
// without Enter, so no slip is open beforehand.
TEST_F(CashPickList, NothingPickedChangesNothing)
{
    open("Dny");
    s->ebox(0)->setText(QStringLiteral("44"));
    for (auto [catEsc, partEsc] : {std::pair{true, false}, std::pair{false, true}}) {
        pick(catEsc, partEsc, [](CasherList_frm*) {});
        EXPECT_FALSE(listShown);
        EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("44"));
        EXPECT_EQ(s->slipMode(), CashMode::Empty);
    }
    // A partner without slips: one empty row; Enter there takes nothing.
    pick(false, false, [](CasherList_frm* list) {
        // The heading and one blank row.
        EXPECT_EQ(list->List->rows(), 2);
        guitest::sendKey(Enter);
    });
    EXPECT_TRUE(listShown);
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("44"));
    EXPECT_EQ(s->slipMode(), CashMode::Empty);
}


// Two limits work together: the boxes hold eleven characters however text gets in, and the save
// refuses amounts that Currency cannot hold.
TEST_F(CashScreen, AmountsAndTheCarryOverHoldTheirLengthAndTheMoneyRange)
{
    open("Dny");
    slipNo(QString());
    partner(8);
    const QString digits20 = QStringLiteral("90000000000000000000");
    // Pasted or typed beyond eleven characters: the first eleven stay.
    typeRow(0, 1, QString(), QString());
    focusOn(s->dGaku(0));
    // Selected first, so that the paste replaces the content instead of adding to it.
    s->dGaku(0)->selectAll();
    QApplication::clipboard()->setText(digits20);
    guitest::sendKey('V', ui::shift::Ctrl);
    EXPECT_EQ(s->dGaku(0)->text(), QStringLiteral("90000000000"));
    guitest::sendKey(Enter);
    typeRow(1, 1, QString(), digits20);
    // Both rows were cut to 90,000,000,000, one by the paste and one while typing, and they add up
    // to twice that.
    EXPECT_EQ(s->dGakukei->text().trimmed(), QStringLiteral("180,000,000,000"));
    guitest::sendKey(F10);
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(money("SELECT Genkin FROM TtoD WHERE TorCode = 8 AND Getudo = 6"), Currency::fromUnits(180000000000));
    // The table holds money scaled by 10,000: 90,000,000,000 becomes 900,000,000,000,000 in the
    // raw column.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny WHERE NGaku = 900000000000000"), 2);

    // A figure outside the money range (set by the program, beyond any box) is refused, named
    // and focused; nothing is stored.
    slipNo(QString());
    partner(8);
    typeRow(0, 1, QString(), QStringLiteral("5"));
    // setText from code is not held to eleven characters. 10^15 scaled by 10,000 is 10^19, above
    // the 64-bit limit of about 9.22 * 10^18.
    s->dGaku(1)->setText(QStringLiteral("1000000000000000"));
    Utility::selectByItemData(s->dKubun(1), Value(1));
    dialogs.clear();
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("2行目の金額が大きすぎます。")});
    EXPECT_EQ(focus(), s->dGaku(1));
    // Still the two rows of the first slip: the valid first row of the refused one was not stored
    // either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dny"), 2);

    // The carry-over takes eleven characters however they come.
    focusOn(s->dKurikoshi);
    s->dKurikoshi->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("12345678901234567890"));
    // Shift+Insert is the other paste key and has to obey the same length.
    guitest::sendKey(Insert, ui::shift::Shift);
    EXPECT_EQ(s->dKurikoshi->text(), QStringLiteral("12345678901"));
    dialogs.clear();
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("繰越しを登録しました。")});
    // April is the first fiscal month, so its opening is the carry-over itself.
    EXPECT_EQ(money("SELECT Zenkaigaku FROM TtoD WHERE TorCode = 8 AND Getudo = 4"), Currency::fromUnits(12345678901));
}

// Asks the store's input check directly, without a form, because amounts this close to the limit
// do not fit into the eleven characters of a box.
TEST_F(CashScreen, ARowOrATotalOutsideTheRangeIsRefusedBeforeTheSave)
{
    slips::CashStore store(slips::CashTable::Dny);
    slips::CashSlip slip;
    slip.slipNo = QStringLiteral("30");
    slip.year = QStringLiteral("2024");
    slip.month = QStringLiteral("6");
    slip.day = QStringLiteral("3");
    slip.partner = 8;
    // The largest amount Currency can hold, taken from the raw 64-bit value.
    const Currency top = Currency::fromRaw(std::numeric_limits<int64_t>::max());
    slip.rows[0] = {1, QString(), Currency(5), true};
    slip.rows[1] = {1, QString(), top, false};   // the conversion had to clamp
    auto r = store.checkInput(slip, CashMode::New, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message, QStringLiteral("2行目の金額が大きすぎます。"));
    EXPECT_EQ(r->field, slips::CashField::Amount);
    // The row in the result counts from 0, while the message counts from 1.
    EXPECT_EQ(r->row, 1);
    // The flag now says the amount itself converted, so only the running total, 5 + top, goes over
    // the limit; the message names the row where that happens.
    slip.rows[1] = {1, QString(), top, true};   // in range, but the sum is not
    r = store.checkInput(slip, CashMode::New, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message, QStringLiteral("2行目で合計金額が大きすぎます。"));
    // The exact boundary: 5 + (top - 5) equals top, which still fits, so the check returns no
    // refusal.
    slip.rows[1] = {2, QString(), top - Currency(5), true};
    EXPECT_FALSE(store.checkInput(slip, CashMode::New, 0));
}

} // namespace
