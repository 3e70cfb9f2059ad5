// The company record screen driven with real keys: what it shows, the checks and derivations
// of the fiscal period, the ways to save (and the tax switch they carry into UserOP and the
// globals), and the keys that are refused.
#include "entry/Kaisya_frm.h"

#include "common/Global.h"
#include "support/MenuFixture.h"
#include "common/dbAccess.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace ui::key;

// Loads the company screen over a fresh work folder, drives it with focus changes and keys, and
// judges the result by the boxes, the recorded dialogs, the stored rows and the globals. A test
// first arranges the database and the globals, then calls load(), because the screen takes its
// values from both as it opens. The tests then use the screen through s and read back Com and
// UserOP through com() and option(). A key that closes the screen ends the use of s, so from there
// on the checks turn to open(), the database and the globals.
class KaisyaFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A function-local static is initialised once per process, so the comma expression sets
        // the fonts up for the first test alone and merely supplies true as the value.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        folder.open();
        // The globals outlive a test, and saves as well as some tests change them, so the year,
        // calendar and tax values are assigned again before each one. Most expected values below
        // follow from them: year 2024, western years, 8 changing to 10 after 30 September 2019.
        Global::gNendo = 2024;
        Global::gWareki = 2;
        Global::gZeiritu = Currency(8);
        Global::gNewZeiritu = Currency(10);
        Global::gZeiChangeDate = QDate(2019, 9, 30);
    }
    void TearDown() override
    {
        ui::FormRegistry::clear();
        guitest::flush();
    }

    void load()
    {
        // The registry holds the form and s is a plain pointer to it, which the fixture does not
        // delete. Anything the screen should show must be in place before this call.
        s = ui::FormRegistry::load<Kaisya_frm>();
        ASSERT_TRUE(guitest::showAndActivate(s));
        guitest::flush();
        // A failed ASSERT in a helper returns from the helper alone; the calling test carries on
        // with its next statement.
        ASSERT_EQ(focus(), s->ebox(0));
    }
    void focusBox(int i)
    {
        // The flush lets the focus events run before the caller sends a key, and the check proves
        // that the box really took the focus, since a key sent elsewhere would test the wrong
        // field.
        s->ebox(i)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->ebox(i));
    }
    void focusCombo(int i)
    {
        s->cbox(i)->setFocus();
        guitest::flush();
        ASSERT_EQ(focus(), s->cbox(i));
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    static Value com(const char* field)
    {
        // A column name cannot be a bound parameter, so it is joined into the statement; callers
        // pass literals. There is no WHERE because Com holds a single record.
        return dbAccess::gDB.scalar(QStringLiteral("SELECT ") + QString::fromLatin1(field)
                                    + QStringLiteral(" FROM Com"));
    }
    static void setCom(const char* field, const Value& v)
    {
        // The value is bound, unlike the column name, so text, numbers and currency go in with
        // their own types.
        dbAccess::gDB.execute(QStringLiteral("UPDATE Com SET ") + QString::fromLatin1(field)
                                  + QStringLiteral(" = ?"),
                              {v});
    }
    static QString option(int code)
    {
        // The options are kept as text, so a rate is compared as "10" and a date as "20240229".
        return dbAccess::gDB.scalar(QStringLiteral("SELECT contents FROM UserOP WHERE Code = ?"), {Value(code)})
            .toText();
    }
    // Tells a save that closes the screen from one that stays, without touching s, which is no
    // longer usable once the form is gone.
    bool open() const { return ui::FormRegistry::isLoaded<Kaisya_frm>(); }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    Kaisya_frm* s = nullptr;
};

