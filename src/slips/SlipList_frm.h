#pragma once
// The modal pick list of stored slips: a title, the hint "1行選択してリターンキーを押します。"
// and one grid `List` with a fixed header row. Enter takes column 0 of the current row, Esc
// takes nothing; either hides the list, which ends its modal show. Left and Right are
// swallowed, so the current column stays 0. A click selects a row, Enter then takes it.
//
// PickList_frm is the list itself; a screen's list derives from it and sets its columns in its
// constructor (setColumns), as SlipList_frm below does for the sales and purchase slip screen.
// The receipt and payment screen's list (CasherList_frm: "番号" 800, "日付" 2500, every row
// 240 twips high) is meant to be one more such class. Use, loaded afresh for each pick:
//
//   auto* list = ui::FormRegistry::load<SlipList_frm>();   // columns and headers set
//   for (...) list->addRow({no, date, memo}, 240);          // heights in twips, x gScale here
//   const QString picked = list->pick();                     // scaled, row 1, shown modally
//   ui::FormRegistry::unload<SlipList_frm>();
//
// Without rows the grid keeps its initial two rows (the header and one empty row): Enter there
// answers "".
#include "ui/Form.h"
#include "ui/Grid.h"
#include "ui/Lintel.h"

#include <QString>
#include <QStringList>

class PickList_frm : public ui::Form {
    Q_OBJECT
public:
    PickList_frm();

    ui::Lintel* Title = nullptr;
    ui::Lintel* message = nullptr;
    ui::Grid* List = nullptr;

    // The text of column 0 of the row Enter was pressed on (with its blanks); "" after Esc.
    QString slipStr;

    // Header texts, widths and the header row's height in twips (each times gScale); the grid
    // font is 9 points times gScale.
    void setColumns(const QStringList& headers, const QList<int>& widthsTwips, int headerHeightTwips);
    // One data row (height in twips, times gScale). The first row replaces the empty one.
    void addRow(const QStringList& cells, int heightTwips);
    int rowCount() const { return rows_; }
    // Scales the window (SysFunc::ZoomForm), makes row 1, column 0 current, shows it modally
    // and answers slipStr.
    QString pick();

    void List_KeyDown(int& KeyCode, int Shift);

private:
    int rows_ = 0;
};

// The pick list of the sales and purchase slip screen: "番号" 600 (the number right-aligned in
// six places), "日付" 2200 ("2024 / 5 / 7 火曜"), "適用" 2900; header row 360, data rows 240.
class SlipList_frm : public PickList_frm {
    Q_OBJECT
public:
    SlipList_frm();
};
