// The caption control, the grid, the line, the fonts and the small screen services.
#include "UiFixture.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Grid.h"
#include "ui/Lintel.h"
#include "ui/ScreenServices.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QFontInfo>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {
// A form with three captions that writes down each event with its arguments in order of arrival,
// so a test can compare whole lists. Presses on a caption and on the form's background go to
// separate lists.
class Menu : public Form {
public:
    Menu()
    {
        setCaption(QStringLiteral("メニュー"));
        setTwips(this, 0, 0, 6000, 4500);
        // Twips are 15 to the pixel here: the captions start at 20, 50 and 80 pixels from the top
        // and are 24 high, so they do not overlap.
        for (int i = 0; i < 3; ++i)
            setTwips(LeftBtn.add(i, new Lintel(QStringLiteral("項目%1").arg(i), this)), 300,
                     300 + i * 450, 2400, 360);
        LeftBtn.onClick([this](int i) { clicked.push_back(i); });
        LeftBtn.onMouseDown([this](int i, int b, int s, int x, int y) { downs.push_back({i, b, s, x, y}); });
    }
    ControlArray<Lintel> LeftBtn{"LeftBtn"};
    std::vector<int> clicked;
    std::vector<std::array<int, 5>> downs;
    std::vector<std::array<int, 4>> formDowns;

protected:
    void Form_MouseDown(int b, int s, int x, int y) override { formDowns.push_back({b, s, x, y}); }
};

using Controls = UiTest;
}

TEST_F(Controls, CaptionControlClicksStylesAndNeverTakesTheFocus)
{
    auto* m = FormRegistry::load<Menu>();
    ASSERT_TRUE(guitest::showAndActivate(m));
    QTest::mouseClick(m->LeftBtn(2), Qt::LeftButton);
    QTest::mouseClick(m->LeftBtn(0), Qt::LeftButton);
    EXPECT_EQ(m->clicked, (std::vector<int>{2, 0}));
    // Neither showing the form nor clicking its captions may leave a focus widget behind.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(m->LeftBtn(0)->focusPolicy(), Qt::NoFocus);

    // right button: a mouse press with its button mask and position in twips, no click
    QTest::mouseClick(m->LeftBtn(1), Qt::RightButton, Qt::ShiftModifier, QPoint(10, 5));
    // The two left clicks above each recorded a press as well, so the right button's press is the
    // third.
    ASSERT_EQ(m->downs.size(), 3u);
    // Caption 1, button 2 (right), shift state 1 (Shift), and the point (10, 5) times 15 twips:
    // 150 and 75.
    EXPECT_EQ(m->downs[2], (std::array<int, 5>{1, 2, 1, 150, 75}));
    EXPECT_EQ(m->clicked.size(), 2u);
    // the background goes to the form, with Ctrl+Shift+Alt as 7
    QTest::mouseClick(m, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier,
                      QPoint(390, 290));
    ASSERT_EQ(m->formDowns.size(), 1u);
    // The form is 400 by 300 pixels, so (390, 290) lies near its lower right corner, clear of the
    // captions; times 15 that is 5850 and 4350.
    EXPECT_EQ(m->formDowns[0], (std::array<int, 4>{1, 7, 5850, 4350}));

    Lintel* b = m->LeftBtn(1);
    b->setCaption(QStringLiteral("得意先"));
    EXPECT_EQ(b->caption(), QStringLiteral("得意先"));
    // Taken before the style changes, so that style 0 can be shown to bring back exactly this
    // colour.
    const QColor normal = b->palette().color(QPalette::Window);
    b->setStyle(Lintel::StyleMarked);
    EXPECT_TRUE(b->isMarked());
    EXPECT_NE(b->palette().color(QPalette::Window), normal);
    b->setStyle(0);
    EXPECT_EQ(b->palette().color(QPalette::Window), normal);
}

