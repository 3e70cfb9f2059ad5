/*
 * Shows two option texts from the UserOP table and writes them back together. The constructor
 * creates the boxes, starts the entry controller and then calls showOptions(); Register() does the
 * saving. It is reached from Enter in RecField, while the buttons pass action names to the
 * controller. The box numbers 0 and 1 stand for rows 5 and 15 throughout, so showOptions() and
 * Register() must keep the same pairing.
 */
#include "shell/Opt_frm.h"

#include "dao/dbAccessValues.h"
#include "entry/SaveRetry.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "ui/InputMethod.h"
#include "ui/Fonts.h"
#include "ui/KeyCodes.h"
#include "ui/Lintel.h"
#include "ui/Twips.h"

namespace {

// The label belongs to its parent widget, so callers may ignore the returned pointer; it is kept
// only for Label1, which gets an object name.
ui::Lintel* addCaption(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    auto* l = new ui::Lintel(text, parent);
    ui::setTwips(l, left, top, width, height);
    return l;
}

} // namespace

Opt_frm::Opt_frm()
{
    setCaption(QStringLiteral("オプション"));
    ui::setTwips(this, 0, 0, 7200, 3300);

    Title = new ui::Lintel(QStringLiteral("オプション"), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 4800, 420);

    addCaption(this, QStringLiteral("バックアップパス"), 240, 840, 1980, 300);
    addEbox(0, QStringLiteral("00_S30"), 2280, 840, 3600, 300);
    addCaption(this, QStringLiteral("終了時にバックアップ"), 240, 1260, 1980, 300);
    addEbox(1, QStringLiteral("01_N0"), 2280, 1260, 360, 300);
    Label1 = addCaption(this, QStringLiteral("０：しない　１：する"), 2760, 1260, 2400, 300);
    Label1->setObjectName(QStringLiteral("Label1"));
    addCaption(this, QStringLiteral("確認"), 5160, 1740, 720, 300);
    addRecField(5940, 1740, 600, 300);
    addMessage(240, 2160, 6720, 300);

    auto* close = Command.add(0, new QPushButton(QStringLiteral("メニューに戻る(Esc)"), this));
    ui::setTwips(close, 240, 2580, 1920, 480);
    // The index is 2, not 1: the numbers are the ones Command_Click tests, so the two places must
    // change together.
    auto* save = Command.add(2, new QPushButton(QStringLiteral("保存(F10)"), this));
    ui::setTwips(save, 2280, 2580, 1800, 480);
    Command.onClick([this](int i) { Command_Click(i); });

    formLoad(2, 2, 0, false);
    ui::im::setOff(ebox(1));   // input method off for numbers
    // Has to come after both addEbox calls, since it writes into those boxes.
    showOptions();
}

// One record set serves both searches. A code without a row leaves its box as the constructor set
// it, and no row is added until the user saves.
void Opt_frm::showOptions()
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM UserOP"));
    if (rs.findFirst(QStringLiteral("Code = ?"), {Value(BackupFolderCode)}))
        ebox(0)->setText(dbAccess::nzStr(rs.field(QStringLiteral("contents"))).toText());
    if (rs.findFirst(QStringLiteral("Code = ?"), {Value(BackupAtQuitCode)}))
        ebox(1)->setText(dbAccess::nzStr(rs.field(QStringLiteral("contents"))).toText());
    rs.close();
}

// The texts are taken from the boxes once, before the write step, so everything written in one
// save comes from the same entries. What was typed for row 15 is not checked against 0 or 1 here.
// The result tells the caller whether it may close the window.
bool Opt_frm::Register(const QString& /*dummyMode*/)
{
    const std::pair<int, QString> rows[] = {
        // F10 saves without leaving the box: cut as leaving it would.
        {BackupFolderCode, Utility::cutToMaxLength(ebox(0))},
        {BackupAtQuitCode, ebox(1)->text()},
    };
    // Both rows or neither; a failure is reported and the entries stay.
    entry::SaveSteps steps;
    // Both rows are written within a single step handed to saveWithRetry; splitting it into two
    // saves could store the folder without the quit option.
    steps.write = [&] {
        dao::Recordset rs = dbAccess::gDB.openRecordset(QStringLiteral("SELECT * FROM UserOP"));
        for (const auto& [code, text] : rows) {
            if (rs.findFirst(QStringLiteral("Code = ?"), {Value(code)}))
                rs.edit();
            else
                rs.addNew();
            // Set for found and added rows alike: a new row needs its code, and a found one gets
            // the value it already has. Both codes, 5 and 15, fit the 16-bit type.
            rs.setField(QStringLiteral("Code"), Value::int16(int16_t(code)));
            // Trimming comes first: a box holding only blanks becomes empty and is then stored as
            // one blank. In the other order that blank would be trimmed away again. For the same
            // reason a blank read back by showOptions() does not grow with repeated saving.
            rs.setField(QStringLiteral("contents"), dbAccess::blankIfEmpty(Value(Utility::trimBlanks(text))));
            rs.update();
        }
        rs.close();
    };
    return entry::saveWithRetry(dbAccess::gDB, steps);
}

void Opt_frm::RecField_KeyDown(int& KeyCode, int /*Shift*/)
{
    if (KeyCode == ui::key::Enter) {
        KeyCode = 0;
        // Register() is called directly because its result decides about closing: after a failed
        // save the window stays with the entries in it.
        if (Register(QString()))
            unload();
    } else if (KeyCode == ui::key::Up) {
        // Up leads back from the confirmation box to the last text item without saving.
        KeyCode = 0;
        bureau.moveLastItem();
    }
}

// Closing and saving go through the controller by action name, so a click on save does not close
// the window by itself, unlike Enter in RecField.
void Opt_frm::Command_Click(int Index)
{
    if (Index == 0)
        bureau.Action(QStringLiteral("CLOSE"));
    else if (Index == 2)
        bureau.Action(QStringLiteral("REGISTER"));
}