TEST_F(KaisyaFrmTest, ShowsTheRecordTheDerivedMonthsAndTheTaxSwitch)
{
    // The 21st lies after the closing day 20, so the first month moves on from April to 05. The
    // last month is simply the month of the period end, 04.
    setCom("SKai", Value(QStringLiteral("20240421")));
    setCom("EKai", Value(QStringLiteral("20250420")));
    setCom("Sime", Value(20));
    // Raw currency counts ten-thousandths: 125000 / 10000 = 12.5, which the box shows with two
    // decimals and a leading blank.
    setCom("Kake2", Value(Currency::fromRaw(125000)));   // 12.5
    setCom("HsuType", Value(3));
    // The stored value selects the list entry that carries it, not a row position; an account type
    // of 0, as in cbox(4), selects the blank entry.
    setCom("shurui2", Value(2));
    setCom("Bank2", Value(QStringLiteral("みずほ")));
    load();
    EXPECT_EQ(s->caption(), QStringLiteral("会社マスター"));
    EXPECT_EQ(s->mode->caption(), QStringLiteral("参照"));
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("株式会社サンプル商事"));
    EXPECT_EQ(s->ebox(1)->text(), QString());   // Null shows empty
    EXPECT_EQ(s->ebox(30)->text(), QStringLiteral("  1"));
    EXPECT_EQ(s->ebox(8)->text(), QStringLiteral("20240421"));
    EXPECT_EQ(s->start->text(), QStringLiteral("05"));
    EXPECT_EQ(s->fin->text(), QStringLiteral("04"));
    EXPECT_EQ(s->ebox(10)->text(), QStringLiteral("20"));
    EXPECT_EQ(s->ebox(13)->text(), QStringLiteral(" 12.50"));
    EXPECT_EQ(s->cbox(1)->currentText(), QStringLiteral("百円未満"));
    EXPECT_EQ(s->cbox(3)->currentText(), QStringLiteral("西暦"));
    EXPECT_EQ(s->cbox(4)->currentIndex(), 0);   // 0: the blank entry
    EXPECT_EQ(s->cbox(5)->currentText(), QStringLiteral("当座"));
    EXPECT_EQ(s->ebox(21)->text(), QStringLiteral("みずほ"));
    EXPECT_EQ(s->ebox(31)->text(), QStringLiteral("2019"));
    EXPECT_EQ(s->ebox(32)->text(), QStringLiteral(" 9"));
    EXPECT_EQ(s->ebox(33)->text(), QStringLiteral("30"));
    // 30 September 2019 was a Monday; the label is worked out from the switch date and has no
    // column behind it.
    EXPECT_EQ(s->weekday->text(), QStringLiteral("月曜"));
    EXPECT_EQ(s->ebox(17)->text(), QStringLiteral(" 8.00"));
    EXPECT_EQ(s->ebox(34)->text(), QStringLiteral("10.00"));
}

TEST_F(KaisyaFrmTest, LeavingTheStartDerivesFirstMonthAndPeriodEnd)
{
    struct Case {
        const char* sKai;
        const char* closingDay;
        int nendo;
        const char* start;
        const char* eKai;
        const char* fin;
    };
    // The period end is one year after the start less one day, so 1 March 2024 gives 28 February
    // 2025, while 1 March 2023 gives 29 February 2024, a leap day. The first month moves on when
    // the start day is past the closing day: 21 > 20 turns April into 05, 1 <= 20 leaves it 04.
    const Case cases[] = {
        {"20240421", "20", 2024, "05", "20250420", "04"},
        {"20240401", "20", 2024, "04", "20250331", "03"},
        {"20241001", "31", 2024, "10", "20250930", "09"},
        {"20240301", "31", 2024, "03", "20250228", "02"},
        {"20230301", "31", 2023, "03", "20240229", "02"},
        {"20240430", "31", 2024, "04", "20250429", "04"},   // 31 never advances
        {"20240401", "", 2024, "05", "20250331", "03"},     // no closing day always does
        {"20241221", "20", 2024, "01", "20251220", "12"},   // 13 becomes 1
    };
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sKai);
        // A start outside the open fiscal year is refused, so the year has to follow the case; the
        // 2023 row would otherwise raise an alert and derive nothing.
        Global::gNendo = c.nendo;
        // The closing day goes in before the start box is left, because the derivation reads it at
        // that moment.
        s->ebox(10)->setText(QString::fromLatin1(c.closingDay));
        focusBox(8);
        s->ebox(8)->setText(QString::fromLatin1(c.sKai));
        guitest::sendKey(Enter);
        EXPECT_EQ(focus(), s->ebox(9));
        EXPECT_EQ(s->start->text(), QString::fromLatin1(c.start));
        EXPECT_EQ(s->ebox(9)->text(), QString::fromLatin1(c.eKai));
        EXPECT_EQ(s->fin->text(), QString::fromLatin1(c.fin));
    }
    // The dialogs are not cleared inside the loop, so this one check covers all the cases.
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    // The end box sets fin alone, unchecked.
    s->ebox(9)->setText(QStringLiteral("20250715"));
    // The last pass left the focus in the end box, so Enter leaves that box. The start is still
    // 20241221, which does not match an end of 20250715, yet no check objects and the last month
    // becomes 07.
    guitest::sendKey(Enter);
    EXPECT_EQ(s->fin->text(), QStringLiteral("07"));
}

