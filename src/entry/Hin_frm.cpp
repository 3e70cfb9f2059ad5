/*
 * Keeps the product table Hin: one record is looked up by its code, shown, changed or added, and
 * deleted if no slip uses it. Enter in the code box runs lookUpCode, which fills the screen from
 * the stored row or clears it for a new one and notes the code in shownCode_. Register saves only
 * while that note still matches the code box, so a lookup has to come before a save. Function keys
 * and buttons do not call the database code themselves but hand bureau a command word such as
 * CLEAR or REGISTER.
 */
#include "entry/Hin_frm.h"

#include "dao/DbError.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "common/UtilityChoices.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityNames.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/InputMethod.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

namespace {

// The text boxes must stay numbered without a gap from CodeBox to PurchaseBox, because
// clearDisplay runs through them as a range. Text boxes and combos are counted separately, so both
// counts start at 0.
constexpr int CodeBox = 0;
constexpr int ReadingBox = 1;
constexpr int NameBox = 2;
constexpr int AbbreviationBox = 3;
constexpr int SellingBox = 4;
constexpr int PurchaseBox = 5;
constexpr int CategoryCombo = 0;
constexpr int TaxCombo = 1;

// The same mask as in the tags of the two price boxes, so a price loaded from the table looks like
// one typed in.
const QString PriceMask = QStringLiteral("##,##0.00");

constexpr int CaptionLeft = 240;
constexpr int CaptionWidth = 1440;
constexpr int BoxLeft = 1800;
constexpr int RowHeight = 300;
constexpr int FormWidth = 8400;

int rowTop(int row)
{
    // Row 0 stands at 840 and row 7 at 3780. With boxes 300 high, 120 twips stay free between
    // rows.
    return 840 + row * 420;
}

} // namespace

const QString Hin_frm::DeleteQuestion = QStringLiteral("このマスターを削除しますか？");
const QString Hin_frm::UsedBySales = QStringLiteral("売上伝票に使用していますので削除できません。");
const QString Hin_frm::UsedByPurchases =
    QStringLiteral("仕入伝票に使用していますので削除できません。");
const QString Hin_frm::ReadFailedMessage = QStringLiteral("読み込めませんでした。");
const QString Hin_frm::DeleteFailedMessage = QStringLiteral("削除できませんでした。");

Hin_frm::Hin_frm()
{
    const QString title = QStringLiteral("商品マスター");
    setCaption(title);
    // One row below the last item: the message stands at 4200, the buttons at 4680, and the window
    // is 5400 high.
    const int messageTop = rowTop(8);
    const int buttonTop = messageTop + 480;
    ui::setTwips(this, 0, 0, FormWidth, buttonTop + 720);

    Title = new ui::Lintel(title, this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, CaptionLeft, 120, 4800, 420);
    addMode(6600, 180, 1440, RowHeight);

    const QString captions[] = {
        QStringLiteral("商品コード"), QStringLiteral("商品分類"), QStringLiteral("ﾌﾘｶﾞﾅ"),
        QStringLiteral("商品名"),     QStringLiteral("略称"),     QStringLiteral("販売単価"),
        QStringLiteral("仕入単価"),   QStringLiteral("消費税分類."),
    };
    // Caption i stands beside the control of item i.
    for (int i = 0; i < 8; ++i) {
        auto* l = Lintel.add(i, new ui::Lintel(captions[i], this));
        ui::setTwips(l, CaptionLeft, rowTop(i), CaptionWidth, RowHeight);
    }
    // The leading number of each tag is the item's place on the screen and not its box index. The
    // category combo is item 1, so ReadingBox, index 1, carries 02; the tax combo closes the row
    // as item 7.
    addEbox(CodeBox, QStringLiteral("00_S13"), BoxLeft, rowTop(0), 1800, RowHeight);
    addCbox(CategoryCombo, QStringLiteral("1"), BoxLeft, rowTop(1), 2400, RowHeight);
    addEbox(ReadingBox, QStringLiteral("02_S10"), BoxLeft, rowTop(2), 1680, RowHeight);
    addEbox(NameBox, QStringLiteral("03_S30"), BoxLeft, rowTop(3), 4200, RowHeight);
    addEbox(AbbreviationBox, QStringLiteral("04_S10"), BoxLeft, rowTop(4), 1680, RowHeight);
    addEbox(SellingBox, QStringLiteral("05_N##,##0.00"), BoxLeft, rowTop(5), 1440, RowHeight);
    addEbox(PurchaseBox, QStringLiteral("06_N##,##0.00"), BoxLeft, rowTop(6), 1440, RowHeight);
    addCbox(TaxCombo, QStringLiteral("7"), BoxLeft, rowTop(7), 1440, RowHeight);
    // Codes and prices are typed without the input method; readings are brought into
    // half-width katakana when the box is left.
    for (int i : {CodeBox, SellingBox, PurchaseBox})
        ui::im::setOff(ebox(i));

    auto* confirm = Lintel.add(27, new ui::Lintel(QStringLiteral("確認"), this));
    ui::setTwips(confirm, 5640, rowTop(7), 720, RowHeight);
    addRecField(6420, rowTop(7), 600, RowHeight);
    addMessage(CaptionLeft, messageTop, FormWidth - 2 * CaptionLeft, RowHeight);

    const QString buttons[] = {
        QStringLiteral("ﾒﾆｭに戻る(Esc)"), QStringLiteral("画面クリア(F1)"),
        QStringLiteral("保存(F10)"),        QStringLiteral("削除(F2)"),
        QStringLiteral("一覧(F6)"),
    };
    // A button's index is the case number in Command_Click, so the captions cannot be reordered
    // alone. The last button starts at 6480 and ends at 7980, inside the width of 8400.
    for (int i = 0; i < 5; ++i) {
        auto* b = Command.add(i, new QPushButton(buttons[i], this));
        ui::setTwips(b, CaptionLeft + i * 1560, buttonTop, 1500, 480);
    }
    Command.onClick([this](int i) { Command_Click(i); });

    // The numbers match the controls added above: eight items, of which six are text boxes and two
    // are combos.
    formLoad(8, 6, 2, false);
    markReadingBox(ReadingBox);
    bureau.makeCBox(QStringLiteral("SELECT * FROM Hbn ORDER BY Code"), CategoryCombo);
    comboSetting::setCboxTaxType(cbox(TaxCombo));
}

