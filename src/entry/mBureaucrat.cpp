/*
 * Drives keyboard entry on a form through its host: formLoad turns the boxes' descriptor texts
 * into the item table, and the key handlers use that table to format, look up and move. Focus and
 * key events both set curItem_, from which the moves start. With aOption_ set, a code confirmed in
 * box 0 is looked up and either shows a stored row or starts a new one; lastCode_ remembers which
 * code that was. Commands end in Action, which has the host save, delete or unload. setFormSheet
 * must come before formLoad, which already works through host_.
 */
#include "entry/mBureaucrat.h"

#include "runtime/Convert.h"
#include "runtime/Cp932.h"
#include "runtime/Value.h"
#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/KeyCodes.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace ui::key;

// A code as it goes back into the code box: decimal, no blanks.
QString codeText(double v)
{
    return convert::numberText(v);
}

} // namespace

const QString mBureaucrat::textBoxHint =
    QStringLiteral("↑で戻ります｡リターンキーで次の項目に移動｡");
const QString mBureaucrat::comboBoxHint =
    QStringLiteral("Up,Downで切り替え、↑で戻ります｡リターンキーで次の項目に移動｡Deleteでクリア");
const QString mBureaucrat::lastItemHint = QStringLiteral("リターンキーで登録、↑で前に戻る。");

// --- items -----------------------------------------------------------------------------------

void mBureaucrat::formLoad(int aMax, int aEMax, int aCMax, bool aOption)
{
    // items_ has MaxItems slots and later loops index it up to aMax_ without a further check, so
    // this clamp keeps them in range.
    aMax_ = std::clamp(aMax, 0, MaxItems);
    aEMax_ = std::max(aEMax, 0);
    aCMax_ = std::max(aCMax, 0);
    aOption_ = aOption;
    entryMode_ = QStringLiteral("VIEW");

    items_ = {};
    for (int i = 0; i < aMax_; ++i)
        items_[i].used = true;

    for (int i = 0; i < aEMax_; ++i)
        host_->setEboxVisible(i, true);
    for (int i = 0; i < aCMax_; ++i)
        host_->setCboxVisible(i, true);

    for (int i = 0; i < aEMax_; ++i) {
        const QString d = host_->eboxText(i);
        // The text "02_S20" gives item 2, kind "S" and length 20. The text "00_N####0" gives item
        // 0, kind "N", format "####0" and a width of 9 - 4 = 5.
        const int n = convert::roundToInt16(Utility::valText(d.left(2)));
        if (n >= 0 && n < MaxItems) {   // other numbers are design faults of the screen
            ItemSpecRec& it = items_[n];
            it.used = true;
            it.kind = d.mid(3, 1);
            it.ctlIndex = i;
            if (it.kind == QLatin1String("S")) {
                it.length = convert::roundToInt16(Utility::valText(d.mid(4)));
                host_->setEboxMaxLength(i, it.length, false);
            } else if (it.kind == QLatin1String("N")) {
                it.format = d.mid(4);
                host_->setEboxMaxLength(i, int(d.size()) - 4, true);
                host_->setEboxFontName(i, QStringLiteral("ＭＳ 明朝"));
            }
        }
        // The descriptor is erased once read, or it would stand in the box as an entry. A second
        // formLoad would find no descriptors left.
        host_->setEboxText(i, QString());
    }

    for (int i = 0; i < aCMax_; ++i) {
        const QString d = host_->cboxListCount(i) > 0 ? host_->cboxList(i, 0) : QString();
        const int n = convert::roundToInt16(Utility::valText(d));
        if (n >= 0 && n < MaxItems) {
            ItemSpecRec& it = items_[n];
            it.kind = QStringLiteral("C");
            it.ctlIndex = i;
            it.required = d.endsWith(QLatin1Char('*'));
        }
        host_->cboxClear(i);
    }

    curItem_ = 0;
    lastCode_ = 0;
    digitBuffer_.clear();
    digitBox_ = -1;

    for (int i = 0; i < aMax_; ++i) {
        const ItemSpecRec& it = items_[i];
        if (it.kind == QLatin1String("C"))
            host_->setCboxTabIndex(it.ctlIndex, i);
        else
            host_->setEboxTabIndex(it.ctlIndex, i);
    }
}

