/*
 * Checks how loose user input becomes numbers, codes and aligned text, and how the edit box
 * helpers treat their contents. Most tests run a table of inputs through one function and print
 * the input with a failure. The conversions differ in what they drop, round or limit, so the same
 * text can give different results from one to the next. The code helpers may also change the
 * variable passed to them, and the tables check that beside the result. The box tests need a
 * running QApplication, and the focus test also a window that can become active.
 */
#include "common/Utility.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <limits>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
// The result of parse is dereferenced without a check, so pass only text that it accepts.
Currency cur(const char* t) { return *Currency::parse(u(t)); }
}

TEST(UtilityValues, HasValue)
{
    // Null, a default Value and text made of ordinary blanks count as no value. The number 0 and
    // the text "0" do count, so this can't be used as a test for zero.
    EXPECT_FALSE(Utility::hasValue(Value::null()));
    EXPECT_FALSE(Utility::hasValue(Value()));
    EXPECT_FALSE(Utility::hasValue(""));
    EXPECT_FALSE(Utility::hasValue("   "));
    EXPECT_TRUE(Utility::hasValue("0"));
    EXPECT_TRUE(Utility::hasValue(0));
    EXPECT_TRUE(Utility::hasValue(" a "));
    EXPECT_TRUE(Utility::hasValue(u("　")));   // the full-width blank is text
}

