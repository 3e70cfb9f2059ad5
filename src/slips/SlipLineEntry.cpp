// The line rows of the slip screen: keys, focus and hints of the line boxes, the product
// lookup with the partner's special price, and the print after a save.
//
// Tab and Shift+Tab move along a row's boxes in their order (kind, code, name, quantity,
// second price, second amount, unit price, amount, tax) and do nothing else: the second amount
// and the tax box are reached that way or with the mouse, no other key leads there.
#include "slips/Slip_frm.h"

#include "common/Global.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityNames.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "print/PB.h"
#include "slips/SlipSelect_frm.h"
#include "slips/Slip_prn.h"
#include "slips/SlipScreenParts.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QFontMetrics>
#include <optional>

using slips::RowBox;
using slips::isFunctionKey;

namespace {

const QString QtyMask = QStringLiteral("######");
const QString PriceMask = QStringLiteral("#,###,##0.00");
const QString AmountMask = QStringLiteral("###,###,##0");

// The boxes of a row in Tab order; the kind combo stands before them.
const RowBox TabOrder[] = {RowBox::HinCode, RowBox::HinNamae, RowBox::Suu, RowBox::STanka,
                           RowBox::SGaku,   RowBox::UTanka,   RowBox::UGaku, RowBox::Zei};

// Master prices and special prices both pass through here, so they look alike in the price boxes.
QString priceText(const Value& v) { return Utility::fmtRight(Value(dbAccess::nzNum(v).toCurrency()), PriceMask); }

}

// Binds the handlers of the line boxes. Each handler gets the visible row 0..5, and the slip line
// behind it is model.Bar plus that row. Quantity, second price and unit price turn into plain
// numbers on focus and get their mask back when left; the two amount boxes are only masked on
// leaving. The boxes must exist before this runs, because the loop over the kind combos connects
// to each one.
void Slip_frm::bindLineFields()
{
    // The row whose kind, code, name, quantity, price or second amount box last had the focus
    // is the one F3, F4 and the line buttons act on.
    for (auto* arr : {&fHinCode, &fHinNamae, &fSGaku})
        arr->onGotFocus([this](int r) { model.curRow = r; });
    fKubun.onGotFocus([this](int r) { model.curRow = r; });
    fSuu.onGotFocus([this](int r) {
        model.curRow = r;
        plainNumber(r, RowBox::Suu);
        // Kind 1 is a return, whose quantity carries the minus sign. For other kinds the empty
        // text makes showHint take away a hint still standing.
        showHint(fSuu(r), fKubun(r)->currentIndex() == 1 ? QStringLiteral("マイナスで入力") : QString());
    });
    fSTanka.onGotFocus([this](int r) {
        model.curRow = r;
        plainNumber(r, RowBox::STanka);
    });
    fTanka.onGotFocus([this](int r) {
        model.curRow = r;
        plainNumber(r, RowBox::UTanka);
        // Kind 2 is a discount, where the minus sign belongs to the unit price instead of the
        // quantity.
        showHint(fTanka(r), fKubun(r)->currentIndex() == 2 ? QStringLiteral("マイナスで入力") : QString());
    });

    fSuu.onLostFocus([this](int r) {
        masked(r, RowBox::Suu);
        hideHint();
    });
    fTanka.onLostFocus([this](int r) {
        masked(r, RowBox::UTanka);
        hideHint();
    });
    fSTanka.onLostFocus([this](int r) { masked(r, RowBox::STanka); });
    fSGaku.onLostFocus([this](int r) { masked(r, RowBox::SGaku); });
    fGaku.onLostFocus([this](int r) { masked(r, RowBox::UGaku); });
    // The name is cut before the rows are stored, so the model gets the text that the box shows.
    // Storing here also catches a name left with the mouse, without Enter.
    fHinNamae.onLostFocus([this](int r) {
        fHinNamae(r)->setText(Utility::cutToMaxLength(fHinNamae(r)));
        model.storeRows(model.Bar);
    });
    fKubun.onLostFocus([this](int) { hideHint(); });
    // Key up is used because the combo has changed its position by then; on key down the hint
    // would still be for the old kind.
    fKubun.onKeyUp([this](int r, int&, int) { showKindHint(r); });
    // The activated signal comes from a choice made by the user and not from setCurrentIndex, so
    // filling the rows from the model raises no hint through it.
    for (int r = 0; r < slips::RowCount; ++r)
        connect(fKubun(r), &QComboBox::activated, this, [this, r](int) { showKindHint(r); });

    // The quantity is whole: digits, one leading "-", and "*" for amounts typed by hand.
    fSuu.onKeyPress([this](int r, int& ascii) {
        QLineEdit* e = fSuu(r);
        if ((ascii >= '0' && ascii <= '9') || ascii == '*')
            return;
        if (ascii == '-') {
            // Typing replaces a selection, so the sign is judged by where the selection starts and
            // by the text left without it. With "-12" fully selected a new "-" is let in; with the
            // cursor merely in front of "-12" it is refused, as one sign is already there.
            const int at = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
            QString rest = e->text();
            if (e->hasSelectedText())
                rest.remove(e->selectionStart(), e->selectedText().size());
            if (at == 0 && !rest.contains(QLatin1Char('-')))
                return;
        }
        ascii = 0;
    });

    fKubun.onKeyDown([this](int i, int& k, int s) { fKubun_KeyDown(i, k, s); });
    fHinCode.onKeyDown([this](int i, int& k, int s) { fHinCode_KeyDown(i, k, s); });
    fHinNamae.onKeyDown([this](int i, int& k, int s) { fHinNamae_KeyDown(i, k, s); });
    fSuu.onKeyDown([this](int i, int& k, int s) { fSuu_KeyDown(i, k, s); });
    fSTanka.onKeyDown([this](int i, int& k, int s) { fSTanka_KeyDown(i, k, s); });
    fTanka.onKeyDown([this](int i, int& k, int s) { fTanka_KeyDown(i, k, s); });
    fSGaku.onKeyDown([this](int i, int& k, int s) { fSGaku_KeyDown(i, k, s); });
    fGaku.onKeyDown([this](int i, int& k, int s) { fGaku_KeyDown(i, k, s); });
    fZei.onKeyDown([this](int i, int& k, int s) { fZei_KeyDown(i, k, s); });
}