void mBureaucrat::setVisibleFalse(const QString& sign, int v)
{
    const bool text = sign == QLatin1String("E");
    const int item = text ? textItemOf(v) : comboItemOf(v);
    if (item < 0)
        return;
    // The slot keeps its kind and box index, so no other item is renumbered; moveNextItem and
    // clearDisplay pass over it because of this flag.
    items_[item].used = false;
    if (text)
        host_->setEboxVisible(v, false);
    else
        host_->setCboxVisible(v, false);
}

int mBureaucrat::textItemOf(int eboxIndex) const
{
    for (int i = 0; i < aMax_; ++i) {
        const ItemSpecRec& it = items_[i];
        // The kind is compared as well as the index because text and combo boxes are numbered
        // separately: ebox(0) and cbox(0) can both exist. An undeclared slot also has ctlIndex 0
        // and is ruled out by its empty kind.
        if ((it.kind == QLatin1String("S") || it.kind == QLatin1String("N")) &&
            it.ctlIndex == eboxIndex)
            return i;
    }
    return -1;
}

int mBureaucrat::comboItemOf(int cboxIndex) const
{
    for (int i = 0; i < aMax_; ++i) {
        const ItemSpecRec& it = items_[i];
        if (it.kind == QLatin1String("C") && it.ctlIndex == cboxIndex)
            return i;
    }
    return -1;
}

QString mBureaucrat::cutText(int eboxIndex) const
{
    const QString text = host_->eboxText(eboxIndex);
    const int maxLength = host_->eboxMaxLength(eboxIndex);
    if (maxLength <= 0)
        return text;
    return cp932::leftBytes(text, maxLength);
}

void mBureaucrat::DecideEBoxLength(int index)
{
    const int item = textItemOf(index);
    if (item >= 0 && items_[item].kind == QLatin1String("N"))
        return;
    const QString cut = cutText(index);
    if (cut != host_->eboxText(index))
        host_->setEboxText(index, cut);
}

// --- combo filling -----------------------------------------------------------------------------

void mBureaucrat::makeCBox(const QString& SQL, int Index)
{
    fillCombo(SQL, Index, "Namae");
}

void mBureaucrat::makeCBoxRyaku(const QString& SQL, int Index)
{
    fillCombo(SQL, Index, "Ryaku");
}

void mBureaucrat::MakeCBoxNou(const QString& SQL, int Index)
{
    fillCombo(SQL, Index, "Ryaku");
}

void mBureaucrat::fillCombo(const QString& SQL, int Index, const char* textField)
{
    // The list is emptied before the query runs, so a database error leaves an empty combo rather
    // than the old rows.
    host_->cboxClear(Index);
    dao::Recordset rs = dbAccess::gDB.openRecordset(SQL);
    while (!rs.eof()) {
        host_->cboxAddItem(Index, dbAccess::nzStr(rs.field(QLatin1String(textField))).toText(),
                           dbAccess::nzNum(rs.field(QStringLiteral("Code"))).toLong());
        rs.moveNext();
    }
    rs.close();
    host_->setCboxListIndex(Index, -1);
}

void mBureaucrat::chooseTypedCode(int Index)
{
    // The digits belong to the combo box they were typed in; for another box, or with no digits,
    // the present choice stays. The digits "12" look for the row with item data 12, not for row
    // 12.
    if (Index == digitBox_ && !digitBuffer_.isEmpty())
        selectCboxByItemData(Index, Utility::valText(digitBuffer_));
}