TEST_F(KaisyaFrmTest, AWrongStartIsRefusedAndTheCursorStays)
{
    const std::pair<const char*, QString> cases[] = {
        {"20240231", Kaisya_frm::BadStartMessage},    // no such day
        {"2024041", Kaisya_frm::BadStartMessage},     // seven digits
        {"20241301", Kaisya_frm::BadStartMessage},    // month 13
        {"2024-4-1", Kaisya_frm::BadStartMessage},
        {"20230401", Kaisya_frm::OtherYearMessage},   // not the fiscal year
    };
    load();
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        // Clearing the recorded dialogs lets the comparison below demand exactly one alert for
        // this case, not a pile of earlier ones.
        dialogs.clear();
        focusBox(8);
        s->ebox(8)->setText(QString::fromLatin1(text));
        guitest::sendKey(Enter);
        EXPECT_EQ(dialogs.alerts(), QStringList{message});
        EXPECT_EQ(focus(), s->ebox(8));
        // The refused text is left fully selected, so the next typing replaces it.
        EXPECT_EQ(s->ebox(8)->selectedText(), s->ebox(8)->text());
        // The three derived fields still show the values of the stored period 20240401 to
        // 20250331; a refused start must not leave half of them recalculated.
        EXPECT_EQ(s->start->text(), QStringLiteral("04"));
        EXPECT_EQ(s->ebox(9)->text(), QStringLiteral("20250331"));
        EXPECT_EQ(s->fin->text(), QStringLiteral("03"));
    }
    // F10 in the box checks as leaving would: nothing saved, the screen stays.
    dialogs.clear();
    // The focus is still in the start box after the last refusal, so F10 meets the bad value in
    // the very box it is pressed in.
    s->ebox(8)->setText(QStringLiteral("20230401"));
    guitest::sendKey(F10);
    EXPECT_EQ(dialogs.alerts(), QStringList{Kaisya_frm::OtherYearMessage});
    EXPECT_TRUE(open());
    EXPECT_EQ(com("SKai").toText(), QStringLiteral("20240401"));
    // Esc leaves without a word.
    dialogs.clear();
    // The box still holds the refused start, so this also shows that Esc skips the check that
    // holds back Enter and F10.
    guitest::sendKey(Escape);
    EXPECT_FALSE(open());
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

// The plain layout after a year-end with the old year open: its one Com holds the new year's
// period, which keeps its year; it is not moved back to the open year.
TEST_F(KaisyaFrmTest, ThePlainLayoutsSharedPeriodKeepsItsYearWhileAnOldYearIsOpen)
{
    // SetUp leaves the open year at 2024, while the record below holds a period starting in 2025.
    // The two years must differ for the test to mean anything.
    Global::gNendoFile = false;
    setCom("SKai", Value(QStringLiteral("20250401")));
    setCom("EKai", Value(QStringLiteral("20260331")));
    load();
    // The year that counts here is the record's 2025: 20240501 is refused although it matches the
    // open year, and 20250501 is accepted although it does not. The refused case sits in the
    // middle to show that it does not disturb the following one.
    const std::pair<const char*, QStringList> cases[] = {
        {"20250401", {}},
        {"20240501", {Kaisya_frm::OtherYearMessage}},
        {"20250501", {}},
    };
    for (const auto& [text, alerts] : cases) {
        SCOPED_TRACE(text);
        dialogs.clear();
        focusBox(8);
        s->ebox(8)->setText(QString::fromLatin1(text));
        guitest::sendKey(Enter);
        EXPECT_EQ(dialogs.alerts(), alerts);
    }
    // Values derived from the last accepted start: 1 May 2025 plus a year less a day is 30 April
    // 2026.
    EXPECT_EQ(s->ebox(9)->text(), QStringLiteral("20260430"));
    EXPECT_EQ(s->start->text(), QStringLiteral("05"));
}

