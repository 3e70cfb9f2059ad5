/*
 * Maps a grid whose row 0 is the header onto a QTableWidget, where that row is the horizontal
 * header and data row r is table row r - 1. Text reads and writes go through cell(), which does
 * this translation and creates items only for writes. The current position is kept in row_ and
 * col_ because the table cannot have its header as current cell; a table signal and the setters
 * keep them in step. Column alignments live in align_, so cells created later pick them up.
 */
#include "ui/Grid.h"

#include "ui/Events.h"
#include "ui/Twips.h"

#include <QHeaderView>
#include <stdexcept>

namespace ui {

Grid::Grid(QWidget* parent) : QTableWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Qt's own minimum section size depends on the style and would override smaller heights and
    // widths; 1 lets the requested pixel sizes stand.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    setWordWrap(false);
    setPassesUpDown(this, true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // A negative index means the table has no current cell, as after setCurRow(0), so the stored
    // position is left alone. Table row 4 is stored as 5.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int r, int c, int, int) {
        if (r >= 0)
            row_ = r + 1;
        if (c >= 0)
            col_ = c;
    });
}

void Grid::setRows(int n)
{
    // The header is not a table row: n = 6 makes 5 table rows, and 0 or 1 leaves none.
    setRowCount(std::max(n, 1) - 1);
    if (row_ >= rows())
        row_ = rows() - 1;
}

void Grid::setCols(int n)
{
    setColumnCount(std::max(n, 0));
    // The list only grows, so a column removed and added again keeps its alignment.
    while (align_.size() < columnCount())
        align_.append(Qt::AlignLeft | Qt::AlignVCenter);
    // Without an item Qt would paint the column's number as its heading.
    for (int c = 0; c < columnCount(); ++c)
        if (!horizontalHeaderItem(c))
            setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
    if (col_ >= columnCount())
        col_ = std::max(columnCount() - 1, 0);
}

QTableWidgetItem* Grid::cell(int row, int col, bool create)
{
    if (row < 0 || row >= rows() || col < 0 || col >= cols()) {
        if (create)
            throw std::out_of_range("grid cell out of range");
        return nullptr;
    }
    if (row == 0) {
        QTableWidgetItem* h = horizontalHeaderItem(col);
        if (!h && create) {
            h = new QTableWidgetItem;
            setHorizontalHeaderItem(col, h);
        }
        return h;
    }
    QTableWidgetItem* it = item(row - 1, col);
    if (!it && create) {
        it = new QTableWidgetItem;
        it->setTextAlignment(align_.value(col, Qt::AlignLeft | Qt::AlignVCenter));
        setItem(row - 1, col, it);
    }
    return it;
}

QString Grid::textMatrix(int row, int col) const
{
    auto* self = const_cast<Grid*>(this);
    QTableWidgetItem* it = self->cell(row, col, false);
    return it ? it->text() : QString();
}

void Grid::setTextMatrix(int row, int col, const QString& text)
{
    cell(row, col, true)->setText(text);
}

void Grid::setCurRow(int row)
{
    if (row < 0 || row >= rows())
        throw std::out_of_range("grid row out of range");
    // Stored first because choosing row 0 clears the table's current cell, and the signal handler
    // ignores the resulting -1.
    row_ = row;
    if (row == 0)
        setCurrentCell(-1, -1);
    else
        setCurrentCell(row - 1, col_);
}

void Grid::setCurCol(int col)
{
    if (col < 0 || col >= cols())
        throw std::out_of_range("grid column out of range");
    col_ = col;
    if (row_ >= 1)
        setCurrentCell(row_ - 1, col);
}

int Grid::colWidthTwips(int col) const { return pixelsToTwips(columnWidth(col)); }

void Grid::setColWidthTwips(int col, int t) { setColumnWidth(col, twipsToPixels(t)); }

int Grid::rowHeightTwips(int row) const
{
    if (row == 0)
        return pixelsToTwips(horizontalHeader()->height());
    return pixelsToTwips(rowHeight(row - 1));
}

void Grid::setRowHeightTwips(int row, int t)
{
    const int px = std::max(twipsToPixels(t), 1);
    if (row == 0) {
        horizontalHeader()->setFixedHeight(px);
        return;
    }
    if (row < 0 || row >= rows())
        throw std::out_of_range("grid row out of range");
    verticalHeader()->resizeSection(row - 1, px);
}

void Grid::setColAlignment(int col, Qt::Alignment a)
{
    // Padding the list lets an alignment be set before setCols() creates the column.
    while (align_.size() <= col)
        align_.append(Qt::AlignLeft | Qt::AlignVCenter);
    align_[col] = a | Qt::AlignVCenter;
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* it = item(r, col))
            it->setTextAlignment(align_[col]);
}

Qt::Alignment Grid::colAlignment(int col) const
{
    return align_.value(col, Qt::AlignLeft | Qt::AlignVCenter);
}

void Grid::setFontSize(double points)
{
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
    horizontalHeader()->setFont(f);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
}

}
