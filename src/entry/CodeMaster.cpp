/*
 * Does the shared work of screens that keep a small code table: it lays out the controls, opens a
 * recordset over the table and moves rows between that recordset and the boxes. Display shows the
 * current row, Register hands its write to entry::saveWithRetry as steps, and deleteRec deletes by
 * SQL and then requeries. They share myrs, so openTable must have run before them. Box 0 is the
 * key they work from, and subclasses join in through the extra-field and message hooks.
 */
#include "entry/CodeMaster.h"

#include "dao/DbError.h"
#include "dao/dbAccessValues.h"
#include "entry/Help_frm.h"
#include "entry/SaveRetry.h"
#include "runtime/Convert.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityForms.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/InputMethod.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <algorithm>

namespace {

constexpr int ReadingBox = 1;
constexpr int NameBox = 2;
constexpr int AbbreviationBox = 3;

constexpr int CaptionLeft = 240;
constexpr int CaptionWidth = 1440;
constexpr int RowHeight = 300;
constexpr int FormWidth = 7920;

} // namespace

const QString CodeMaster::RefusedCode = QStringLiteral("コードに不適切な数値です。");

CodeMaster::CodeMaster(const QString& table) : table_(table) {}

int CodeMaster::rowTop(int row)
{
    return 840 + row * 420;
}

void CodeMaster::addStandardControls(const QString& title, const QStringList& captions,
                                     int extraRows)
{
    setCaption(title);
    // With extraRows 0 the last row is 3, the message sits at rowTop(4) = 2520, the buttons at
    // 3000 and the form is 3720 high.
    const int lastRow = 3 + extraRows;
    const int messageTop = rowTop(lastRow + 1);
    const int buttonTop = messageTop + 480;
    ui::setTwips(this, 0, 0, FormWidth, buttonTop + 720);

    Title = new ui::Lintel(title, this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, CaptionLeft, 120, 4800, 420);
    addMode(6240, 180, 1440, RowHeight);

    // Captions past the fourth get a label only; the derived screen adds the boxes beside them.
    for (int i = 0; i < captions.size(); ++i) {
        auto* l = Lintel.add(i, new ui::Lintel(captions[i], this));
        ui::setTwips(l, CaptionLeft, rowTop(i), CaptionWidth, RowHeight);
    }
    addEbox(0, QStringLiteral("00_N####0"), BoxLeft, rowTop(0), 960, RowHeight);
    addEbox(1, QStringLiteral("01_S10"), BoxLeft, rowTop(1), 1680, RowHeight);
    addEbox(2, QStringLiteral("02_S20"), BoxLeft, rowTop(2), 3000, RowHeight);
    addEbox(3, QStringLiteral("03_S10"), BoxLeft, rowTop(3), 1680, RowHeight);
    ui::im::setOff(ebox(0));   // codes are typed without it
    markReadingBox(ReadingBox);

    auto* confirm = Lintel.add(27, new ui::Lintel(QStringLiteral("確認"), this));
    ui::setTwips(confirm, 5160, rowTop(lastRow), 720, RowHeight);
    addRecField(5940, rowTop(lastRow), 600, RowHeight);
    addMessage(CaptionLeft, messageTop, FormWidth - 2 * CaptionLeft, RowHeight);

    const QString buttons[] = {
        QStringLiteral("メニューに戻る(Esc)"), QStringLiteral("画面ｸﾘｱ(F1)"),
        QStringLiteral("保存(F10)"),           QStringLiteral("削除(F2)"),
        QStringLiteral("一覧(F6)"),
    };
    // The first caption is the longest: it gets the room the short ones leave, the row keeps
    // its width.
    for (int i = 0, left = CaptionLeft; i < 5; ++i) {
        auto* b = Command.add(i, new QPushButton(buttons[i], this));
        // The buttons end at 240 + 1920 + 4 * (60 + 1320) = 7680, which leaves the same 240 margin
        // on the right as on the left.
        const int width = i == 0 ? 1920 : 1320;
        ui::setTwips(b, left, buttonTop, width, 480);
        left += width + 60;
    }
    Command.onClick([this](int i) { Command_Click(i); });
}

void CodeMaster::openTable()
{
    // The table code comes from the screen's fixed list, never from input.
    myrs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM ") + table_
                                       + QStringLiteral(" ORDER BY Code"));
}

int32_t CodeMaster::nextCode() const
{
    // No row reads as Null, and Null counts as 0: an empty table starts at 1.
    const Value top = dbAccess::gDB.scalar(QStringLiteral("SELECT Code FROM ") + table_
                                           + QStringLiteral(" ORDER BY Code DESC LIMIT 1"));
    // The sum is 32-bit, so a top code of 32767 gives 32768 without wrapping, and checkEntries
    // then refuses it.
    return dbAccess::nzNum(top).toLong() + 1;
}

bool CodeMaster::fitsField(const QString& text)
{
    // The number Utility::toInt reads, before it clamps to the 16-bit range.
    const double value = Utility::valText(text) == 0
        ? 0
        : convert::readNumber(text).value_or(Utility::valText(text));
    // 40000 fails here, whereas toInt would clamp it and another code would be stored than the one
    // typed.
    return convert::fitsInt16(value);
}