TEST_F(KaisyaFrmTest, RecFieldSavesEveryFieldTheSwitchAndTheGlobalsThenCloses)
{
    load();
    s->ebox(1)->setText(QStringLiteral("本店"));
    s->ebox(3)->setText(QStringLiteral("03-1234-5678"));
    // Each of these characters counts two bytes, so the 30-byte column keeps 15 of the 20; setText
    // bypasses typing, which leaves the cut to the save.
    s->ebox(6)->setText(QString(20, QChar(u'あ')));   // 40 bytes into 30
    // Must precede Enter in the start box: with closing day 20 a start on the 21st gives first
    // month 5, which is checked below as sTuki.
    s->ebox(10)->setText(QStringLiteral("20"));
    focusBox(8);
    s->ebox(8)->setText(QStringLiteral("20240421"));
    // Leaving the box is what fills the period end; the EKai expected below was not entered
    // anywhere.
    guitest::sendKey(Enter);
    s->ebox(11)->setText(QStringLiteral("10"));
    s->ebox(12)->setText(QStringLiteral("95.5"));
    s->ebox(17)->setText(QStringLiteral("8"));
    s->ebox(34)->setText(QStringLiteral("10"));
    s->ebox(31)->setText(QStringLiteral("2024"));
    s->ebox(32)->setText(QStringLiteral("2"));
    s->ebox(33)->setText(QStringLiteral("31"));   // read as the month's last day
    // What is stored is the entry's own value, not its row: row 2 of cbox(0) is saved as 3 and row
    // 1 of cbox(2) as 2. In cbox(7) row 0 is the blank entry with value 0, so row 1 is saved as 1.
    s->cbox(0)->setCurrentIndex(2);
    s->cbox(2)->setCurrentIndex(1);
    s->cbox(7)->setCurrentIndex(1);
    s->ebox(27)->setText(QStringLiteral("りそな"));
    s->ebox(29)->setText(QStringLiteral("1234567"));
    s->ebox(2)->clear();
    s->RecField->setFocus();
    guitest::flush();
    guitest::sendKey(Enter);

    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_FALSE(open());
    EXPECT_EQ(com("Tenmei").toText(), QStringLiteral("本店"));
    EXPECT_EQ(com("Ryaku").toText(), QStringLiteral(" "));   // empty is one blank
    EXPECT_EQ(com("Tel").toText(), QStringLiteral("03-1234-5678"));
    EXPECT_EQ(com("Addr1").toText(), QString(15, QChar(u'あ')));
    EXPECT_EQ(com("SKai").toText(), QStringLiteral("20240421"));
    EXPECT_EQ(com("EKai").toText(), QStringLiteral("20250420"));
    EXPECT_EQ(com("sTuki").toLong(), 5);
    EXPECT_EQ(com("Ki").toLong(), 1);
    EXPECT_EQ(com("Sime").toLong(), 20);
    EXPECT_EQ(com("sDate").toLong(), 10);
    EXPECT_EQ(com("Zeituuchi").toLong(), 3);
    EXPECT_EQ(com("Hsu").toLong(), 2);
    EXPECT_EQ(com("HsuType").toLong(), 1);
    // 95.5 in ten-thousandths is 955000.
    EXPECT_EQ(com("Kake1").toCurrency(), Currency::fromRaw(955000));
    EXPECT_EQ(com("Kake2").toCurrency(), Currency());
    EXPECT_EQ(com("Zeiritu").toCurrency(), Currency(8));
    EXPECT_EQ(com("Bank4").toText(), QStringLiteral("りそな"));
    EXPECT_EQ(com("shurui4").toLong(), 1);
    EXPECT_EQ(com("shurui1").toLong(), 0);
    EXPECT_EQ(com("koza4").toText(), QStringLiteral("1234567"));
    EXPECT_EQ(com("Mise1").toText(), QStringLiteral(" "));
    // The save rewrites the one record and must not add a second, since the reads of Com rely on
    // there being one.
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Com")).toLong(), 1);
    EXPECT_EQ(option(Kaisya_frm::SwitchDateCode), QStringLiteral("20240229"));
    EXPECT_EQ(option(Kaisya_frm::NewRateCode), QStringLiteral("10"));
    // The same save carries the switch into the running program: the globals change at once,
    // without a restart or a reload.
    EXPECT_EQ(Global::gZeiChangeDate, QDate(2024, 2, 29));
    EXPECT_EQ(Global::gZeiritu, Currency(8));
    EXPECT_EQ(Global::gNewZeiritu, Currency(10));
}