// --- small steps -------------------------------------------------------------------------------

void Slip_frm::focusBox(int row, RowBox box) { Utility::selectAllText(rowBox(row, box)); }

// Rewrites the box as an unformatted number for editing and selects it, so that typing replaces
// the old figure. masked is the way back when the box is left.
void Slip_frm::plainNumber(int row, RowBox box)
{
    QLineEdit* e = rowBox(row, box);
    // A figure outside the money range stays as it stands (the save names it), never clamped.
    const std::optional<Currency> v = Utility::readCur(e->text());
    // Writing back only the number would lose the "*", and with it the mark that the row's amounts
    // are typed by hand.
    if (v && !e->text().contains(QLatin1Char('*')))
        e->setText(Utility::trimVar(Value(*v)));
    e->selectAll();
}

// Puts the display format back when a box is left. A text with "*" or one that readCur gives no
// value for is left without a mask.
void Slip_frm::masked(int row, RowBox box)
{
    QLineEdit* e = rowBox(row, box);
    if (box == RowBox::Suu) {
        // pasted text keeps only what typing lets in: a fraction would be saved rounded
        QString kept;
        // A "-" is kept only as the first character kept: "-12" stays as it is, "12-3" becomes
        // "123", and " 1,234" becomes "1234".
        for (QChar c : e->text())
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || (c == QLatin1Char('-') && kept.isEmpty()))
                kept += c;
        // The comparison is with the trimmed text, so padding alone does not cause a rewrite.
        if (kept != e->text().trimmed())
            e->setText(kept);
    }
    const std::optional<Currency> v = Utility::readCur(e->text());
    if (e->text().contains(QLatin1Char('*')) || !v)
        return;
    // The quantity has its own mask, both prices get two decimals, and what remains, the two
    // amount boxes, gets whole grouped figures.
    const QString& mask = box == RowBox::Suu ? QtyMask
                          : (box == RowBox::STanka || box == RowBox::UTanka) ? PriceMask
                                                                             : AmountMask;
    e->setText(Utility::fmtRight(Value(*v), mask));
}

