/*
 * Edits the settings table one row at a time through the recordset myrs, which the constructor
 * opens and the unload closes. Enter or Down in the code box looks up a row and fills the boxes,
 * while the buttons hand command words to bureau. Lookup, display, saving and deleting share the
 * current row of myrs, so a move in one of them is seen by the others. lastCode tells a new code
 * from one already looked up.
 */
#include "shell/SysFunc_frm.h"

#include "dao/dbAccessValues.h"
#include "entry/SaveRetry.h"
#include "runtime/Convert.h"
#include "runtime/Dialogs.h"
#include "shell/Password.h"
#include "common/UtilityForms.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/InputMethod.h"
#include "ui/Fonts.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/Twips.h"

namespace {

const QString CodeFormat = QStringLiteral("#######0");

ui::Lintel* addCaption(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    auto* l = new ui::Lintel(text, parent);
    ui::setTwips(l, left, top, width, height);
    return l;
}

} // namespace

SysFunc_frm::SysFunc_frm()
{
    setCaption(QStringLiteral("System Function"));
    ui::setTwips(this, 0, 0, 8040, 3480);

    Title = new ui::Lintel(QStringLiteral("System Function"), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 4800, 420);
    addMode(6360, 180, 1440, 300);

    addCaption(this, QStringLiteral("コード"), 240, 840, 1200, 300);
    addEbox(0, QStringLiteral("00_N########"), 1560, 840, 1440, 300);
    addCaption(this, QStringLiteral("内容"), 240, 1260, 1200, 300);
    addEbox(1, QStringLiteral("01_S50"), 1560, 1260, 6240, 300);
    addCaption(this, QStringLiteral("確認"), 6360, 1740, 720, 300);
    addRecField(7200, 1740, 600, 300);
    addMessage(240, 2220, 7560, 300);

    const QString captions[] = {
        QStringLiteral("メニューに戻る(Esc)"),
        QStringLiteral("画面クリア(F1)"),
        QStringLiteral("保存(F10)"),
        QStringLiteral("削除(F2)"),
    };
    for (int i = 0; i < 4; ++i) {
        auto* b = Command.add(i, new QPushButton(captions[i], this));
        // Lefts are 240, 2200, 4160 and 6120; the first button ends at 2160, 40 twips before the
        // second, and the last at 7920 inside the 8040 wide form.
        ui::setTwips(b, 240 + i * 1960, 2700, i == 0 ? 1920 : 1800, 480);   // the first caption is the longest
    }
    Command.onClick([this](int i) { Command_Click(i); });

    formLoad(2, 2, 0, false);
    codeBox = ebox(0);
    contentsBox = ebox(1);
    ui::im::setOff(codeBox);   // input method off for codes
    myrs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM zSysFunc ORDER BY Code"));
}

void SysFunc_frm::ebox_KeyDown(int Index, int& KeyCode, int Shift)
{
    KeyCode = Utility::mapTabKey(KeyCode, Shift);
    if (Index == 0 && (KeyCode == ui::key::Enter || KeyCode == ui::key::Down)) {
        const double value = Utility::valText(codeBox->text());
        // With 123 typed after a clear, 123 differs from 0 and is looked up; a second Enter finds
        // lastCode equal and goes straight to the base class. A value of 0 after a clear starts no
        // lookup.
        if (value != double(lastCode)) {
            if (myrs.findFirst(QStringLiteral("Code = ?"), {Value(value)})) {
                Display();
                mode->setCaption(QStringLiteral("参照"));
                Utility::selectAllText(codeBox);
                lastCode = convert::roundToInt32(value);
                KeyCode = 0;   // the row can be read before a second Enter moves on
                return;
            }
            // The clear comes first, so it cannot wipe the code text, caption and lastCode set
            // below. KeyCode stays as it is here, so the same key press also reaches the base
            // class.
            bureau.clearDisplay();
            codeBox->setText(Utility::fmtRight(Value(value), CodeFormat));
            mode->setCaption(QStringLiteral("新規"));
            lastCode = convert::roundToInt32(value);
        }
    }
    EntryHost::ebox_KeyDown(Index, KeyCode, Shift);
}

