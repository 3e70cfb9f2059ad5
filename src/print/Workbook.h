#pragma once
// Excel export: one workbook of one sheet, written as a real .xlsx file (libxlsxwriter).
//
//   excel::Workbook xl;                                  // "エクセルファイルを作成しています。" + hourglass
//   xl.setCell(1, 1, QStringLiteral("得意先"));           // row and column count from 1
//   xl.setCell(2, 1, 1234);                              // numbers stay numbers
//   xl.setCell(2, 2, QDate(2024, 4, 1));                 // dates are dates, shown "yyyy/mm/dd"
//   xl.setNumberFormat(2, 1, QStringLiteral("#,##0"));   // before or after the cell's value
//   if (auto path = xl.saveAndQuit(QStringLiteral("元帳"))) ... // saved (and opened)
//
// Cells are kept in memory and written at saveAndQuit. A new workbook holds one blank " " in
// cell (1, 1) until the caller writes there. A cell's value is written by its type:
//   text -> a text cell, unchanged (numeric text stays text: convert before when a number is
//           meant); Int16/Int32/Currency/Double -> a number; Bool -> TRUE/FALSE;
//   Date -> a date number with the format "yyyy/mm/dd" ("yyyy/mm/dd hh:mm:ss" with a time of
//           day) unless setNumberFormat gave the cell one; Null and Empty -> no value.
// Number formats are Excel's format codes ("#,##0", "#,##0.0", "yyyy/mm/dd").
//
// saveAndQuit(name):
//  1. closes the progress note and the hourglass (the destructor does too, on any other path);
//  2. an export folder that does not exist (print::exportFolderProblem) is told with the alert
//     "エクセルファイルを保存できませんでした。", the folder and the reason; nullopt, nothing written;
//     the file is print::exportFolder() + name + Utility::timeStamp() + ".xlsx", made unique
//     by print::uniqueFileName ("_2", "_3", ... before the extension): an existing file is
//     never overwritten;
//  3. writes it. On failure (folder missing, read-only, ...) the alert
//     "エクセルファイルを保存できませんでした。" with the path and the writer's reason is shown and
//     nullopt returned: nothing is opened;
//  4. opens the saved file through the opener (excel::setOpener; by default the desktop's
//     application for .xlsx). When that fails the alert "エクセルファイルを保存しました。" names the
//     path. Returns the saved path either way.
// A workbook is saved once; setCell or saveAndQuit afterwards throw std::logic_error.
// Rows and columns outside the sheet (row 1..1048576, column 1..16384) throw std::out_of_range.
#include "runtime/Value.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace excel {

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    void setCell(int row, int col, const Value& value);
    void setNumberFormat(int row, int col, const QString& format);
    std::optional<QString> saveAndQuit(const QString& name);

    // Writes the cells to exactly this file (no folder, time stamp, message or opener); the
    // writer's reason on failure, an empty text on success. saveAndQuit uses it.
    QString writeTo(const QString& path) const;

private:
    struct Cell {
        Value value;
        QString format;
    };
    Cell& at(int row, int col);
    void endProgress();

    std::map<std::pair<int, int>, Cell> cells_;
    bool progress_ = false;
    bool saved_ = false;
};

// Opens a saved workbook; false when it could not be opened. Tests install a recorder.
using Opener = std::function<bool(const QString& path)>;
// Installs an opener (an empty one restores the default) and returns the previous one.
Opener setOpener(Opener opener);

// Installs an opener for its lifetime.
class ScopedOpener {
public:
    explicit ScopedOpener(Opener opener) : previous_(setOpener(std::move(opener))) {}
    ~ScopedOpener() { setOpener(std::move(previous_)); }
    ScopedOpener(const ScopedOpener&) = delete;
    ScopedOpener& operator=(const ScopedOpener&) = delete;

private:
    Opener previous_;
};

}