// Guards Enter in the code, name, quantity, unit price and amount boxes. Without a kind the focus
// goes to the kind box, and false tells the caller to stop before it stores or moves on.
bool Slip_frm::kindTest(int row)
{
    if (model.isKindChosen(row))
        return true;
    fKubun(row)->setFocus();
    return false;
}

// Takes a visible row into the slip. The order matters: the amounts are worked out first so that
// storeRows picks them up, then the line's tax is taken, and the totals come last so that they
// include both. With recompute false the amount in the box is stored as it stands.
void Slip_frm::confirmRow(int row, bool recompute)
{
    if (recompute)
        model.calcRowAmounts(row);
    model.storeRows(model.Bar);
    model.calcLineTax(row);
    model.dispTotals(true);
}

// Chooses where the focus goes after a finished line. Rows 0 to 4 lead to the row below; row 5
// scrolls the slip by one line and keeps the focus in row 5. At row 5 with Bar 9 the line is index
// 14, the fifteenth and last, so the save starts instead.
void Slip_frm::nextLine(int row)
{
    if (row < slips::RowCount - 1) {
        focusRowKubun(row + 1);
        return;
    }
    if (model.Bar < slips::MaxBar) {
        model.storeRows(model.Bar);
        Bar->setValue(model.Bar + 1);
        focusRowKubun(row);
        return;
    }
    Utility::alertBox(QStringLiteral("伝票を保存します。"));
    // funcKey takes the key by reference, so F10 needs a variable. The save runs the same way as
    // when F10 is pressed in one of the boxes.
    int k = ui::key::F10;
    model.funcKey(k);
}

// The caption comes from the stored line and not from a box, so the line's ZeiFlag must be set
// before this is called.
void Slip_frm::showZeiInfo(int row)
{
    ZeiInfo(row)->setText(slips::taxClassCaption(model.lines[model.Bar + row].ZeiFlag));
}

// --- hints ---------------------------------------------------------------------------------

void Slip_frm::showKindHint(int row)
{
    // Only one of quantity and unit price should carry the sign: -2 times 500 is -1000, while two
    // negative factors would give a positive amount. The other kinds, and no kind, take the hint
    // away.
    switch (fKubun(row)->currentIndex()) {
    case 1:
        showHint(fKubun(row), QStringLiteral("数量をマイナスで入力"));
        break;
    case 2:
        showHint(fKubun(row), QStringLiteral("単価をマイナスで入力"));
        break;
    default:
        hideHint();
        break;
    }
}

// One label serves all the hints, so a new hint replaces the one before. An empty text means no
// hint, which lets callers pass the result of a condition directly.
void Slip_frm::showHint(QWidget* control, const QString& text)
{
    if (text.isEmpty()) {
        hideHint();
        return;
    }
    const QFont font = ui::classicFont(ui::font::PGothic, 9);
    const QFontMetrics fm(font);
    const ui::TwipsRect c = ui::twips(control);
    ToolTipTextBox->setFont(font);
    ToolTipTextBox->setText(text);
    // The layout is in twips but font metrics are in pixels, hence the conversions. A control with
    // top 3000 and height 300 gets its hint at 3360.
    ui::setTwips(ToolTipTextBox, c.left + 240, c.top + c.height + 60,
                 ui::pixelsToTwips(fm.horizontalAdvance(text)) + 60, ui::pixelsToTwips(fm.height()));
    // The label lies over the row below, so it has to be raised above the boxes there.
    ToolTipTextBox->raise();
    ToolTipTextBox->show();
}

void Slip_frm::hideHint()
{
    if (ToolTipTextBox->isVisible())
        ToolTipTextBox->hide();
}

// --- keys of the line boxes -------------------------------------------------------------------