void mBureaucrat::selectCboxByItemData(int Index, double code)
{
    const int count = host_->cboxListCount(Index);
    for (int row = 0; row < count; ++row) {
        // The comparison is made in double, so a typed number too large for an int matches no row
        // instead of wrapping to some other code. With duplicate codes the first row wins.
        if (double(host_->cboxItemData(Index, row)) == code) {
            host_->setCboxListIndex(Index, row);
            return;
        }
    }
    host_->setCboxListIndex(Index, -1);
}

// --- focus and movement ------------------------------------------------------------------------

void mBureaucrat::focusItem(int item)
{
    if (item < 0 || item >= aMax_)
        return;
    const ItemSpecRec& it = items_[item];
    if (it.kind == QLatin1String("C")) {
        digitBuffer_.clear();   // a stale buffer would choose the wrong entry
        host_->setCboxFocus(it.ctlIndex);
    } else {
        host_->setEboxFocus(it.ctlIndex);
    }
}

bool mBureaucrat::moveNextItem()
{
    // Steps at least once, then past unused items: from item 1 with item 2 hidden it stops at 3
    // and returns true. The caller sets the focus in that case.
    ++curItem_;
    while (curItem_ <= aMax_ - 1) {
        if (items_[curItem_].used)
            return true;
        ++curItem_;
    }
    // Past the last item, curItem_ rests at aMax_, which is no valid index into the item order;
    // users of items_[curItem_] test for that. The focus has already gone to RecField, so callers
    // must not set it again on false.
    curItem_ = aMax_;
    host_->setMessage(lastItemHint);
    host_->setRecFieldFocus();
    return false;
}

void mBureaucrat::movePrevItem()
{
    // Item 0 is the upper end and stays put. Wrapping to the last item happens only when the items
    // before the current one are unused, for example from item 1 with item 0 hidden.
    if (curItem_ == 0 || aMax_ <= 0)
        return;
    // The guard ends the search after aMax_ + 1 steps, which matters when no item is used.
    for (int guard = 0; guard <= aMax_; ++guard) {
        --curItem_;
        if (curItem_ < 0)
            curItem_ = aMax_ - 1;
        if (items_[curItem_].used)
            return;
    }
}

void mBureaucrat::moveLastItem()
{
    if (aMax_ <= 0)
        return;
    curItem_ = aMax_ - 1;
    while (curItem_ > 0 && !items_[curItem_].used)
        --curItem_;
    focusItem(curItem_);
}

void mBureaucrat::eboxGotFocus(int Index)
{
    host_->setMessage(textBoxHint);
    digitBuffer_.clear();
    const int item = textItemOf(Index);
    if (item >= 0)
        curItem_ = item;
    host_->setEboxSelection(Index, 0, int(host_->eboxText(Index).size()));
    // After a lookup the caption says the record is only being viewed; entering a box other than
    // the code box turns it into the editing caption. entryMode_ is "EDIT" already and does not
    // change here.
    if (entryMode_ == QLatin1String("EDIT") && Index >= 1)
        setMode(QStringLiteral("修正"));
}

void mBureaucrat::cboxGotFocus(int Index)
{
    host_->setMessage(comboBoxHint);
    digitBuffer_.clear();
    digitBox_ = Index;
    const int item = comboItemOf(Index);
    if (item >= 0)
        curItem_ = item;
}

void mBureaucrat::setMode(const QString& caption)
{
    host_->setModeCaption(caption);
}

// --- clearing and the code lookup --------------------------------------------------------------

void mBureaucrat::clearDisplay()
{
    for (int i = 0; i < aMax_; ++i) {
        const ItemSpecRec& it = items_[i];
        if (!it.used)
            continue;
        if (it.kind == QLatin1String("S") || it.kind == QLatin1String("N"))
            host_->setEboxText(it.ctlIndex, QString());
        else if (it.kind == QLatin1String("C"))
            host_->setCboxListIndex(it.ctlIndex, it.required ? 0 : -1);
    }
    focusItem(0);
}

