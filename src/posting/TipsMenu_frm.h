#pragma once
// The data-recovery screen: rebuilds ledger months of the current office from the slips
// (posting::runRebuild), copies master names into the ledger heads and, behind the code "*"
// typed into the first month box and Enter, sets every empty ledger amount to 0.
//
// The month boxes are read with Utility::valText and must lie in 1..12 (halves to even); a
// refused box shows "範囲は１から１２です。" and gets the focus with its text selected. A run
// shows the hourglass and its progress in Information; "終了しました。" follows only a run that
// was committed (a failure has been told by then and changed nothing, and Information is back
// to "選択してください。").
#include "posting/Rebuild.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"

#include <QLineEdit>
#include <QPushButton>

namespace ui {
class Lintel;
}

class TipsMenu_frm : public ui::Form {
    Q_OBJECT
public:
    TipsMenu_frm();

    QLineEdit* Text1;
    QLineEdit* Text2;
    ui::ControlArray<ui::Lintel> Label{"Label"};
    ui::ControlArray<QPushButton> Command{"Command"};
    ui::Lintel* Information;

    void Command_Click(int index);
    void Command_KeyDown(int index, int& keyCode, int shift);
    void Text1_KeyDown(int& keyCode, int shift);
    void Text2_KeyDown(int& keyCode, int shift);

    // The year-end's call: the first fiscal month into both boxes, then the three ledgers of
    // that month rebuilt for the current office (posting::AfterNenjiKosin, no dialog of its
    // own). True when committed.
    bool AfterNenjiKosin();

    // The typed code that starts the repair.
    static const QString RepairCode;

private:
    void remakeDaichou(int16_t first, int16_t last, posting::RebuildLedgers which);
    void reflect(const QString& caption, void (*step)(const posting::PostingContext&));
    void repair();
    bool monthOf(QLineEdit* box, int16_t& month);
    posting::PostingContext context();
    void showInformation(const QString& text);
};