namespace {

// Tab along the row: the next or previous box (kind combo = -1), or nothing at the ends.
int tabTarget(int from, int shift)
{
    // Positions are indexes into TabOrder, from 0 for the code to 7 for the tax; -1 stands for the
    // kind combo and -2 for no target. Shift+Tab from 0 gives -1, while Tab from 7 would give 8,
    // past the end, and so -2.
    const int n = int(std::size(TabOrder));
    const int to = shift & ui::shift::Shift ? from - 1 : from + 1;
    return to < -1 || to >= n ? -2 : to;
}

// The position is looked up in the table, so a changed Tab order needs an edit only there. The
// table holds all the RowBox values, so -1 is not reached; it must not be, because tabTarget reads
// -1 as the kind combo.
int orderOf(RowBox box)
{
    for (int i = 0; i < int(std::size(TabOrder)); ++i)
        if (TabOrder[size_t(i)] == box)
            return i;
    return -1;
}

}

// Setting KeyCode to 0 marks the key as used, so that Up and Down move between lines and do not
// change the chosen kind. Shift+Tab is used up without moving, as this is the first box of the
// row.
void Slip_frm::fKubun_KeyDown(int Index, int& KeyCode, int Shift)
{
    QComboBox* box = fKubun(Index);
    if (KeyCode == ui::key::Tab) {
        KeyCode = 0;
        if (!(Shift & ui::shift::Shift))
            focusBox(Index, RowBox::HinCode);
        return;
    }
    if (isFunctionKey(KeyCode)) {
        model.funcKey(KeyCode);
        KeyCode = 0;
        return;
    }
    switch (KeyCode) {
    case ui::key::Enter:
        KeyCode = 0;
        // Enter on a box without a choice takes the first kind, so going on with Enter meets the
        // check in kindTest.
        if (box->currentIndex() < 0)
            box->setCurrentIndex(0);
        focusBox(Index, RowBox::HinCode);
        break;
    case ui::key::Escape:
        KeyCode = 0;
        selectSlipNo();
        break;
    case ui::key::Up:
        KeyCode = 0;
        // Row 0 has no row above it: the slip scrolls back while Bar is above 0, and from the very
        // first line the focus leaves the rows for the memo box.
        if (Index > 0)
            focusRowKubun(Index - 1);
        else if (model.Bar > 0)
            Bar->setValue(model.Bar - 1);   // the rows move down a line, the focus stays
        else
            Utility::selectAllText(ebox(5));
        break;
    case ui::key::Down:
        KeyCode = 0;
        // Moves like nextLine, except that on the last line nothing happens: moving down with the
        // arrow does not start a save.
        if (Index < slips::RowCount - 1) {
            focusRowKubun(Index + 1);
        } else if (model.Bar < slips::MaxBar) {
            model.storeRows(model.Bar);
            Bar->setValue(model.Bar + 1);
            focusRowKubun(Index);
        }
        break;
    default:
        break;
    }
}

// Enter looks up a typed code and opens the price list when the box is empty. F6 opens the list
// even over a typed code; it has its own case, so it does not reach model.funcKey from here.
void Slip_frm::fHinCode_KeyDown(int Index, int& KeyCode, int Shift)
{
    if (KeyCode == ui::key::Tab) {
        // Tab is written out here because Shift+Tab leads from the code to the kind combo, which
        // is not a RowBox and so cannot go through focusBox.
        const int to = tabTarget(orderOf(RowBox::HinCode), Shift);
        if (to == -1)
            fKubun(Index)->setFocus();
        else if (to >= 0)
            focusBox(Index, TabOrder[size_t(to)]);
        return;
    }
    switch (KeyCode) {
    case ui::key::Escape:
        selectSlipNo();
        break;
    case ui::key::Enter:
        if (!kindTest(Index))
            break;
        if (Utility::hasValue(Value(fHinCode(Index)->text())))
            lookupHin(Index);
        else
            openPriceList(Index);
        // lookupHin stores the rows only when it finds the product. This call also covers an
        // unknown code and a list closed without a choice.
        model.storeRows(model.Bar);
        break;
    case ui::key::F6:
        openPriceList(Index);
        break;
    case ui::key::Up:
        fKubun(Index)->setFocus();
        break;
    case ui::key::Down:
        focusBox(Index, RowBox::HinNamae);
        break;
    default:
        if (isFunctionKey(KeyCode)) {
            int k = KeyCode;   // the code box leaves its key as it came
            model.funcKey(k);
        }
        break;
    }
}

