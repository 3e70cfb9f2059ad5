#pragma once
// Reads back the first sheet of an .xlsx file, as a spreadsheet program would see it: the
// parts are taken out with the `unzip` program and their XML parsed (sheet, shared strings,
// cell styles with their number formats).
//
//   XlsxReader x(path);
//   ASSERT_TRUE(x.ok()) << qPrintable(x.error());
//   EXPECT_EQ(x.text(1, 1), "得意先");                 // row and column from 1, as Excel counts
//   EXPECT_TRUE(x.isNumber(2, 3));
//   EXPECT_EQ(x.number(2, 3), 1234.0);
//   EXPECT_EQ(x.numberFormat(2, 3), "#,##0");
//   EXPECT_EQ(x.date(2, 4), QDate(2024, 4, 1));         // a date number read as a date
//
// text() gives a text cell's text, a number's shortest decimal text ("1234", "-12.5"), a
// boolean's "TRUE"/"FALSE" and "" for a cell without a value. numberFormat() gives the
// format code of the cell's style, also for the built-in formats ("General" when none).
#include <QDate>
#include <QString>
#include <map>
#include <utility>

class XlsxReader {
public:
    explicit XlsxReader(const QString& path);

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    enum class Kind { None, Text, Number, Bool };
    struct Cell {
        Kind kind = Kind::None;
        QString text;          // a text cell's text
        double number = 0;     // a number (or boolean 0/1)
        QString format = QStringLiteral("General");
    };

    // The last row and column holding a cell (0 for an empty sheet).
    int rowCount() const { return rows_; }
    int colCount() const { return cols_; }

    Cell cell(int row, int col) const;
    Kind kind(int row, int col) const { return cell(row, col).kind; }
    bool isNumber(int row, int col) const { return kind(row, col) == Kind::Number; }
    bool isText(int row, int col) const { return kind(row, col) == Kind::Text; }
    QString text(int row, int col) const;
    double number(int row, int col) const { return cell(row, col).number; }
    QString numberFormat(int row, int col) const { return cell(row, col).format; }
    // A number read as Excel's date serial (days from 1899-12-30); invalid for others.
    QDate date(int row, int col) const;

private:
    std::map<std::pair<int, int>, Cell> cells_;
    int rows_ = 0;
    int cols_ = 0;
    QString error_;
};