int32_t mBureaucrat::nextCode()
{
    CodeRecords* rs = host_->lookupRecords();
    // Zero tells eboxKeyDown that there is no number to propose, so the code box is left as it is.
    if (!rs)
        return 0;
    // The requery comes first so that rows saved elsewhere count: a last code of 41 proposes 42.
    // It also renews the rows that findCode searches next.
    rs->Requery();
    if (rs->isEmpty())
        return 1;
    return rs->lastCode() + 1;
}

// --- keys ----------------------------------------------------------------------------------------

void mBureaucrat::eboxKeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = ui::mapTabKey(KeyCode, Shift);
    digitBuffer_.clear();
    // The item of the box that has the key is the one being left (also when its focus
    // event never reached the controller).
    if (const int item = textItemOf(Index); item >= 0)
        curItem_ = item;

    // Only leaving the code box forwards triggers the lookup; Up goes on to the ordinary move. An
    // empty or zero code is first replaced by the next free number.
    if (aOption_ && Index == 0 && (KeyCode == Enter || KeyCode == Down)) {
        if (Utility::valText(host_->eboxText(0)) == 0) {
            const int32_t n = nextCode();
            if (n > 0)
                host_->setEboxText(0, QString::number(n));
        }
        const double value = Utility::valText(host_->eboxText(0));
        // A code equal to lastCode_ has been dealt with, so the key simply moves on. Typing 7 for
        // a stored row shows it and sets lastCode_ to 7; the second Enter finds 7 equal to 7 and
        // goes to the next item.
        if (value != double(lastCode_)) {
            CodeRecords* rs = host_->lookupRecords();
            if (rs && rs->findCode(value)) {
                entryMode_ = QStringLiteral("EDIT");
                // findCode has just made the found row current, and that is the row Display shows,
                // so no other move in the set may come between them.
                host_->Display();
                setMode(QStringLiteral("参照"));
                host_->setEboxSelection(0, 0, int(host_->eboxText(0).size()));
                lastCode_ = convert::roundToInt32(value);
                return;   // the focus stays on the code until a second Enter
            }
            entryMode_ = QStringLiteral("NEW");
            // clearDisplay empties the code box too, so the code is written back from value
            // afterwards. Unlike the found case there is no return: the same key press goes on to
            // the next item.
            clearDisplay();
            host_->setEboxText(0, codeText(value));
            setMode(QStringLiteral("新規"));
            lastCode_ = convert::roundToInt32(value);
        }
    }

    // The entry is put into its final form before the move, while curItem_ still names the box
    // being left.
    if (KeyCode == Enter || KeyCode == Down || KeyCode == Up) {
        if (curItem_ >= 0 && curItem_ < aMax_) {
            const ItemSpecRec& it = items_[curItem_];
            if (it.kind == QLatin1String("N")) {
                host_->setEboxText(Index, Utility::fmtRight(
                    Value(Utility::valText(host_->eboxText(Index))), it.format));
            } else if (it.kind == QLatin1String("S")) {
                const QString cut = cutText(Index);
                if (cut != host_->eboxText(Index))
                    host_->setEboxText(Index, cut);
            }
        }
    }

    switch (KeyCode) {
    case Enter:
    case Down:
        if (moveNextItem())
            focusItem(curItem_);
        return;
    case Up:
        movePrevItem();
        focusItem(curItem_);
        return;
    case F2:
        KeyCode = 0;
        Action(QStringLiteral("DELETE"));
        return;
    default:
        commandKey(KeyCode);
        return;
    }
}