// Tab in one of the boxes after the code; true when it was Tab.
#define SLIP_TAB(box)                                                                                          \
    if (KeyCode == ui::key::Tab) {                                                                             \
        KeyCode = 0;                                                                                           \
        const int to = tabTarget(orderOf(box), Shift);                                                         \
        if (to >= 0)                                                                                           \
            focusBox(Index, TabOrder[size_t(to)]);                                                             \
        return;                                                                                                \
    }

void Slip_frm::fHinNamae_KeyDown(int Index, int& KeyCode, int Shift)
{
    // On Tab the macro leaves the handler, so the switch sees only the other keys.
    SLIP_TAB(RowBox::HinNamae)
    switch (KeyCode) {
    case ui::key::Enter:
        if (!kindTest(Index))
            break;
        // A name changes no figures, so the row is stored without new amounts, tax or totals.
        model.storeRows(model.Bar);
        focusBox(Index, RowBox::Suu);
        break;
    case ui::key::Up:
        focusBox(Index, RowBox::HinCode);
        break;
    case ui::key::Down:
        focusBox(Index, RowBox::Suu);
        break;
    case ui::key::Escape:
        selectSlipNo();
        break;
    default:
        if (isFunctionKey(KeyCode))
            model.funcKey(KeyCode);
        break;
    }
}

// Enter and Up both take the quantity into the amounts, tax and totals before the focus moves.
// Only Enter insists on a kind, so going back is possible without one.
void Slip_frm::fSuu_KeyDown(int Index, int& KeyCode, int Shift)
{
    SLIP_TAB(RowBox::Suu)
    switch (KeyCode) {
    case ui::key::Enter:
        KeyCode = 0;
        if (!kindTest(Index))
            break;
        confirmRow(Index, true);
        focusBox(Index, RowBox::STanka);
        break;
    case ui::key::Up:
        KeyCode = 0;
        confirmRow(Index, true);
        focusBox(Index, RowBox::HinNamae);
        break;
    case ui::key::Escape:
        selectSlipNo();
        break;
    default:
        if (isFunctionKey(KeyCode))
            model.funcKey(KeyCode);
        break;
    }
}

void Slip_frm::fSTanka_KeyDown(int Index, int& KeyCode, int Shift)
{
    SLIP_TAB(RowBox::STanka)
    switch (KeyCode) {
    case ui::key::Enter:
        KeyCode = 0;
        confirmRow(Index, true);
        // Enter passes over the second amount, which confirmRow has just had recomputed, and goes
        // on to the unit price.
        focusBox(Index, RowBox::UTanka);
        break;
    case ui::key::Up:
        KeyCode = 0;
        confirmRow(Index, true);
        focusBox(Index, RowBox::Suu);
        break;
    case ui::key::Escape:
        selectSlipNo();
        break;
    default:
        if (isFunctionKey(KeyCode))
            model.funcKey(KeyCode);
        break;
    }
}

void Slip_frm::fTanka_KeyDown(int Index, int& KeyCode, int Shift)
{
    SLIP_TAB(RowBox::UTanka)
    switch (KeyCode) {
    case ui::key::Enter:
    case ui::key::Down:
        KeyCode = 0;
        if (!kindTest(Index))
            break;
        confirmRow(Index, true);
        // Amounts are written with leading blanks, and the amount box has no focus handler that
        // removes them, so they are trimmed here before the text is selected for editing.
        fGaku(Index)->setText(fGaku(Index)->text().trimmed());
        focusBox(Index, RowBox::UGaku);
        break;
    case ui::key::Up:
        KeyCode = 0;
        confirmRow(Index, true);
        // Up passes over both second boxes and returns to the quantity.
        focusBox(Index, RowBox::Suu);
        break;
    case ui::key::Escape:
        selectSlipNo();
        break;
    default:
        if (isFunctionKey(KeyCode))
            model.funcKey(KeyCode);
        break;
    }
}