TEST_F(KaisyaFrmTest, EraYearsAndANewRateOfZero)
{
    // With 1 the year box works in era years: 1997 is Heisei 9, shown right-aligned in four
    // places.
    Global::gWareki = 1;
    Global::gZeiChangeDate = QDate(1997, 3, 31);
    // Removes the row of the new rate, so the save has nothing to update and has to insert it.
    dbAccess::gDB.execute(QStringLiteral("DELETE FROM UserOP WHERE Code = 726"));
    load();
    EXPECT_EQ(s->ebox(31)->text(), QStringLiteral("   9"));
    EXPECT_EQ(s->ebox(32)->text(), QStringLiteral(" 3"));
    EXPECT_EQ(s->ebox(33)->text(), QStringLiteral("31"));

    s->ebox(31)->setText(QStringLiteral("9"));
    s->ebox(32)->setText(QStringLiteral("4"));
    focusBox(33);
    s->ebox(33)->setText(QStringLiteral("31"));
    guitest::sendKey(Enter);   // the day box rebuilds the date: 30 April Heisei 9
    EXPECT_EQ(s->ebox(33)->text(), QStringLiteral("30"));
    EXPECT_EQ(s->weekday->text(), QStringLiteral("水曜"));
    EXPECT_EQ(focus(), s->ebox(17));

    // Back to March, where 31 is a real day, so the date is stored as 19970331 without being
    // pulled in. The boxes are set without being left, which shows that the save reads them
    // itself.
    s->ebox(32)->setText(QStringLiteral("3"));
    s->ebox(33)->setText(QStringLiteral("31"));
    // Zero is a valid rate and is stored as "0"; an empty box is a different case, which a save
    // refuses.
    s->ebox(34)->setText(QStringLiteral("0"));
    focusBox(34);
    guitest::sendKey(F10);
    EXPECT_FALSE(open());
    EXPECT_EQ(option(Kaisya_frm::SwitchDateCode), QStringLiteral("19970331"));
    EXPECT_EQ(option(Kaisya_frm::NewRateCode), QStringLiteral("0"));   // the missing row is added
    EXPECT_EQ(Global::gNewZeiritu, Currency());
    EXPECT_EQ(Global::gZeiChangeDate, QDate(1997, 3, 31));
}

TEST_F(KaisyaFrmTest, RefusedKeysInTheTextBoxes)
{
    load();
    // An empty company name cannot be left by Enter or Tab; Down still moves.
    s->ebox(0)->setText(QStringLiteral("  "));
    guitest::sendKey(Enter);
    EXPECT_EQ(focus(), s->ebox(0));
    guitest::sendKey(Tab);
    EXPECT_EQ(focus(), s->ebox(0));
    guitest::sendKey(Down);
    EXPECT_EQ(focus(), s->ebox(1));

    // F1 does not clear from a text box; F2 is refused with the system message.
    guitest::sendKey(F1);
    // The focus is in ebox(1) here, so an untouched start box shows that F1 did not run the
    // clearing it does in a combo.
    EXPECT_EQ(s->ebox(8)->text(), QStringLiteral("20240401"));
    guitest::sendKey(F2);
    ASSERT_EQ(dialogs.count(FakeDialogs::Kind::SystemMessage), 1);
    EXPECT_EQ(dialogs.last().text, Kaisya_frm::NoDeleteMessage);
    EXPECT_EQ(dialogs.last().first, QString());
    EXPECT_EQ(dialogs.last().buttons, DialogService::Buttons::OkCancel);
    EXPECT_TRUE(open());
    EXPECT_EQ(s->ebox(8)->text(), QStringLiteral("20240401"));
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Com")).toLong(), 1);
}

