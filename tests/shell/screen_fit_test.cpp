// Every registered screen at the screen scales 1.0, 1.2 and 1.5: each caption of a button or
// label, each grid heading and each code box's or code column's longest allowed text fits its
// control, measured with the control's own font and style.
#include "support/MenuFixture.h"

#include "common/Global.h"
#include "common/UtilityValues.h"
#include "shell/MenuDispatch.h"
#include "ui/Grid.h"
#include "ui/Twips.h"
#include "ui/ZoomForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>

namespace {

// Measures, in pixels, whether texts fit the controls that show them. Measure walks a form's child
// widgets, works out for each supported kind how wide its text is and how much room the style's
// margins leave, and keeps one line per misfit. The test scales the main menu and then each
// registered screen in each of its modes, measures it with a fresh Measure and pools the misfits,
// so one run reports them together. A form must be zoomed before it is measured, because widths
// and fonts are read from the widgets as they stand.
class Measure {
public:
    Measure(QString screen, Currency scale) : screen_(std::move(screen)), scale_(scale) {}
    QStringList misfits;

    void form(QWidget* f)
    {
        // Polishing applies the style and its fonts, which Qt otherwise leaves until a widget is
        // first shown; without it the metrics could come from another font.
        f->ensurePolished();
        for (QWidget* c : f->findChildren<QWidget*>()) {
            // findChildren is recursive, so it also returns widgets of child windows and the inner
            // parts of composite controls.
            if (c->window() != f || !ui::hasTwips(c))
                continue;
            c->ensurePolished();
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                button(b);
            else if (auto* l = qobject_cast<QLabel*>(c))
                label(l);
            else if (auto* e = qobject_cast<QLineEdit*>(c))
                box(e);
            else if (auto* g = qobject_cast<ui::Grid*>(c))
                grid(g);
        }
    }

private:
    void check(const QWidget* c, const QString& what, const QString& text, int need, int room)
    {
        // An exact fit passes: 40 px of text in 40 px of room is no misfit.
        if (need <= room)
            return;
        misfits << QStringLiteral("%1 x%2 %3 %4 \"%5\": needs %6 px, has %7")
                       .arg(screen_, QString::number(scale_.toDouble()), c->objectName().isEmpty()
                                ? QString::fromLatin1(c->metaObject()->className()) : c->objectName(),
                            what, text)
                       .arg(need)
                       .arg(room);
    }

    // Text drawn in the button's contents with the style's margin around it.
    void button(QAbstractButton* b)
    {
        if (b->text().isEmpty())
            return;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        // A push button's margin is added to the text's need. Radio buttons and check boxes take
        // none, since their contents rectangle is already the area beside the indicator.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b);
        if (qobject_cast<QRadioButton*>(b))
            contents = QStyle::SE_RadioButtonContents, margin = 0;
        else if (qobject_cast<QCheckBox*>(b))
            contents = QStyle::SE_CheckBoxContents, margin = 0;
        const QRect r = b->style()->subElementRect(contents, &opt, b);
        const QFontMetrics fm = b->fontMetrics();
        check(b, QStringLiteral("caption"), b->text(), fm.horizontalAdvance(b->text()) + margin, r.width());
    }

