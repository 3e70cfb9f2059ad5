#pragma once
// The grid of the price screens, the slip pick lists and the grid reports.
//
// Rows are numbered as the classic grid numbers them: row 0 is the one fixed header row, data
// rows are 1 .. rows()-1; columns 0 .. cols()-1. Use this API, not QTableWidget's own row
// numbers (the header row is the table's horizontal header, so QTableWidget::rowCount() is
// rows() - 1).
//
//   auto* List = new ui::Grid(this);
//   ui::setTwips(List, 120, 600, 6300, 4000);
//   List->setCols(3);
//   List->setFontSize(9 * scale);
//   List->setColWidthTwips(0, 600);            // twips
//   List->setRowHeightTwips(0, 360);           // the header row
//   List->setTextMatrix(0, 0, "番号");
//   List->setRows(n + 1);                      // header + n data rows
//   ui::onKeyDown(List, [this](int& k, int s) { List_KeyDown(k, s); });
//   ui::onDblClick(List, [this] { List_DblClick(); });
//
// Keys: the grid's handler gets every key first (ui/Events.h). Up, Down, Page Up/Down, Home
// and End then move the current row as the grid does by itself unless the handler consumed
// them; Left and Right move the current column; Enter, Esc, Tab and the F-keys never reach
// the grid's own handling. Cells are never edited in place. A click selects a row.
#include <QHash>
#include <QTableWidget>

namespace ui {

class Grid : public QTableWidget {
    Q_OBJECT
public:
    explicit Grid(QWidget* parent = nullptr);

    // Number of rows, the header row included (at least 1: setRows(0) keeps the header).
    int rows() const { return rowCount() + 1; }
    void setRows(int n);
    int cols() const { return columnCount(); }
    void setCols(int n);

    // Text of a cell; row 0 is the header. Out-of-range cells read "" and throw on write.
    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);

    // The current cell (row 0 = the header row, which is never highlighted).
    int curRow() const { return row_; }
    int curCol() const { return col_; }
    void setCurRow(int row);
    void setCurCol(int col);
    // Text of the current cell.
    QString text() const { return textMatrix(row_, col_); }
    void setText(const QString& t) { setTextMatrix(row_, col_, t); }

    // Column widths and row heights in twips (row 0: the header row). New data rows are as
    // high as the font needs until a height is set for them.
    int colWidthTwips(int col) const;
    void setColWidthTwips(int col, int twips);
    int rowHeightTwips(int row) const;
    void setRowHeightTwips(int row, int twips);

    // Alignment of a column's data cells (new and existing); the header stays centred.
    void setColAlignment(int col, Qt::Alignment a);
    Qt::Alignment colAlignment(int col) const;

    // The longest text a column is made for (e.g. a full-length code), kept for the check that
    // every screen's texts fit their controls; "" when none was given.
    void setColLongestText(int col, const QString& text) { longest_[col] = text; }
    QString colLongestText(int col) const { return longest_.value(col); }

    // Font size of the whole grid, in points.
    void setFontSize(double points);
    double fontSize() const { return font().pointSizeF(); }

private:
    QTableWidgetItem* cell(int row, int col, bool create);
    int row_ = 0;
    int col_ = 0;
    QList<Qt::Alignment> align_;
    QHash<int, QString> longest_;
};

}