void CodeMaster::checkEntries()
{
    // Runs first in the write step, so a refusal leaves the recordset untouched. An override must
    // call this one to keep the check.
    if (!fitsField(ebox(0)->text()))
        throw entry::SaveRefused(RefusedCode);
}

bool CodeMaster::Register(const QString& aMode)
{
    // The steps read the boxes when they run, not when they are built, so a write after
    // takeNextCode stores the new code.
    entry::SaveSteps steps;
    steps.write = [&] {
        checkEntries();
        myrs.requery();   // rows saved meanwhile elsewhere count
        const QString codeText = ebox(0)->text();
        // In NEW mode the search is skipped: a code stored elsewhere meanwhile must collide on
        // insert, not be found and overwritten. In other modes a row that has vanished is added
        // again.
        const bool found = aMode != QLatin1String("NEW")
            && myrs.findFirst(QStringLiteral("Code = ?"), {Value(Utility::valText(codeText))});
        if (found)
            myrs.edit();
        else
            myrs.addNew();
        // toInt clamps, so this relies on checkEntries having refused larger numbers.
        myrs.setField(QStringLiteral("Code"), Value::int16(Utility::toInt(codeText)));
        myrs.setField(QStringLiteral("Namae"), dbAccess::blankIfEmpty(Value(keptText(NameBox))));
        myrs.setField(QStringLiteral("kana"), dbAccess::blankIfEmpty(Value(keptText(ReadingBox))));
        myrs.setField(QStringLiteral("Ryaku"),
                      dbAccess::blankIfEmpty(Value(keptText(AbbreviationBox))));
        // Called between edit or addNew and update, so an override should only set fields and
        // leave the row position alone.
        writeExtraFields();
        myrs.update();
    };
    steps.takeNextCode = [&] { ebox(0)->setText(QString::number(nextCode())); };
    steps.renumberedMessage = [&] {
        return renumberedPrefix() + Utility::numericText(ebox(0)->text())
            + QStringLiteral("で登録しました。");
    };
    return entry::saveWithRetry(dbAccess::gDB, steps, myrs);
}

void CodeMaster::Display()
{
    // Reads the current row without moving, so the caller must have positioned myrs. Null fields
    // show as empty text.
    ebox(0)->setText(dbAccess::nzStr(myrs.field(QStringLiteral("Code"))).toText());
    ebox(2)->setText(dbAccess::nzStr(myrs.field(QStringLiteral("Namae"))).toText());
    ebox(1)->setText(dbAccess::nzStr(myrs.field(QStringLiteral("kana"))).toText());
    ebox(3)->setText(dbAccess::nzStr(myrs.field(QStringLiteral("Ryaku"))).toText());
    displayExtraFields();
}

bool CodeMaster::deleteRec()
{
    const QString codeText = ebox(0)->text();
    // Without this test an empty box would read as 0 and could match a row stored under code 0.
    if (std::none_of(codeText.begin(), codeText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;   // a cleared screen shows no row
    const Value code(Utility::valText(codeText));
    myrs.requery();
    if (!myrs.findFirst(QStringLiteral("Code = ?"), {code}))
        return false;
    if (!Utility::confirmBox(ebox(NameBox)->text() + deleteQuestionTail(),
                             QStringLiteral("削除"), QStringLiteral("いいえ")))
        return false;
    try {
        dbAccess::gDB.execute(QStringLiteral("DELETE FROM ") + table_
                                  + QStringLiteral(" WHERE Code = ?"),
                              {code});
    } catch (const dao::DbError& e) {
        Utility::alertBox(entry::failureText(QStringLiteral("削除できませんでした。"), e));
        return false;
    }
    // Drops the deleted row from myrs, which was still positioned on it.
    myrs.requery();
    return true;
}

bool CodeMaster::lookUpCode()
{
    auto* help = ui::FormRegistry::load<Help_frm>();
    help->Init(table_, QString(), QString());
    help->showModal();
    if (!help->ReceiveFlg)
        return false;
    ebox(0)->setText(help->ReceiveValue);
    return true;
}

void CodeMaster::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    // Must come before the base call, so that the controller gets Enter and looks the picked code
    // up. Without a pick, F6 goes on unchanged.
    if (Index == 0 && KeyCode == ui::key::F6 && lookUpCode())
        KeyCode = ui::key::Enter;   // looked up as if typed
    EntryHost::ebox_KeyDown(Index, KeyCode, Shift);
}

void CodeMaster::ebox_LostFocus(int Index)
{
    EntryHost::ebox_LostFocus(Index);
    if (Index == NameBox)
        Utility::fillIfEmpty(ebox(NameBox), ebox(AbbreviationBox));
}

void CodeMaster::Command_Click(int Index)
{
    // The order follows the button captions in addStandardControls; an index outside 0 to 3 does
    // nothing here.
    static const char* const words[] = {"CLOSE", "CLEAR", "REGISTER", "DELETE"};
    if (Index >= 0 && Index < 4)
        bureau.Action(QString::fromLatin1(words[Index]));
}

void CodeMaster::Form_Unload(bool& /*cancel*/)
{
    myrs.close();
}