// Enter and Up only move the focus; the typed amount gets its mask from the lost-focus handler.
void Slip_frm::fSGaku_KeyDown(int Index, int& KeyCode, int Shift)
{
    SLIP_TAB(RowBox::SGaku)
    switch (KeyCode) {
    case ui::key::Enter:
        KeyCode = 0;
        focusBox(Index, RowBox::UGaku);
        break;
    case ui::key::Up:
        KeyCode = 0;
        focusBox(Index, RowBox::UTanka);
        break;
    case ui::key::Escape:
        selectSlipNo();
        break;
    default:
        if (isFunctionKey(KeyCode))
            model.funcKey(KeyCode);
        break;
    }
}

void Slip_frm::fGaku_KeyDown(int Index, int& KeyCode, int Shift)
{
    SLIP_TAB(RowBox::UGaku)
    if (isFunctionKey(KeyCode)) {
        model.funcKey(KeyCode);
        KeyCode = 0;
        return;
    }
    switch (KeyCode) {
    case ui::key::Enter:
    case ui::key::Down:
        KeyCode = 0;
        if (!kindTest(Index))
            break;
        confirmRow(Index, false);   // an amount typed by hand stands
        // The amount ends the line, so from here the focus goes to the next line or, after the
        // last one, the save begins.
        nextLine(Index);
        break;
    case ui::key::Up:
        KeyCode = 0;
        focusBox(Index, RowBox::UTanka);
        break;
    case ui::key::Escape:
        selectSlipNo();
        break;
    default:
        break;
    }
}

void Slip_frm::fZei_KeyDown(int Index, int& KeyCode, int Shift)
{
    if (KeyCode == ui::key::Tab) {
        KeyCode = 0;
        // The tax is the last box of a row, so Tab goes on to the kind box of the next row. In row
        // 5 the key is used up and the focus stays.
        if (Shift & ui::shift::Shift)
            focusBox(Index, RowBox::UGaku);
        else if (Index < slips::RowCount - 1)
            focusRowKubun(Index + 1);
        return;
    }
    if (isFunctionKey(KeyCode)) {
        KeyCode = 0;   // the tax box has no function keys
        return;
    }
    switch (KeyCode) {
    case ui::key::Enter: {
        slips::SlipLine& l = model.lines[model.Bar + Index];
        l.ZeiFlag = 4;
        l.ZeiGaku = Utility::toCur(fZei(Index)->text());
        model.calcLineTax(Index);
        model.dispTotals(true);
        focusBox(Index, RowBox::UGaku);
        break;
    }
    case ui::key::Up:
    case ui::key::Escape:
        focusBox(Index, RowBox::UGaku);
        break;
    default:
        break;
    }
}

#undef SLIP_TAB

// --- products ----------------------------------------------------------------------------------

void Slip_frm::openPriceList(int row)
{
    // Chooses the list by the same rule as the special price in lookupHin: Ska with the supplier
    // on purchases, Tka with the customer on sales without a destination, and Nka with customer
    // and destination otherwise.
    const QString partner = Utility::trimVar(Value(partnerCode()));
    QString kind = QStringLiteral("Ska");
    QString second;
    if (sales()) {
        kind = destinationCode() == 0 ? QStringLiteral("Tka") : QStringLiteral("Nka");
        if (destinationCode() != 0)
            second = Utility::trimVar(Value(destinationCode()));
    }
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(kind, partner, second);
    help->showModal();
    // Closing the window without a choice leaves the row as it was. A chosen code goes through
    // lookupHin like a typed one, so name, prices and tax class are filled in the same way.
    if (!help->ReceiveFlg || help->ReceiveValue.isEmpty())
        return;
    fHinCode(row)->setText(help->ReceiveValue);
    lookupHin(row);
}

