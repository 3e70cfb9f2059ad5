// Form scaling by the screen scale, once per loaded window, and centring.
#include "UiFixture.h"
#include "common/SysFunc.h"
#include "common/UtilityForms.h"
#include "ui/Form.h"
#include "ui/Grid.h"
#include "ui/Line.h"
#include "ui/Lintel.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>

using namespace ui;

namespace {
QFont sized(double pt)
{
    QFont f(font::Gothic);
    f.setPointSizeF(pt);
    return f;
}

class Designed : public Form {
public:
    Designed()
    {
        setCaption(QStringLiteral("設計"));
        setTwips(this, 300, 600, 6000, 4500);
        text = new QLineEdit(this);
        text->setFont(sized(10));
        setTwips(text, 600, 300, 1200, 300);
        combo = new QComboBox(this);
        combo->setFont(sized(10));
        setTwips(combo, 600, 900, 1500, 300);
        label = new QLabel(QStringLiteral("ラベル"), this);
        label->setFont(sized(10));
        setTwips(label, 2400, 300, 1000, 240);
        button = new QPushButton(QStringLiteral("OK"), this);
        button->setFont(sized(10));
        setTwips(button, 2400, 900, 1000, 360);
        heading = new Lintel(QStringLiteral("見出し"), this);
        heading->setFont(sized(10));
        setTwips(heading, 120, 3000, 3000, 360);
        frame = new QGroupBox(QStringLiteral("枠"), this);
        frame->setFont(sized(10));
        setTwips(frame, 3600, 300, 2000, 1500);
        option = new QRadioButton(QStringLiteral("選択"), frame);   // the frame's font
        setTwips(option, 120, 300, 1500, 300);
        check = new QCheckBox(this);
        setTwips(check, 3600, 2000, 1200, 300);
        bar = new QScrollBar(Qt::Vertical, this);
        setTwips(bar, 5600, 300, 240, 2000);
        grid = new Grid(this);
        setTwips(grid, 120, 3600, 3000, 600);
        line = new Line(0, 2700, 6000, 2700, this);
        dialog = new QWidget(this);
        setControlKind(dialog, ControlKind::CommonDialog);
        setTwips(dialog, 4500, 3000, 480, 480);
    }
    QLineEdit* text;
    QComboBox* combo;
    QLabel* label;
    QPushButton* button;
    Lintel* heading;
    QGroupBox* frame;
    QRadioButton* option;
    QCheckBox* check;
    QScrollBar* bar;
    Grid* grid;
    Line* line;
    QWidget* dialog;
};

using ZoomForm = UiTest;
}

TEST_F(ZoomForm, ScalesPositionsSizesAndTheRightFonts)
{
    auto* f = FormRegistry::load<Designed>();
    Global::gScale = Currency::fromRaw(12000);   // 1.2
    SysFunc::ZoomForm(f);

    EXPECT_EQ(f->caption(), QStringLiteral(" 設計"));
    // the example: a text box at 600, 300, 1200 x 300 with 10 points
    EXPECT_EQ(twips(f->text), (TwipsRect{720, 360, 1440, 360}));
    EXPECT_DOUBLE_EQ(f->text->font().pointSizeF(), 12.0);
    // a combo box: width and font, its height following the font
    EXPECT_EQ(twips(f->combo), (TwipsRect{720, 1080, 1800, 360}));
    EXPECT_EQ(twips(f->button), (TwipsRect{2880, 1080, 1200, 432}));
    // every control showing text: fonts grow with the boxes, a caption's as its box's; the
    // option inside the frame (its font read before the frame's changed) is scaled once
    EXPECT_EQ(twips(f->heading), (TwipsRect{144, 3600, 3600, 432}));
    for (QWidget* w : std::initializer_list<QWidget*>{f->combo, f->label, f->button, f->heading,
                                                      f->frame, f->option})
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), 12.0) << w->metaObject()->className();
    EXPECT_EQ(twips(f->option), (TwipsRect{144, 360, 1800, 360}));   // inside its frame
    EXPECT_EQ(twips(f->grid), (TwipsRect{144, 4320, 3600, 720}));
    // a line's end points; the common dialog is untouched
    EXPECT_EQ(f->line->y1(), 3240);
    EXPECT_EQ(f->line->x2(), 7200);
    EXPECT_EQ(twips(f->dialog), (TwipsRect{4500, 3000, 480, 480}));
    // pixels follow the twips: 15 twips a pixel
    EXPECT_EQ(f->text->geometry(), QRect(48, 24, 96, 24));
    // the window itself, then centred
    EXPECT_EQ(twips(f).width, 7200);
    EXPECT_EQ(twips(f).height, 5400);
    EXPECT_EQ(f->size(), QSize(480, 360));
}