    void label(QLabel* l)
    {
        const QString text = l->text();
        // A wrapped label may break its text anywhere, and rich text would have its tags counted
        // as characters, so a plain line width says nothing about either.
        if (text.isEmpty() || l->wordWrap() || Qt::mightBeRichText(text))
            return;
        const QFontMetrics fm = l->fontMetrics();
        int indent = l->indent();
        // A negative indent is QLabel's automatic one: half the width of an x if the label has a
        // frame, otherwise none. With an x of 7 px, that is 3 px.
        if (indent < 0)
            indent = l->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        // The indent is kept from the left or right edge the text is aligned to, so a centred
        // caption loses nothing to it.
        if (!(l->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
            indent = 0;
        const QRect r = l->contentsRect();
        // The margin counts on both sides, the indent on one: contents of 100 px with margin 2 and
        // indent 3 leave 93.
        const int room = r.width() - 2 * l->margin() - indent;
        const QStringList lines = text.split(u'\n');
        for (const QString& line : lines)
            check(l, QStringLiteral("caption"), line, fm.horizontalAdvance(line), room);
    }

    // A code box: a code of its full length in digits.
    void box(QLineEdit* e)
    {
        // The byte limit comes first, then maxLength. 32767 is QLineEdit's default, so it means
        // that no length was set. With no byte limit and a maxLength of 4, the text measured is
        // 0000.
        int length = Utility::maxBytes(e);
        if (length <= 0 && e->maxLength() < 32767)
            length = e->maxLength();
        if (length <= 0 || !Utility::isCodeBox(e))
            return;
        const QString text(length, u'0');
        QStyleOptionFrame opt;
        opt.initFrom(e);
        // initFrom does not fill in the frame's line width, and the style needs it to inset the
        // contents rectangle.
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        r = r.marginsRemoved(e->textMargins());
        const int innerMargin = 2;   // QLineEdit's own horizontal margin on each side
        check(e, QStringLiteral("longest text"), text, e->fontMetrics().horizontalAdvance(text),
              r.width() - 2 * innerMargin);
    }

    void grid(ui::Grid* g)
    {
        const QFontMetrics fm = g->fontMetrics();
        const QFontMetrics hm(g->horizontalHeader()->font());
        const int headerMargin = g->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, g);
        // Item views keep this margin on each side of a cell's text. In a column of 60 px with a
        // focus margin of 2 and grid lines shown, the text has 60 - 1 - 2 * 3 = 53 px.
        const int textMargin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
        for (int c = 0; c < g->cols(); ++c) {
            const int width = g->columnWidth(c);
            const QString heading = g->textMatrix(0, c);
            if (!heading.isEmpty())
                check(g, QStringLiteral("heading %1").arg(c), heading, hm.horizontalAdvance(heading),
                      width - 2 * headerMargin);
            const QString longest = g->colLongestText(c);
            if (!longest.isEmpty())
                check(g, QStringLiteral("column %1").arg(c), longest, fm.horizontalAdvance(longest),
                      width - (g->showGrid() ? 1 : 0) - 2 * textMargin);
        }
    }

    QString screen_;
    Currency scale_;
};

class ScreenFit : public MenuFixture {
protected:
    // The modes the menu opens a screen in (none: as it is).
    static QList<const char*> modesOf(const QString& name)
    {
        QList<const char*> modes;
        for (const menu::DispatchRow& row : menu::dispatchTable())
            if (row.action == menu::Action::Screen && name == QString::fromUtf8(row.screen)
                && !modes.contains(row.mode))
                modes << row.mode;
        // A screen without a row in the dispatch table still gets one pass; the null entry leaves
        // Global::gMode untouched.
        if (modes.isEmpty())
            modes << nullptr;
        return modes;
    }
};

}

TEST_F(ScreenFit, EveryCaptionAndCodeFitsItsControlAtEveryScale)
{
    QStringList misfits;
    int measured = 0;
    for (const char* scaleText : {"1", "1.2", "1.5"}) {
        const Currency scale = *Currency::parse(QString::fromLatin1(scaleText));
        useFolder();
        Global::gScale = Currency(1);
        main_menu* menu = start();
        ASSERT_NE(menu, nullptr);
        Global::gScale = scale;
        {
            Currency s = scale;
            ui::zoomForm(menu, s);
            Measure m(QStringLiteral("main_menu"), scale);
            m.form(menu);
            misfits << m.misfits;
        }
        for (const QString& name : ui::FormRegistry::registeredNames()) {
            // The menu was measured above and stays open while the other screens come and go.
            if (name == u"main_menu")
                continue;
            for (const char* mode : modesOf(name)) {
                if (mode)
                    Global::gMode = QString::fromLatin1(mode);
                // QPointer turns null if the form is destroyed while loading or during the flush;
                // such a screen is skipped and not counted.
                QPointer<ui::Form> f = screens::loadForMode(name);
                guitest::flush();
                if (!f)
                    continue;
                Currency s = scale;
                ui::zoomForm(f, s);
                Measure m(name + (mode ? QStringLiteral("(%1)").arg(QString::fromLatin1(mode)) : QString()), scale);
                m.form(f);
                misfits << m.misfits;
                ++measured;
                // Clears whatever the screen opened besides itself, so the next one starts with
                // only the menu loaded.
                for (ui::Form* other : ui::FormRegistry::loadedForms())
                    if (other != menu)
                        delete other;
                guitest::flush();
            }
        }
    }
    // Guards against passing because nothing was loaded: at least 75 measurements, 25 for each of
    // the three scales. A screen counts once per mode, and the menu is not counted.
    EXPECT_GE(measured, 3 * 25);
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " misfits:\n" << misfits.join(u'\n').toStdString();
}
