#pragma once
// SlipHost: the sales and purchase slip screen as its model (SlipModel) sees it. The screen
// implements it over its controls; tests implement it over plain values.
//
// The model keeps the fifteen lines, the scroll position and the partner terms; it reads and
// writes the six visible rows, the header items, the totals labels and the focus only
// through this interface, and never keeps a control. It calls back at once (no event loop).
//
// Rows: visible row r (0..5) shows line Bar + r. Each row has a kind box (fKubun: position
// 0..3, -1 when nothing is chosen), eight text boxes (RowBox), a tax-class caption (ZeiInfo)
// and a line-number caption (LineNo). The model writes formatted texts ("  1,234", "*",
// "") and reads the texts back as they stand, with whatever the user typed.
//
// Header items: the slip number box ebox(0), the year, month and day boxes ebox(1..3), the
// category, partner, destination, transaction-type and staff combo boxes cbox(0..4), the
// 請求No. box ebox(4) and the memo box ebox(5). The model reads them; the screen fills them.
//
// Totals: the five labels Label(30) net, (31) tax, (32) grand total, (25) gross profit,
// (26) margin.
//
// Messages and questions do not pass through the host: the model calls the program's dialog
// windows itself (Utility::alertBox, confirmBox).
#include <QString>
#include <cstdint>

namespace slips {

// The text boxes of a row: fHinCode, fHinNamae, fSuu, fSTanka, fSGaku, fTanka, fGaku, fZei.
enum class RowBox { HinCode, HinNamae, Suu, STanka, SGaku, UTanka, UGaku, Zei };
// The total labels: Label(30), (31), (32), (25), (26).
enum class TotalLabel { Net, Tax, Grand, Profit, Margin };
// The date boxes ebox(1), (2), (3).
enum class DatePart { Year, Month, Day };

class SlipHost {
public:
    virtual ~SlipHost() = default;

    // --- the six rows -------------------------------------------------------------------
    virtual QString rowText(int row, RowBox box) const = 0;
    virtual void setRowText(int row, RowBox box, const QString& text) = 0;
    // Position chosen in the row's kind box, -1 for none; set -1 to leave it without choice.
    virtual int rowKubun(int row) const = 0;
    virtual void setRowKubun(int row, int kubun) = 0;
    // ZeiInfo(row): "外  税", "内  税", "非課税", "別計算" or "".
    virtual void setRowTaxCaption(int row, const QString& caption) = 0;
    // LineNo(row): the line's number on the slip, plain digits.
    virtual void setLineNo(int row, const QString& text) = 0;
    // Gives the row's kind box the focus.
    virtual void focusRowKubun(int row) = 0;
    // Gives a text box of the row the focus, its text selected (a refused value).
    virtual void focusRowBox(int row, RowBox box) = 0;
    // The scroll bar shows the model's Bar (0..9). The screen's own scroll handler stores the
    // rows, sets SlipModel::Bar and shows the lines itself; this is the other direction.
    virtual void setBarValue(int value) = 0;

    // --- totals -------------------------------------------------------------------------
    virtual void setTotal(TotalLabel label, const QString& text) = 0;

    // --- header -------------------------------------------------------------------------
    virtual QString slipNoText() const = 0;
    virtual void setSlipNoText(const QString& text) = 0;
    // Focus to the slip number box with its whole text selected.
    virtual void selectSlipNo() = 0;
    virtual QString dateText(DatePart part) const = 0;
    // Focus to the year box with its whole text selected.
    virtual void selectYear() = 0;
    // Code carried by the chosen category entry, 0 when none is chosen.
    virtual int32_t categoryCode() const = 0;
    // Code carried by the chosen partner entry (customer or supplier), 0 when none.
    virtual int32_t partnerCode() const = 0;
    virtual void focusPartner() = 0;
    // The destination box (sales): how many entries it lists, whether one is chosen, and its
    // code (0 when none). A purchase screen answers 0, false, 0.
    virtual int destinationCount() const = 0;
    virtual bool destinationChosen() const = 0;
    virtual int32_t destinationCode() const = 0;
    virtual void focusDestination() = 0;
    // The transaction type shown: 0 credit (売掛/買掛), 1 cash (現金). On a fresh slip the
    // position chosen in the two-entry list; on a recalled slip the stored Kubun that the
    // one-entry list carries.
    virtual int16_t tradeType() const = 0;
    // Code of the chosen staff entry, 0 when none.
    virtual int32_t staffCode() const = 0;
    // The memo (摘要) and the 請求No. box as typed.
    virtual QString memoText() const = 0;
    virtual QString billNoText() const = 0;

    // --- procedures of the screen ---------------------------------------------------------
    // Empties the header as the entry controller's "CLEAR" does (every item empty, no combo
    // choice, focus on the slip number) and what the screen keeps beside it: the tax-notice,
    // closing-day and weekday captions blank, the category and transaction-type lists filled
    // again with the first transaction type chosen in the normal colour. The model empties
    // the lines and offers the next slip number itself.
    virtual void clearHeader() = 0;
    // F9: runs after a save, before the screen is cleared, with the number the slip was
    // stored under (the print after saving). Nothing by default.
    virtual void printAfterSave(int32_t dno) { (void)dno; }
};

}