// --- showing and looking up ----------------------------------------------------------------------

QString Hin_frm::storedCode() const
{
    // The form in which the code is searched, stored and compared. The box itself shows the code
    // without leading zeros, so its raw text must not be used for a query.
    return Utility::hinCodeOf(keptText(CodeBox));
}

// Returns false only when the database failed, which is reported here. An unknown code is a
// success: it begins a new record.
bool Hin_frm::lookUpCode()
{
    try {
        dao::Recordset rs = dbAccess::gDB.openRecordset(
            QStringLiteral("SELECT * FROM Hin WHERE Code = ?"), {Value(storedCode())});
        if (rs.eof()) {
            // clearDisplay empties the code box too, so the typed code is saved first and put
            // back.
            const QString typed = ebox(CodeBox)->text();
            clearDisplay();
            ebox(CodeBox)->setText(typed);
            setModeCaption(QStringLiteral("新規"));
        } else {
            setModeCaption(QStringLiteral("修正"));
            showRecord(rs);
        }
        // Has to come last: clearDisplay resets the note, and showRecord rewrites the box from
        // which storedCode reads. If the query throws, the note keeps its old value, and Register
        // will look a different code up again.
        shownCode_ = storedCode();
        rs.close();
    } catch (const dao::DbError& e) {
        Utility::alertBox(entry::failureText(ReadFailedMessage, e));
        return false;
    }
    return true;
}

void Hin_frm::showRecord(const dao::Recordset& rs)
{
    ebox(CodeBox)->setText(Utility::stripZeros(rs.field(QStringLiteral("Code"))));
    Utility::selectByItemData(cbox(CategoryCombo), rs.field(QStringLiteral("HbnCode")));
    ebox(ReadingBox)->setText(dbAccess::nzStr(rs.field(QStringLiteral("kana"))).toText());
    ebox(NameBox)->setText(dbAccess::nzStr(rs.field(QStringLiteral("Namae"))).toText());
    ebox(AbbreviationBox)->setText(dbAccess::nzStr(rs.field(QStringLiteral("Ryaku"))).toText());
    Utility::selectByItemData(cbox(TaxCombo), rs.field(QStringLiteral("ZeiFlag")));
    // UTanka belongs to the selling box and STanka to the purchase box; Register writes them back
    // in the same pairing, and both places must change together.
    ebox(SellingBox)->setText(
        Utility::fmtRight(dbAccess::nzNum(rs.field(QStringLiteral("UTanka"))), PriceMask));
    ebox(PurchaseBox)->setText(
        Utility::fmtRight(dbAccess::nzNum(rs.field(QStringLiteral("STanka"))), PriceMask));
}

