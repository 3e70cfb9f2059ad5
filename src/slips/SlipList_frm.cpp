/*
 * Builds a grid window, fills it row by row and runs it as a modal pick: the key handler writes
 * the answer into slipStr and hides the window, and pick() returns that text once showModal()
 * comes back. Columns must be set before rows are added, because addRow drops cells beyond the
 * grid's column count. The header is grid row 0, so rows_ is both the number of data rows and the
 * index of the newest one.
 */
#include "slips/SlipList_frm.h"

#include "common/Global.h"
#include "common/SysFunc.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

namespace {

double scaledPoints(double points)
{
    // A zero gScale counts as 1, so the font size never becomes zero. With a scale of 1.5, 9
    // points give 13.5.
    const Currency s = Global::gScale == Currency() ? Currency(1) : Global::gScale;
    return points * s.toDouble();
}

}

PickList_frm::PickList_frm()
{
    const QString title = QStringLiteral("伝票リスト");
    setCaption(title);
    ui::setTwips(this, 0, 0, 7000, 6200);
    Title = new ui::Lintel(title, this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 4000, 420);
    message = new ui::Lintel(QStringLiteral("1行選択してリターンキーを押します。"), this);
    message->setObjectName(QStringLiteral("message"));
    ui::setTwips(message, 240, 600, 6500, 300);
    List = new ui::Grid(this);
    List->setObjectName(QStringLiteral("List"));
    ui::setTwips(List, 240, 1000, 6520, 5000);
    List->setRows(2);
    ui::onKeyDown(List, [this](int& k, int s) { List_KeyDown(k, s); });
}

void PickList_frm::setColumns(const QStringList& headers, const QList<int>& widthsTwips,
                              int headerHeightTwips)
{
    List->setCols(int(headers.size()));
    List->setFontSize(scaledPoints(9));
    List->setRowHeightTwips(0, SysFunc::scaledTwips(headerHeightTwips));
    for (int c = 0; c < headers.size(); ++c) {
        List->setColWidthTwips(c, SysFunc::scaledTwips(widthsTwips.value(c)));
        List->setTextMatrix(0, c, headers[c]);
    }
}

void PickList_frm::addRow(const QStringList& cells, int heightTwips)
{
    ++rows_;
    // The extra row is the header. The first call keeps two rows, the second makes three.
    List->setRows(std::max(2, rows_ + 1));
    for (int c = 0; c < cells.size() && c < List->cols(); ++c)
        List->setTextMatrix(rows_, c, cells[c]);
    List->setRowHeightTwips(rows_, SysFunc::scaledTwips(heightTwips));
}

QString PickList_frm::pick()
{
    // Cleared first, so that a window closed without Enter does not answer the previous pick.
    slipStr.clear();
    SysFunc::ZoomForm(this);
    List->setCurRow(1);
    List->setCurCol(0);
    List->setFocus();
    showModal();
    return slipStr;
}

void PickList_frm::List_KeyDown(int& KeyCode, int /*Shift*/)
{
    switch (KeyCode) {
    case ui::key::Left:
    case ui::key::Right:
        KeyCode = 0;
        break;
    case ui::key::Enter:
        KeyCode = 0;
        List->setCurCol(0);
        // Set before hide(), since pick() reads slipStr as soon as the modal show ends.
        slipStr = List->textMatrix(List->curRow(), 0);
        hide();
        break;
    case ui::key::Escape:
        KeyCode = 0;
        slipStr.clear();
        hide();
        break;
    default:
        break;
    }
}

SlipList_frm::SlipList_frm()
{
    setColumns({QStringLiteral("番号"), QStringLiteral("日付"), QStringLiteral("適用")}, {600, 2200, 2900}, 360);
}