TEST_F(ZoomForm, ScalesALoadedWindowOnce)
{
    auto* f = FormRegistry::load<Designed>();
    Global::gScale = Currency::fromRaw(12000);
    SysFunc::ZoomForm(f);
    f->move(10, 10);   // not centred again either
    SysFunc::ZoomForm(f);
    EXPECT_EQ(f->caption(), QStringLiteral(" 設計"));
    EXPECT_EQ(twips(f->text), (TwipsRect{720, 360, 1440, 360}));
    EXPECT_DOUBLE_EQ(f->text->font().pointSizeF(), 12.0);
    EXPECT_EQ(f->pos(), QPoint(10, 10));

    // a caption replaced without the blank loses the mark and scales again
    f->setCaption(QStringLiteral("設計"));
    SysFunc::ZoomForm(f);
    EXPECT_EQ(twips(f->text), (TwipsRect{864, 432, 1728, 432}));

    // unloaded and loaded again it starts from its design
    f->unload();
    auto* g = FormRegistry::load<Designed>();
    EXPECT_NE(f, g);
    SysFunc::ZoomForm(g);
    EXPECT_EQ(twips(g->text), (TwipsRect{720, 360, 1440, 360}));
}

TEST_F(ZoomForm, ScaleZeroIsOneAndOnlyMarksAndCentres)
{
    for (Currency scale : {Currency(0), Currency(1)}) {
        auto* f = FormRegistry::load<Designed>();
        Global::gScale = scale;
        SysFunc::ZoomForm(f);
        EXPECT_EQ(Global::gScale, Currency(1));
        EXPECT_EQ(f->caption(), QStringLiteral(" 設計"));
        EXPECT_EQ(twips(f->text), (TwipsRect{600, 300, 1200, 300}));
        EXPECT_DOUBLE_EQ(f->text->font().pointSizeF(), 10.0);
        EXPECT_EQ(twips(f).width, 6000);
        const QRect screen = f->screen()->geometry();
        EXPECT_EQ(f->x(), screen.x() + (screen.width() - 400) / 2);
        EXPECT_EQ(f->y(), screen.y() + (screen.height() - 300) / 2);
        f->unload();
    }
}

TEST_F(ZoomForm, CentringTakesButtonsBarsChecksAndGridsOutOfTabOrder)
{
    auto* f = FormRegistry::load<Designed>();
    resizeTwips(f, 4500, 3000);
    Utility::centerForm(f);
    const QRect screen = f->screen()->geometry();
    EXPECT_NEAR(f->x(), screen.x() + (screen.width() - 300) / 2, 1);
    EXPECT_NEAR(f->y(), screen.y() + (screen.height() - 200) / 2, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{f->button, f->bar, f->check, f->grid})
        EXPECT_FALSE(tabStop(w)) << w->metaObject()->className();
    for (QWidget* w : std::initializer_list<QWidget*>{f->text, f->combo, f->option})
        EXPECT_TRUE(tabStop(w)) << w->metaObject()->className();
    // out of Tab order, a button still takes the focus when clicked
    EXPECT_TRUE(f->button->focusPolicy() & Qt::ClickFocus);
}

TEST_F(ZoomForm, MinimisedWindowIsRestored)
{
    auto* f = FormRegistry::load<Designed>();
    f->setWindowState(Qt::WindowMinimized);
    SysFunc::ZoomForm(f);
    EXPECT_FALSE(f->windowState() & Qt::WindowMinimized);
}
