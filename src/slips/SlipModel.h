#pragma once
// SlipModel: the sales or purchase slip behind the slip screen, without widgets. It keeps
// the fifteen lines, the scroll position, the partner terms, the billing month and the entry
// mode, works out amounts, line and slip tax and totals, inserts and deletes lines, runs the
// screen's function keys and the checks before a save, and saves and deletes through
// SlipStore. It reaches the rows, header items, totals and focus through SlipHost.
//
//   SlipModel model(Global::gMode, *this);   // "Dur" sales, "Dsr" purchases
//   model.initLines(); model.InputZero();    // at load
//   // partner chosen:   model.terms = *model.store().partnerTerms(code);
//   // slip number Enter: stored -> model.showSlip(*slip); free -> model.setNewMode();
//   // quantity/price Enter: calcRowAmounts(r), storeRows(Bar), calcLineTax(r), dispTotals(true)
//   // F1..F15 in a header box or line field: model.funcKey(keyCode)
//
// Entry mode: "NEW" while the number in the slip-number box is a free one, "EDIT" while a
// stored slip is shown (its number confirmed with Enter, kept as shownDno). After a save, a
// delete or F1 the mode is "NEW" again; the screen's office switch calls clearDisplay() for
// the same reason (the next slip must not replace one stored meanwhile under the offer). An EDIT save and a delete act only on the slip shown:
// with another number in the box they are refused with "伝票番号が不正です。"; in NEW mode F2
// deletes nothing.
//
// Lines count only when they name a product (SlipLine::used): blank lines are not shown,
// totalled, taxed or saved.
#include "slips/SlipHost.h"
#include "slips/SlipLine.h"
#include "slips/SlipStore.h"

#include <QDate>
#include <QString>
#include <cstdint>

namespace slips {

class SlipModel {
public:
    // mode: "Dur" or "Dsr" (std::invalid_argument otherwise).
    SlipModel(const QString& mode, SlipHost& host);

    const SlipStore& store() const { return store_; }
    QString hdrTable() const { return store_.hdrTable(); }
    QString lineTable() const { return store_.lineTable(); }
    QString kindWord() const { return store_.kindWord(); }

    // --- screen state --------------------------------------------------------------------
    SlipLines lines;
    int Bar = 0;              // first visible line, 0..9
    int curRow = 0;           // visible row of the line field that last had the focus
    PartnerTerms terms;       // of the chosen partner; set by the screen
    QString slipGetudo;       // billing month of the last checkGetudo
    QString slipMode = QStringLiteral("NEW");
    int32_t shownDno = 0;     // the stored slip shown (EDIT), 0 otherwise
    int32_t lastSavedDno = 0; // number of the last slip saved

    // --- lines and rows --------------------------------------------------------------------
    // Empties the lines, the rows and the totals; Bar 0.
    void initLines();
    // Shows lines first..first+5 in the rows.
    void showLines(int first);
    // Copies the rows' kinds and texts into lines first..first+5 (class and amounts stay).
    void storeRows(int first);
    bool isKindChosen(int row) const;
    // The row's two amounts from quantity x second price and quantity x unit price, whole yen
    // as the mask rounds; nothing when the quantity holds "*".
    void calcRowAmounts(int row);
    // Net amount and tax of line Bar + row by its class, from its amount text.
    void calcLineTax(int row);
    // The partner's tax notice over the used lines; nothing while no partner is chosen.
    void calcSlipTax();
    // Net, tax, total, gross profit and margin of the used lines; a total outside the money
    // range shows as "*" across its label (the save refuses it).
    void dispTotals(bool slipTaxFirst);
    // Every used line's net and tax again for the terms and the date the screen holds now,
    // and the totals: what is shown is what a save would store. The screen calls it when
    // the partner's terms or the date change.
    void recomputeLines();
    void insertRow(int row);
    void deleteRow(int row);

    // --- keys and checks --------------------------------------------------------------------
    // F1 clear, F2 delete the shown slip, F3 delete line, F4 insert line, F9 save and print,
    // F10 save. Those keys are used up (set to 0) whatever the outcome; others stay.
    void funcKey(int& keyCode);
    // True when something is wrong (each finding told in the alert window).
    bool checkInput();
    // True when the user chose "修正" for a line whose amount is not quantity x unit price.
    bool checkAmounts();
    // False (told, the focus on the box) when a line's quantity, price or amount, its tax or
    // a total of the slip lies outside the range its column holds ("<n>行目の金額が大きすぎます。",
    // "<n>行目で合計金額が大きすぎます。" naming the line that takes a total out of it).
    bool checkRange(const QDate& date);
    // Billing month of the date for the partner's closing day into slipGetudo; false (and the
    // message) when the date lies outside the fiscal year.
    bool checkGetudo();

    // --- slips -------------------------------------------------------------------------------
    // Saves the slip shown ("EDIT" replaces the stored slip, anything else adds). Lines are
    // stored from the rows and their net amounts and taxes worked out again first. False when
    // nothing was stored (the user was told why); the screen is kept.
    bool Register(const QString& pMode);
    // Deletes or reverses the slip shown, clears the screen. False when nothing was done: NEW
    // mode (silently), another number in the box, a date outside the fiscal year, a failure.
    // F2 asks "この伝票を削除してもよろしいですか？" first; the screen's delete button asks its
    // own question (only while slipMode is "EDIT") and then calls this.
    bool deleteSlip();
    // The lines and mode of a stored slip (the screen shows its header): EDIT, totals without
    // slip tax, the first six lines.
    void showSlip(const StoredSlip& slip);
    // The number in the box is a free one.
    void setNewMode();
    // Empties lines and header and offers the next number; mode NEW.
    void clearDisplay();
    // The office's next number into the slip-number box.
    void InputZero();

    // The date of the date boxes, read as a save reads it.
    QDate slipDate() const;

private:
    void showRow(int first, int row);
    // The row's tax box (in `mask`) and its tax class caption.
    void showRowTax(int row, const SlipLine& line, const QString& mask);
    void lineTax(SlipLine& line, bool newRate) const;
    // lineTax for what is shown: a figure out of range gives net = amount, tax 0, never the
    // line's earlier figures.
    void shownLineTax(SlipLine& line, bool newRate) const;
    // The partner's tax notice applied to the lines (no partner: nothing).
    void applySlipTax(SlipLines& lines, bool newRate) const;
    // Tells "<line + 1><rest>" and puts the focus on the line's box.
    bool refuseLine(int line, RowBox box, const QString& rest);
    void focusLine(int line, RowBox box);
    void saveFromKey(bool print);
    bool shownNumberOk(bool tell);

    SlipStore store_;
    SlipHost& host_;
};

}