void Hin_frm::clearDisplay()
{
    // With no code noted, the next Register looks the code up before it can save anything.
    shownCode_.reset();
    for (int i = CodeBox; i <= PurchaseBox; ++i)
        ebox(i)->clear();
    setCboxListIndex(CategoryCombo, 0);   // no category stored: nothing chosen
    setCboxListIndex(TaxCombo, 0);
}

// --- saving and deleting --------------------------------------------------------------------------

bool Hin_frm::Register(const QString& /*dummyMode*/)
{
    // Saved only as the record on screen: a code typed over it without Enter is looked up
    // as Enter does (its stored record or a new one is shown) and the user saves again.
    if (!shownCode_ || *shownCode_ != storedCode()) {
        // The result is not needed, as nothing is saved either way. The lookup replaces the other
        // boxes with the stored record or empties them, so the user sees what a second save would
        // write.
        lookUpCode();
        Utility::selectAllText(ebox(CodeBox));
        return false;
    }

    entry::SaveSteps steps;
    steps.write = [&] {
        // Looked up again at the moment of saving: a row stored meanwhile by another
        // workstation is edited, not duplicated.
        const QString code = storedCode();
        dao::Recordset rs = dbAccess::gDB.openRecordset(
            QStringLiteral("SELECT * FROM Hin WHERE Code = ?"), {Value(code)});
        // The code is written only into a new row; an existing row was found by it and keeps it.
        if (rs.eof()) {
            rs.addNew();
            rs.setField(QStringLiteral("Code"), Value(code));
        } else {
            rs.edit();
        }
        rs.setField(QStringLiteral("HbnCode"), Utility::cboxValue(cbox(CategoryCombo)));
        rs.setField(QStringLiteral("kana"), dbAccess::blankIfEmpty(Value(keptText(ReadingBox))));
        rs.setField(QStringLiteral("Namae"), dbAccess::blankIfEmpty(Value(keptText(NameBox))));
        rs.setField(QStringLiteral("Ryaku"),
                    dbAccess::blankIfEmpty(Value(keptText(AbbreviationBox))));
        rs.setField(QStringLiteral("ZeiFlag"), Utility::cboxValue(cbox(TaxCombo)));
        // The box holds formatted text with thousands separators, so it is turned into a currency
        // value before it is stored.
        rs.setField(QStringLiteral("UTanka"), Value(Utility::toCur(ebox(SellingBox)->text())));
        rs.setField(QStringLiteral("STanka"), Value(Utility::toCur(ebox(PurchaseBox)->text())));
        rs.update();
        rs.close();
    };
    // The lambda reads the boxes and opens its own record set, so every run of it begins with a
    // fresh lookup. The result decides whether F10 clears the screen.
    return entry::saveWithRetry(dbAccess::gDB, steps);
}

bool Hin_frm::deleteRec()
{
    // Asked before the transaction begins, so that none stays open while the user thinks.
    if (!Utility::confirmBox(DeleteQuestion, QStringLiteral("削除"), QStringLiteral("取消")))
        return false;
    // Taken once, so both checks and the delete work on the same code.
    const Value code(storedCode());
    try {
        // Checked and deleted in one transaction: no slip line can name the product between.
        dao::Transaction t(dbAccess::gDB);
        // A Null result means that no row was found. One line in Dud or in Dsd is enough to
        // refuse, hence LIMIT 1.
        if (!dbAccess::gDB.scalar(QStringLiteral("SELECT 1 FROM Dud WHERE HinCode = ? LIMIT 1"),
                                  {code})
                 .isNull()) {
            // Rolled back before the message, which would otherwise hold the transaction open
            // until the user answers it.
            t.rollback();
            Utility::alertBox(UsedBySales);
            return false;
        }
        if (!dbAccess::gDB.scalar(QStringLiteral("SELECT 1 FROM Dsd WHERE HinCode = ? LIMIT 1"),
                                  {code})
                 .isNull()) {
            t.rollback();
            Utility::alertBox(UsedByPurchases);
            return false;
        }
        dbAccess::gDB.execute(QStringLiteral("DELETE FROM Hin WHERE Code = ?"), {code});
        t.commit();
    } catch (const dao::DbError& e) {
        // The transaction object has already gone out of scope when this message appears.
        Utility::alertBox(entry::failureText(DeleteFailedMessage, e));
        return false;
    }
    return true;
}