TEST_F(Controls, GridRowsColumnsCellsAndTwips)
{
    Form f;
    auto* g = new Grid(&f);
    setTwips(g, 0, 0, 6000, 3000);
    g->setCols(3);
    EXPECT_EQ(g->rows(), 1);   // the header row alone
    g->setFontSize(9);
    g->setColWidthTwips(0, 600);
    g->setColWidthTwips(1, 2200);
    g->setRowHeightTwips(0, 360);
    g->setTextMatrix(0, 0, QStringLiteral("番号"));
    g->setTextMatrix(0, 1, QStringLiteral("日付"));
    g->setRows(3);
    g->setRowHeightTwips(1, 240);
    // The leading spaces must survive, as the read below compares them too.
    g->setTextMatrix(1, 0, QStringLiteral("    12"));
    g->setTextMatrix(2, 2, QStringLiteral("摘要"));
    g->setColAlignment(0, Qt::AlignRight);

    EXPECT_EQ(g->textMatrix(0, 1), QStringLiteral("日付"));
    EXPECT_EQ(g->textMatrix(1, 0), QStringLiteral("    12"));
    EXPECT_EQ(g->textMatrix(2, 1), QString());
    // Reading outside the grid gives an empty text, while writing there throws: with 3 rows the
    // last valid row is 2, so row 3 is already out of range.
    EXPECT_EQ(g->textMatrix(5, 0), QString());
    EXPECT_THROW(g->setTextMatrix(3, 0, QStringLiteral("x")), std::out_of_range);
    EXPECT_EQ(g->colWidthTwips(0), 600);
    // 2200 / 15 is 146.67, which rounds to 147 pixels, and 147 * 15 reads back as 2205. The other
    // sizes are multiples of 15 and come back unchanged.
    EXPECT_EQ(g->colWidthTwips(1), 2205);   // whole pixels: 147
    EXPECT_EQ(g->rowHeightTwips(0), 360);
    EXPECT_EQ(g->rowHeightTwips(1), 240);
    // The alignment was set for the column after its texts, and the header cell has it too.
    EXPECT_EQ(g->item(0, 0)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // text() follows the current row and column together: (2, 2) holds a text, (0, 2) was never
    // filled, and (0, 0) is the first heading.
    g->setCurRow(2);
    g->setCurCol(2);
    EXPECT_EQ(g->text(), QStringLiteral("摘要"));
    g->setCurRow(0);
    EXPECT_EQ(g->text(), QString());
    g->setCurCol(0);
    EXPECT_EQ(g->text(), QStringLiteral("番号"));

    g->setRows(1);   // cut back to the header
    EXPECT_EQ(g->rows(), 1);
    EXPECT_EQ(g->textMatrix(0, 0), QStringLiteral("番号"));
    // The header row cannot be removed: asking for 0 rows still leaves 1.
    g->setRows(0);
    EXPECT_EQ(g->rows(), 1);
}

TEST_F(Controls, ClassicFontNamesUseTheIpaFonts)
{
    struct Case {
        QString classic, ipa;
    } cases[] = {
        {font::Gothic, QStringLiteral("IPAGothic")},
        {font::Mincho, QStringLiteral("IPAMincho")},
        {font::PGothic, QStringLiteral("IPAPGothic")},
        {font::PMincho, QStringLiteral("IPAPMincho")},
    };
    // QFontInfo tells the family really in use, not the one asked for, so a font that is not
    // installed fails here instead of being replaced unnoticed.
    for (const Case& c : cases)
        EXPECT_EQ(QFontInfo(classicFont(c.classic, 10)).family(), c.ipa) << c.ipa.toStdString();
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("IPAPGothic"));
}

TEST_F(Controls, HourglassEventsOnceAndBeep)
{
    // Two calls to show it are undone by one to hide it: the hourglass is a state and not a count,
    // unlike Qt's stack of override cursors, which must be empty afterwards.
    setHourglass(true);
    setHourglass(true);
    EXPECT_TRUE(hourglassShown());
    setHourglass(false);
    EXPECT_FALSE(hourglassShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        // The scope's end alone has to take the hourglass away.
        HourglassScope busy;
        EXPECT_TRUE(hourglassShown());
    }
    EXPECT_FALSE(hourglassShown());

    bool ran = false;
    // A timer of 0 fires only when events are processed, so ran turns true only if doEvents()
    // handles what is waiting.
    QTimer::singleShot(0, [&] { ran = true; });
    doEvents();
    EXPECT_TRUE(ran);

    // The count is compared with its value just before, as it may not start at 0 here.
    const int before = beepCount();
    beep();
    EXPECT_EQ(beepCount(), before + 1);
}