TEST_F(KaisyaFrmTest, F1InAComboEmptiesTheScreenAndEscLeavesTheRecord)
{
    load();
    // The same key does nothing in a text box, so the focus has to be in a combo first.
    focusCombo(0);
    guitest::sendKey(F1);
    EXPECT_EQ(focus(), s->ebox(0));
    EXPECT_TRUE(s->ebox(0)->text().isEmpty());
    EXPECT_TRUE(s->ebox(8)->text().isEmpty());
    EXPECT_TRUE(s->ebox(17)->text().isEmpty());
    EXPECT_TRUE(s->start->text().isEmpty());
    EXPECT_TRUE(s->fin->text().isEmpty());
    EXPECT_EQ(s->cbox(0)->currentIndex(), 0);    // required: first entry
    EXPECT_EQ(s->cbox(4)->currentIndex(), -1);   // optional: none
    // Clearing affects the screen alone; Esc then drops it, and the stored record is read back to
    // prove that nothing was written.
    guitest::sendKey(Escape);
    EXPECT_FALSE(open());
    EXPECT_EQ(com("Kaisya").toText(), QStringLiteral("株式会社サンプル商事"));
    EXPECT_EQ(com("SKai").toText(), QStringLiteral("20240401"));
}

TEST_F(KaisyaFrmTest, F1ThenF10IsRefusedAndLeavesTheRowAndTheRate)
{
    load();
    focusCombo(0);
    guitest::sendKey(F1);
    // F1 moved the focus to ebox(0); going back to a combo makes the refusal come from the save's
    // own checks and not from leaving a text box.
    focusCombo(2);
    guitest::sendKey(F10);
    // The closing day and the rates are empty too, but the checks stop at the first failure, the
    // start of the period, and give one message.
    EXPECT_EQ(dialogs.alerts(), QStringList{Kaisya_frm::BadStartMessage});
    EXPECT_TRUE(open());
    EXPECT_EQ(focus(), s->ebox(8));
    EXPECT_EQ(com("SKai").toText(), QStringLiteral("20240401"));
    EXPECT_EQ(com("Kaisya").toText(), QStringLiteral("株式会社サンプル商事"));
    EXPECT_EQ(com("Zeiritu").toCurrency(), Currency(8));
    EXPECT_EQ(Global::gZeiritu, Currency(8));
    EXPECT_EQ(option(Kaisya_frm::NewRateCode), QStringLiteral("10"));
}