bool SysFunc_frm::Register(const QString& /*aMode*/)
{
    const int32_t code = Utility::toLng(codeBox->text());
    // The text as the box would keep it on leaving: F10 saves without leaving the box.
    const QString typed = Utility::cutToMaxLength(contentsBox);
    // The box never shows the stored digest: empty means "leave the password as it is".
    const bool keepPassword = code == PasswordCode && typed.isEmpty();

    entry::SaveSteps steps;
    // Captures the locals by reference, so it must run before Register returns.
    steps.write = [&] {
        // Rows saved meanwhile elsewhere count; the row is found by the code that is stored,
        // so a code typed with decimals can never add a second row for the same number.
        myrs.requery();
        const bool found = myrs.findFirst(QStringLiteral("Code = ?"), {Value::int32(code)});
        // An empty box for an existing password row ends here with nothing written. When that row
        // is missing, the code goes on and adds one with blank contents.
        if (keepPassword && found)
            return;
        if (found)
            myrs.edit();
        else
            myrs.addNew();
        // The digest is made from the text already cut to the box's length, and is not cut itself.
        const QString contents = code == PasswordCode && !typed.isEmpty()
            ? Password::storedForm(typed) : typed;
        myrs.setField(QStringLiteral("Code"), Value::int32(code));
        myrs.setField(QStringLiteral("contents"), dbAccess::blankIfEmpty(Value(contents)));
        myrs.update();
    };
    return entry::saveWithRetry(dbAccess::gDB, steps, myrs);
}

// Shows the row myrs stands on, so a caller must have positioned it first.
void SysFunc_frm::Display()
{
    const Value code = myrs.field(QStringLiteral("Code"));
    codeBox->setText(Utility::fmtRight(code, CodeFormat));
    // Clearing matters beyond hiding the digest: text left over from another row would be saved by
    // Register as the new password.
    if (dbAccess::nzNum(code).toLong() == PasswordCode)
        contentsBox->clear();
    else
        contentsBox->setText(dbAccess::nzStr(myrs.field(QStringLiteral("contents"))).toText());
}

// Deletes the row myrs stands on, whatever the code box says by now; the question therefore takes
// its code from that row.
bool SysFunc_frm::deleteRec()
{
    // With the set closed or no current row there is no field to read, so this test comes before
    // the question.
    if (!myrs.isOpen() || myrs.absolutePosition() < 0)
        return false;
    const int32_t code = dbAccess::nzNum(myrs.field(QStringLiteral("Code"))).toLong();
    const QString contents = code == PasswordCode
        ? QString()
        : dbAccess::nzStr(myrs.field(QStringLiteral("contents"))).toText();
    const QString question = QStringLiteral("コード : ") + QString::number(code) + QLatin1Char('\n')
        + contents + QLatin1Char('\n') + QStringLiteral("を削除してよろしいですか？");
    if (dialogs::service().systemMessage(question, QStringLiteral("削除"),
                                         DialogService::Buttons::OkCancel)
        != DialogService::Answer::Ok)
        return false;
    myrs.deleteRecord();
    return true;
}

void SysFunc_frm::clearDisplay()
{
    // Back to 0, so the same nonzero code is looked up again when it is entered next.
    lastCode = 0;
}

void SysFunc_frm::Command_Click(int Index)
{
    // The order must match the captions in the constructor: index 2 is the 保存 button and sends
    // "REGISTER".
    static const char* const words[] = {"CLOSE", "CLEAR", "REGISTER", "DELETE"};
    if (Index >= 0 && Index < 4)
        bureau.Action(QString::fromLatin1(words[Index]));
}

void SysFunc_frm::Form_Unload(bool& /*cancel*/)
{
    myrs.close();
}