void mBureaucrat::cboxKeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = ui::mapTabKey(KeyCode, Shift);
    if (Index != digitBox_) {   // the focus came here without the combo's focus event
        digitBuffer_.clear();
        digitBox_ = Index;
    }
    if (const int item = comboItemOf(Index); item >= 0)
        curItem_ = item;

    // A laptop has no keypad: the main keyboard's digits choose the same way.
    if (KeyCode >= Numpad0 && KeyCode <= Numpad9)
        digitBuffer_ += QChar(u'0' + (KeyCode - Numpad0));
    else if (KeyCode >= '0' && KeyCode <= '9')
        digitBuffer_ += QChar(KeyCode);

    // The typed code has to be applied before the move below, because focusItem empties
    // digitBuffer_ when the next item is a combo box. Down moves on without applying the digits.
    if (KeyCode == Enter)
        chooseTypedCode(Index);

    if (KeyCode == Enter || KeyCode == Down) {
        if (!moveNextItem()) {
            if (KeyCode == Down)
                KeyCode = 0;   // the focus left for RecField: the arrow is spent
            return;
        }
        focusItem(curItem_);
    } else if (KeyCode == Up) {
        movePrevItem();
        focusItem(curItem_);
    }

    switch (KeyCode) {
    case Delete: {
        // Delete does not move, so curItem_ is still the item of this box. A required combo falls
        // back to its first entry, an optional one to no choice.
        const bool required = curItem_ >= 0 && curItem_ < aMax_ && items_[curItem_].required;
        host_->setCboxListIndex(Index, required ? 0 : -1);
        break;
    }
    case F2:
        KeyCode = 0;   // a combo box never deletes the record
        return;
    default:
        if (commandKey(KeyCode))
            return;   // the controller may be gone after "CLOSE"
        break;
    }
    if (KeyCode == Up || KeyCode == Down)
        KeyCode = 0;   // arrows move between items, never change the choice
}

// Esc, F1 and F10 are the same screen-wide commands in text and combo boxes.
bool mBureaucrat::commandKey(int& KeyCode)
{
    const char* word = KeyCode == Escape ? "CLOSE"
        : KeyCode == F1                  ? "CLEAR"
        : KeyCode == F10                 ? "REGISTER"
                                         : nullptr;
    if (!word)
        return false;
    // The key is marked as consumed before the action runs, since the screen may be gone when
    // Action returns.
    KeyCode = 0;
    Action(QString::fromLatin1(word));   // may destroy this controller: nothing after it
    return true;
}

// --- action words ------------------------------------------------------------------------------

bool mBureaucrat::Action(const QString& str)
{
    if (str == QLatin1String("CLEAR")) {
        // With the lookup, lastCode_ must be reset as well; otherwise typing the same code again
        // would count as already looked up and leave the cleared boxes empty. Without it, the host
        // clears its own parts.
        clearDisplay();
        if (aOption_)
            lastCode_ = 0;
        else
            host_->clearDisplay();
        return true;
    }
    if (str == QLatin1String("CLOSE")) {
        host_->unloadForm();   // may destroy this controller: nothing after it
        return true;
    }
    if (str == QLatin1String("REGISTER")) {
        bool saved;
        if (aOption_) {
            CodeRecords* rs = host_->lookupRecords();
            // Decided on the set as it stood at its last requery: a code stored meanwhile by
            // another workstation is a duplicate for the host's save to resolve.
            const bool found = rs && rs->findCode(Utility::valText(host_->eboxText(0)));
            // With the lookup, the mode comes from a fresh search for the code on the screen, not
            // from entryMode_, so a code changed after the last lookup is still saved under the
            // right mode.
            saved = host_->Register(found ? QStringLiteral("EDIT") : QStringLiteral("NEW"));
            if (saved)
                clearDisplay();
        } else {
            saved = host_->Register(entryMode_);
        }
        if (!saved)
            return false;   // the host has said why; entries and mode stay
        setMode(QStringLiteral("参照"));
        entryMode_ = QStringLiteral("VIEW");
        // No code has the value 0 in the lookup's sense, so the next code entered, even the one
        // just saved, is searched again.
        lastCode_ = 0;
        return true;
    }
    if (str == QLatin1String("DELETE")) {
        if (!host_->deleteRec())
            return false;
        // Reached only after a confirmed deletion; a refusal returns earlier and keeps the screen.
        // Resetting lastCode_ makes the deleted code go through the lookup again when it is
        // retyped.
        clearDisplay();
        lastCode_ = 0;
        return true;
    }
    return false;
}