TEST_F(KaisyaFrmTest, ASaveRefusesEachMissingFieldWithItsMessage)
{
    // The steps are functions of the form and not stored pointers, because each case loads a new
    // form and a pointer into the previous one would be stale.
    struct Case {
        const char* what;
        std::function<void(Kaisya_frm*)> blank;
        QString message;
        std::function<QWidget*(Kaisya_frm*)> field;
    };
    // The explicit return type turns the concrete box type into the QWidget* that the table
    // expects.
    auto box = [](int i) { return [i](Kaisya_frm* f) -> QWidget* { return f->ebox(i); }; };
    auto clearBox = [](int i) { return [i](Kaisya_frm* f) { f->ebox(i)->clear(); }; };
    const Case cases[] = {
        {"start of period", [](Kaisya_frm* f) { f->ebox(8)->setText(QStringLiteral("20240231")); },
         Kaisya_frm::BadStartMessage, box(8)},
        {"closing day", clearBox(10), Kaisya_frm::NoClosingDayMessage, box(10)},
        {"closing day 32", [](Kaisya_frm* f) { f->ebox(10)->setText(QStringLiteral("32")); },
         Kaisya_frm::NoClosingDayMessage, box(10)},
        {"rounding unit", [](Kaisya_frm* f) { f->cbox(1)->setCurrentIndex(-1); },
         Kaisya_frm::missingMessage(1), [](Kaisya_frm* f) -> QWidget* { return f->cbox(1); }},
        {"tax rate", clearBox(17), Kaisya_frm::NoRateMessage, box(17)},
        {"switch month", clearBox(32), Kaisya_frm::NoSwitchDateMessage, box(32)},
        {"new rate", clearBox(34), Kaisya_frm::NoRateMessage, box(34)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        load();
        // A valid change beside the faulty field: if a refused save wrote anything, the new name
        // would turn up in Com.
        s->ebox(0)->setText(QStringLiteral("変更後"));
        c.blank(s);
        // None of the cases expects the focus in this combo, so finding it in the named field
        // proves that the refusal moved it there.
        focusCombo(3);
        guitest::sendKey(F10);
        EXPECT_EQ(dialogs.alerts(), QStringList{c.message});
        EXPECT_TRUE(open());
        EXPECT_EQ(focus(), c.field(s));
        EXPECT_EQ(com("Kaisya").toText(), QStringLiteral("株式会社サンプル商事"));
        EXPECT_EQ(Global::gZeiritu, Currency(8));
        EXPECT_EQ(Global::gNewZeiritu, Currency(10));
        ui::FormRegistry::clear();
        guitest::flush();
    }
}

TEST_F(KaisyaFrmTest, F10InAComboSavesAndStaysTheButtonSavesAndCloses)
{
    load();
    s->ebox(0)->setText(QStringLiteral("新商事"));
    focusCombo(3);
    guitest::sendKey(Up);   // arrows move between items, never change the choice
    // Up took the focus to another item, so the combo needs it again before F10.
    focusCombo(3);
    s->cbox(3)->setCurrentIndex(0);
    guitest::sendKey(F10);
    EXPECT_TRUE(open());
    EXPECT_EQ(focus(), s->cbox(3));
    EXPECT_EQ(com("Kaisya").toText(), QStringLiteral("新商事"));
    // Row 0 of this list carries the value 1, and that is what reaches the column.
    EXPECT_EQ(com("Hiz").toLong(), 1);
    // The start box was never left in this test, so the first month saved is the one derived from
    // the stored period.
    EXPECT_EQ(com("sTuki").toLong(), 4);

    // A second change on the same open screen shows that it stays usable after a save that did not
    // close it.
    s->ebox(1)->setText(QStringLiteral("支店"));
    QTest::mouseClick(s->Command(2), Qt::LeftButton);
    guitest::flush();
    EXPECT_FALSE(open());
    EXPECT_EQ(com("Tenmei").toText(), QStringLiteral("支店"));
}

TEST_F(KaisyaFrmTest, AFailedSaveIsReportedAndKeepsTheScreen)
{
    // The trigger aborts the update of one option row, so the failure strikes in the tax switch
    // part of the save and not in Com itself.
    dbAccess::gDB.execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON UserOP WHEN NEW.Code = 726 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    load();
    s->ebox(0)->setText(QStringLiteral("変更後"));
    // A rate that differs from the global 8: if the globals were changed before the save had
    // succeeded, the last check would find 5.
    s->ebox(17)->setText(QStringLiteral("5"));
    focusBox(1);
    guitest::sendKey(F10);
    // An ASSERT, because front() on an empty list is undefined behaviour.
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_TRUE(dialogs.alerts().front().startsWith(QStringLiteral("保存できませんでした。")));
    EXPECT_TRUE(open());
    EXPECT_EQ(s->ebox(0)->text(), QStringLiteral("変更後"));
    EXPECT_EQ(com("Kaisya").toText(), QStringLiteral("株式会社サンプル商事"));   // all or nothing
    EXPECT_EQ(Global::gZeiritu, Currency(8));
}

// Adds nothing to the menu fixture; the separate name gives this test its own suite, as gtest does
// not allow TEST_F with different fixture classes under one suite name.
class KaisyaMenu : public MenuFixture {};

TEST_F(KaisyaMenu, TheMenuItemOpensTheScreen)
{
    main_menu* m = start();
    ASSERT_TRUE(guitest::showAndActivate(m));
    m->SelectMenu(QStringLiteral("会社"));
    auto* f = ui::FormRegistry::find<Kaisya_frm>();
    // Stops here when the menu opened nothing, as the following lines go through the pointer.
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->ebox(0)->text(), QStringLiteral("株式会社サンプル商事"));
    EXPECT_TRUE(dialogs.alerts().isEmpty());
}

} // namespace