// --- keys -------------------------------------------------------------------------------------------

void Hin_frm::doFuncKey(int KeyCode)
{
    // The keys from F1 to F10 that have no case here do nothing, yet both callers have set them to
    // 0 by then.
    switch (KeyCode) {
    case ui::key::F1:
        bureau.Action(QStringLiteral("CLEAR"));
        break;
    case ui::key::F2:
        bureau.Action(QStringLiteral("DELETE"));
        break;
    case ui::key::F10:
        // A save that failed keeps what was typed.
        if (bureau.Action(QStringLiteral("REGISTER")))
            bureau.Action(QStringLiteral("CLEAR"));
        break;
    default:
        break;
    }
}

void Hin_frm::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    // Mapped first, so all tests below see the key that Tab stands for.
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    if (Index == CodeBox && KeyCode == ui::key::F6) {
        auto* help = ui::FormRegistry::load<Help_frm>();
        help->Init(QStringLiteral("Hin"), QString(), QString());
        help->showModal();
        if (help->ReceiveFlg) {
            ebox(CodeBox)->setText(help->ReceiveValue);
            // Falls into the Enter test below, so a picked code is looked up in the same call.
            // Without a pick the key stays F6, which doFuncKey ignores.
            KeyCode = ui::key::Enter;   // looked up as if typed
        }
    }
    // After a successful lookup Enter goes on to EntryHost like in any other box.
    if (Index == CodeBox && KeyCode == ui::key::Enter && !lookUpCode()) {
        KeyCode = 0;   // stays on the code
        return;
    }
    // The key is copied and cleared before the action runs, so it counts as used whatever the
    // action does.
    if (KeyCode >= ui::key::F1 && KeyCode <= ui::key::F10) {
        const int key = KeyCode;
        KeyCode = 0;
        doFuncKey(key);
        return;
    }
    EntryHost::ebox_KeyDown(Index, KeyCode, Shift);
}

void Hin_frm::cbox_KeyDown(int Index, int& KeyCode, int Shift)
{
    if (Index == CategoryCombo && KeyCode == ui::key::F6) {
        auto* help = ui::FormRegistry::load<Help_frm>();
        help->Init(QStringLiteral("Hbn"), QString(), QString());
        help->showModal();
        // A pick changes only the combo. The key stays F6 and ends in doFuncKey without effect, so
        // unlike in the code box nothing is looked up.
        if (help->ReceiveFlg)
            Utility::selectByItemData(cbox(CategoryCombo),
                                      Value(Utility::valText(help->ReceiveValue)));
    }
    if (KeyCode >= ui::key::F1 && KeyCode <= ui::key::F10) {
        const int key = KeyCode;
        KeyCode = 0;
        doFuncKey(key);
        return;
    }
    EntryHost::cbox_KeyDown(Index, KeyCode, Shift);
}

void Hin_frm::RecField_KeyDown(int& KeyCode, int /*Shift*/)
{
    // Enter in the confirmation field saves just as F10 does, including the clearing after
    // success. Up goes back into the items, and other keys are left as they are.
    if (KeyCode == ui::key::Enter) {
        KeyCode = 0;
        doFuncKey(ui::key::F10);
    } else if (KeyCode == ui::key::Up) {
        KeyCode = 0;
        bureau.moveLastItem();
    }
}

void Hin_frm::ebox_LostFocus(int Index)
{
    EntryHost::ebox_LostFocus(Index);
    if (Index == NameBox)
        Utility::fillIfEmpty(ebox(NameBox), ebox(AbbreviationBox));
}

void Hin_frm::Command_Click(int Index)
{
    switch (Index) {
    case 0:
        bureau.Action(QStringLiteral("CLOSE"));
        break;
    case 1:
        bureau.Action(QStringLiteral("CLEAR"));
        break;
    case 2:
        bureau.Action(QStringLiteral("REGISTER"));
        break;
    case 3:
        bureau.Action(QStringLiteral("DELETE"));
        break;
    case 4: {
        // The list button does what F6 in the code box does.
        ebox(CodeBox)->setFocus();
        // A variable is needed because ebox_KeyDown takes the key by reference and rewrites it.
        // The lookup after a pick happens inside that call, so the changed key can be dropped
        // here.
        int key = ui::key::F6;
        ebox_KeyDown(CodeBox, key, 0);
        break;
    }
    default:
        break;
    }
}