void Slip_frm::lookupHin(int row)
{
    // Fills the row from the product master, lets a special price of the partner replace the unit
    // price, and takes the row into the slip. An unknown code is selected for correction, and the
    // name, prices and tax class stay as they were.
    QLineEdit* codeBox = fHinCode(row);
    QString code = codeBox->text();
    if (code.trimmed().isEmpty())
        return;
    const int line = model.Bar + row;
    if (code.trimmed() == QLatin1String("=") && line >= 1) {
        QString above = model.lines[line - 1].HinCode;
        code = Utility::stripZeros(above);
        codeBox->setText(code);
    }
    // The box shows an all-digit code without its leading zeros, so the text goes through
    // hinCodeOf before it is compared with the stored code.
    dao::Recordset hin = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT Code, Namae, ZeiFlag, UTanka, STanka FROM Hin WHERE Code = ?"),
        {Value(Utility::hinCodeOf(code))});
    if (hin.eof()) {
        Utility::selectAllText(codeBox);
        return;
    }
    QString found = dbAccess::nzStr(hin[QStringLiteral("Code")]).toText();
    codeBox->setText(Utility::stripZeros(found));
    fHinNamae(row)->setText(dbAccess::nzStr(hin[QStringLiteral("Namae")]).toText().trimmed());
    // This also replaces a class 4 left by a tax typed for an earlier product. It must come before
    // showZeiInfo, which reads the class from the line.
    model.lines[line].ZeiFlag = int(dbAccess::nzNum(hin[QStringLiteral("ZeiFlag")]).toLong());
    showZeiInfo(row);
    fSuu(row)->setText(QStringLiteral("1"));
    // The prices and the code are copied out before the recordset is closed. The code is kept as
    // stored, zeros included, because the special price tables are searched with it.
    const Value uTanka = hin[QStringLiteral("UTanka")];
    const Value sTanka = hin[QStringLiteral("STanka")];
    const QString padded = dbAccess::nzStr(hin[QStringLiteral("Code")]).toText();
    hin.close();
    // The two master prices trade places with the slip type: a sales slip has UTanka as its unit
    // price and STanka as the second price, a purchase slip the other way round.
    fSTanka(row)->setText(priceText(sales() ? sTanka : uTanka));
    fTanka(row)->setText(priceText(sales() ? uTanka : sTanka));

    // One of three tables is asked. A sale to a destination looks only in Nka: when no row is
    // found there, the master price stays and Tka is not tried.
    std::optional<dao::Recordset> special;
    if (!sales())
        special = dbAccess::gDB.openRecordset(
            QStringLiteral("SELECT Tanka FROM Ska WHERE SirCode = ? AND HinCode = ?"), {Value(partnerCode()), Value(padded)});
    else if (destinationCode() == 0)
        special = dbAccess::gDB.openRecordset(
            QStringLiteral("SELECT Tanka FROM Tka WHERE TorCode = ? AND HinCode = ?"), {Value(partnerCode()), Value(padded)});
    else
        special = dbAccess::gDB.openRecordset(
            QStringLiteral("SELECT Tanka FROM Nka WHERE TorCode = ? AND NouCode = ? AND HinCode = ?"),
            {Value(partnerCode()), Value(destinationCode()), Value(padded)});
    // A special price replaces the unit price alone; the second price remains the one from the
    // master.
    if (!special->eof())
        fTanka(row)->setText(priceText((*special)[QStringLiteral("Tanka")]));
    special->close();

    // The same steps in the same order as confirmRow with recompute, now on quantity 1 and the
    // prices just filled in.
    model.calcRowAmounts(row);
    model.storeRows(model.Bar);
    model.calcLineTax(row);   // the totals take the new line at once
    model.dispTotals(true);
    focusBox(row, RowBox::HinNamae);
}

// --- print after save ---------------------------------------------------------------------------

void Slip_frm::printAfterSave(int32_t dno)
{
    // Only sales slips with a real number are printed; for the rest this returns without touching
    // the focus.
    if (!sales() || dno <= 0)
        return;
    // The style is a global that the print uses, so a choice made here holds for this one print
    // and the earlier value is put back at the end, also after an error.
    const int16_t before = Global::gSlipPrnSel;
    try {
        const std::optional<int16_t> style = SlipSelect_frm::choose(QStringLiteral("Nou"));
        // A negative style ends without printing, before the global is changed. No value at all
        // still prints, with the style already in force.
        if (style && *style < 0) {
            selectSlipNo();
            return;
        }
        if (style)
            Global::gSlipPrnSel = *style;
        Slip_prn::PrintSlip(dno);
    } catch (const std::exception& e) {
        // The slip is already stored at this point, so a print error is shown here and not passed
        // on to the save.
        print::showRunError(e);
    }
    Global::gSlipPrnSel = before;
    selectSlipNo();
}