TEST(UtilityValues, NumericTextDigitsOnlyAndValText)
{
    EXPECT_EQ(Utility::numericText(""), "0");
    EXPECT_EQ(Utility::numericText(u("１２")), "0");
    // Digits, the minus sign and the point are kept and the rest is dropped; digitsOnly drops the
    // sign and the point too, so -1,234.5 becomes 12345. Both give "0" when nothing is left, and
    // full-width digits are not kept.
    EXPECT_EQ(Utility::numericText(u("-1,234.5円")), "-1234.5");
    EXPECT_EQ(Utility::digitsOnly("-1,234.5"), "12345");
    EXPECT_EQ(Utility::digitsOnly("abc"), "0");

    struct Case { const char* text; double value; };
    // Other characters are dropped first and the leading number is read from what remains. "1 2"
    // becomes 12, "1.5e3" loses its e and becomes 1.53, and "a-b1" becomes -1. A second minus sign
    // or point ends the number: "1-2" is 1.
    const Case cases[] = {
        {"1,234", 1234}, {"¥-12.5", -12.5}, {"1-2", 1}, {"1.2.3", 1.2}, {"abc", 0}, {"", 0},
        {"-", 0}, {"--5", 0}, {".5", 0.5}, {"1 2", 12}, {"0abc", 0}, {"１２", 0},
        {"12.", 12}, {"-.5", -0.5}, {"1.5e3", 1.53}, {"a-b1", -1}, {"12345678901234567890", 12345678901234567890.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Utility::valText(u(c.text)), c.value) << c.text;
}

TEST(UtilityValues, ToIntAndToLng)
{
    struct Case { const char* text; int16_t i16; int32_t i32; };
    // A text that is a number as a whole is converted as such, so "1e3" is 1000 here, although
    // valText drops the e. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Each
    // width is limited by itself, so 40000 becomes 32767 in toInt and stays 40000 in toLng.
    const Case cases[] = {
        {"abc", 0, 0}, {"", 0, 0}, {"0", 0, 0}, {"0abc", 0, 0}, {"2.5", 2, 2}, {"3.5", 4, 4},
        {"-2.5", -2, -2}, {" 1,234 ", 1234, 1234},
        // Text the runtime conversion cannot read: its leading number, halves to even.
        {"12a", 12, 12}, {"12円", 12, 12}, {"1-2", 1, 1}, {"12.5円", 12, 12}, {"13.5円", 14, 14},
        // Out of range: clamped.
        {"40000", 32767, 40000}, {"-40000", -32768, -40000},
        {"3000000000", 32767, std::numeric_limits<int32_t>::max()},
        {"1e3", 1000, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::toInt(u(c.text)), c.i16) << c.text;
        EXPECT_EQ(Utility::toLng(u(c.text)), c.i32) << c.text;
    }
}

TEST(UtilityValues, ToCur)
{
    struct Case { const char* text; const char* value; };
    // Currency keeps four decimals, so 12.34567 is rounded to 12.3457. Signs, commas and trailing
    // text are treated as in valText.
    const Case cases[] = {
        {"", "0"}, {"abc", "0"}, {"0", "0"}, {"12.34567", "12.3457"}, {"1,234", "1234"},
        {"-1,234.5", "-1234.5"}, {"¥1,000円", "1000"}, {"1-2", "1"}, {"1.2.3", "1.2"},
        {" 0.1 ", "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utility::toCur(u(c.text)), cur(c.value)) << c.text;
    // An amount too large for the type stops at the nearest end of the int64_t range and does not
    // wrap to the other sign.
    EXPECT_EQ(Utility::toCur("99999999999999999999").raw(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Utility::toCur("-99999999999999999999").raw(), std::numeric_limits<int64_t>::min());
}

TEST(UtilityValues, TrimVar)
{
    EXPECT_EQ(Utility::trimVar(5), "5");
    EXPECT_EQ(Utility::trimVar(-12), "-12");
    EXPECT_EQ(Utility::trimVar(1.5), "1.5");
    EXPECT_EQ(Utility::trimVar(0.5), "0.5");
    EXPECT_EQ(Utility::trimVar(-0.5), "-0.5");
    EXPECT_EQ(Utility::trimVar(cur("1234.5")), "1234.5");
    EXPECT_EQ(Utility::trimVar(cur("0.5")), "0.5");
    EXPECT_EQ(Utility::trimVar(Value::int16(7)), "7");
    // Text that reads as a number is written as one, so leading zeros and commas go; "A001" is no
    // number and only loses its outer blanks.
    EXPECT_EQ(Utility::trimVar("012"), "12");
    EXPECT_EQ(Utility::trimVar(" 1,234 "), "1234");
    EXPECT_EQ(Utility::trimVar(" A001 "), "A001");
    // Null and a default Value differ here: Null gives empty text, the default Value gives "0".
    EXPECT_EQ(Utility::trimVar(Value::null()), "");
    EXPECT_EQ(Utility::trimVar(Value()), "0");
    EXPECT_EQ(Utility::trimVar(true), "True");
}

TEST(UtilityValues, PadCode13)
{
    // variableAfter is the caller's variable after the call. It keeps its text, except that an
    // empty one becomes "0".
    struct Case { const char* code; const char* stored; const char* variableAfter; };
    // Digits are taken without blanks and leading zeros and then filled to 13: "1 2" becomes 12
    // behind eleven zeros. A code with another character, such as "ABC-1" or "12.5", is returned
    // as it is.
    const Case cases[] = {
        {"4901234567894", "4901234567894", "4901234567894"},
        {"ABC-1", "ABC-1", "ABC-1"},
        {"", "0000000000000", "0"},
        {"123", "0000000000123", "123"},
        {" 45 ", "0000000000045", " 45 "},
        {"1 2", "0000000000012", "1 2"},
        {"   ", "0000000000000", "   "},
        {"0", "0000000000000", "0"},
        {"00000000000000123", "0000000000123", "00000000000000123"},
        {"12345678901234567", "12345678901234567", "12345678901234567"},   // never cut
        {"12.5", "12.5", "12.5"},
    };
    for (const auto& c : cases) {
        // A fresh variable for each row, because padCode13 may write to it. A Value, as in the
        // checks after the loop, has no variable to change.
        QString var = u(c.code);
        EXPECT_EQ(Utility::padCode13(var), u(c.stored)) << c.code;
        EXPECT_EQ(var, u(c.variableAfter)) << c.code;
    }
    EXPECT_EQ(Utility::padCode13(Value(123)), "0000000000123");
    EXPECT_EQ(Utility::padCode13(Value::null()), "0000000000000");
}

TEST(UtilityValues, StripZeros)
{
    struct Case { const char* code; const char* shown; };
    // Only zeros at the very start go, so " 0012" with its leading blank is unchanged, and a
    // letter, as in "0A", keeps the whole code. Blanks stay: "00 1" becomes " 1". A code of zeros,
    // or an empty one, shows "0".
    const Case cases[] = {
        {"0000000000000", "0"}, {"A001", "A001"}, {"0012 ", "12 "}, {" 0012", " 0012"},
        {"0000000000123", "123"}, {"", "0"}, {"0", "0"}, {"0A", "0A"}, {"00 1", " 1"},
    };
    for (const auto& c : cases) {
        QString var = u(c.code);
        EXPECT_EQ(Utility::stripZeros(var), u(c.shown)) << c.code;
        EXPECT_EQ(var, u(c.shown)) << c.code;   // the caller's variable takes the shown form
    }
    EXPECT_EQ(Utility::stripZeros(Value("0000000000045")), "45");
}

TEST(UtilityValues, FmtRightAlignsInTheMaskWidthAndNeverCuts)
{
    struct Case { Value value; const char* mask; const char* text; };
    // The mask's length is the width. A # leaves a missing digit blank and a 0 writes it, so 0
    // under "###,###,###" is eleven blanks. 1234 under "##,###,###" is "1,234" with five blanks
    // before it. Halves go away from zero, so 2.5 gives 3, where toInt gives 2.
    const Case cases[] = {
        {5, "####", "   5"},
        {0, "###,###,###", "           "},
        {0, "##0.00", "  0.00"},
        {7, "00", "07"},
        {-1234, "##,##0", "-1,234"},
        {2024, "####", "2024"},
        {4, "##", " 4"},
        {12, "######", "    12"},
        {0, "#####0", "     0"},
        {1234567, "##,###,##0", " 1,234,567"},
        {1234567, "###,###,##0", "  1,234,567"},
        {123456789, "###,###,###", "123,456,789"},
        {1234, "##,###,###", "     1,234"},
        {1234, "###,###", "  1,234"},
        {cur("1234.5"), "#,###,##0.00", "    1,234.50"},
        {cur("98.765"), "##,##0.00", "    98.77"},
        {cur("-98.765"), "##,##0.00", "   -98.77"},
        {2.5, "###", "  3"},
        // Wider than the mask: every digit and the sign are kept.
        {cur("123456.78"), "##,##0.00", "123,456.78"},
        {-12345, "##,##0", "-12,345"},
        {1000, "##", "1000"},
        {Value::null(), "####", "    "},
        {Value(), "##0", "  0"},
        {"1,234", "##,##0", " 1,234"},
        {"abc", "####", " abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utility::fmtRight(c.value, u(c.mask)), u(c.text))
            << c.value.toText().toStdString() << " " << c.mask;
}

TEST(UtilityValues, FmtRightFitFillsAnOverflowWithStars)
{
    struct Case {
        Value value;
        const char* mask;
        const char* text;
    };
    // The text is measured with commas and sign: 1234567890 needs 13 places and the mask has 11,
    // so eleven stars appear. -12 just fills three places and is kept.
    const Case cases[] = {
        {123456, "###,###,##0", "    123,456"},
        {1200, "###", "***"},                        // never cut to "200"
        {1234567890, "###,###,##0", "***********"},
        {-123, "###", "***"},                        // the sign needs a place too
        {-12, "###", "-12"},
        {Value::null(), "#####", "     "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utility::fmtRightFit(c.value, u(c.mask)), u(c.text)) << c.mask;
}

TEST(UtilityValues, CutToMaxLengthCountsCp932Bytes)
{
    QLineEdit box;
    // In CP932 a full-width character takes two bytes, and ASCII and half-width katakana one. Four
    // bytes hold two characters of the first text, four half-width ones, or "aＢc" as 1 + 2 + 1.
    Utility::setMaxBytes(&box, 4);
    box.setText(u("ＡＢＣ"));
    EXPECT_EQ(box.text(), u("ＡＢＣ"));          // setting text by program is never cut
    EXPECT_EQ(Utility::maxBytes(&box), 4);
    EXPECT_EQ(Utility::cutToMaxLength(&box), u("ＡＢ"));
    // The cut text is only returned; the box keeps the whole of it.
    EXPECT_EQ(box.text(), u("ＡＢＣ"));
    box.setText(u("ｱｲｳｴｵ"));
    EXPECT_EQ(Utility::cutToMaxLength(&box), u("ｱｲｳｴ"));
    box.setText(u("aＢcd"));
    EXPECT_EQ(Utility::cutToMaxLength(&box), u("aＢc"));
    box.setText("abc");
    EXPECT_EQ(Utility::cutToMaxLength(&box), "abc");
    // A box without setMaxBytes has no limit.
    QLineEdit unlimited;
    unlimited.setText(u("長い名前のテキスト"));
    EXPECT_EQ(Utility::cutToMaxLength(&unlimited), u("長い名前のテキスト"));
}

TEST(UtilityValues, FillIfEmptyCopiesOnlyIntoABlankTarget)
{
    QLineEdit source, target;
    source.setText(u("株式会社ソラ"));
    // Eight bytes hold four of the six full-width characters, so the copy is cut to the target's
    // limit, not the source's. A target with a single blank counts as empty.
    Utility::setMaxBytes(&target, 8);
    target.setText(" ");
    Utility::fillIfEmpty(&source, &target);
    EXPECT_EQ(target.text(), u("株式会社"));

    target.setText("x");
    Utility::fillIfEmpty(&source, &target);
    EXPECT_EQ(target.text(), "x");
}

TEST(UtilityValues, SelectAllTextFocusesAndSelects)
{
    QWidget window;
    // The window owns both boxes and deletes them when it goes out of scope, so they are not
    // deleted here.
    auto* other = new QLineEdit(&window);
    auto* box = new QLineEdit(&window);
    box->move(0, 30);
    box->setText(u("ｺｰﾄﾞ123"));
    window.show();
    // A widget can take the keyboard focus only in an active window, so the test stops here if the
    // window never gets that far.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus is put elsewhere first, so box can have it afterwards only through selectAllText.
    other->setFocus();
    Utility::selectAllText(box);
    // Waits for the focus instead of testing it at once, since the change may need the event loop
    // to run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
    EXPECT_EQ(box->selectionStart(), 0);
    EXPECT_EQ(box->selectedText(), box->text());
}
