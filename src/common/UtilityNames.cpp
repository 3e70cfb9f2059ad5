/*
 * Connects stored codes with what a screen shows: it selects and reads combo box entries through
 * their item data, builds one-entry boxes from a looked-up row, and resolves product and postal
 * codes. A one-entry box is emptied silently before its query and announces a change only when its
 * entry is selected. The postal lookup shares one replaceable chooser function with
 * setPostalChooser and calls it only when several rows match. Errors pass through to the caller
 * except in zipToAddress, which turns them into an empty address.
 */
#include "common/UtilityNames.h"

#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "runtime/ProgramEnd.h"
#include "common/UtilityChoices.h"
#include "common/UtilityLookups.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <limits>
#include <utility>

namespace Utility {

namespace {

// Makes the box a one-entry list showing `text` and carrying `code`, selected.
void setSingleItem(QComboBox* box, const QString& text, int32_t code)
{
    {
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItem(text, int(code));
        // Adding the entry has already made it current. Without going back to -1, setting index 0
        // below would change nothing and raise no signal.
        box->setCurrentIndex(-1);
    }
    // Stands outside the blocker's scope on purpose, so that the screen hears of this one change.
    box->setCurrentIndex(0);
}

void clearSilently(QComboBox* box)
{
    const QSignalBlocker blocker(box);
    comboSetting::clearCbox(box);
}

PostalChooser& postalChooser()
{
    // Created on first use and returned by reference, so that setPostalChooser can replace the
    // same object zipToAddress reads.
    static PostalChooser chooser;
    return chooser;
}

} // namespace

void selectByItemData(QComboBox* box, const Value& code)
{
    int found = -1;
    bool comparable = !code.isNull();
    double wanted = 0;
    if (comparable) {
        if (code.isText()) {
            // A code typed as text matches only when it is a number.
            bool ok = false;
            // " 12 " is compared as 12, while "AB" or an empty text clears `comparable` and the
            // search is skipped.
            wanted = code.toText().trimmed().toDouble(&ok);
            comparable = ok;
        } else {
            wanted = code.toDouble();
        }
    }
    if (comparable) {
        for (int i = 0; i < box->count(); ++i) {
            // The comparison is made as double, so a code of 12.5 matches nothing instead of being
            // cut to 12. An entry without item data reads as 0 and would match code 0.
            if (box->itemData(i, Qt::UserRole).toInt() == wanted) {
                found = i;
                break;
            }
        }
    }
    // Runs without a match too, so an earlier selection never stays beside a code it does not
    // stand for.
    box->setCurrentIndex(found);
}

Value cboxValue(const QComboBox* box)
{
    const int i = box->currentIndex();
    // An entry whose code is 0 gives the same number; cboxChosen tells the two cases apart.
    if (i < 0)
        return Value::int16(0);
    return Value::int32(box->itemData(i, Qt::UserRole).toInt());
}

bool cboxChosen(const QComboBox* box)
{
    return box->count() == 0 || box->currentIndex() >= 0;
}

void setKakeItem(QComboBox* box, const QString& kind, int32_t kakeType)
{
    QString text;
    // The kind matters only for type 0 and is compared with its letter case: "uri" gives the 買掛
    // text.
    if (kakeType == 0)
        text = kind == "URI" ? QStringLiteral("売掛") : QStringLiteral("買掛");
    else
        text = QStringLiteral("現金");
    setSingleItem(box, text, kakeType);
}

void setNamaeItem(QComboBox* box, const QString& table, int32_t code)
{
    const QString name = options::codeTableName(table);
    // Emptied before the query, so a database error leaves an empty box and not the entry of an
    // earlier code.
    clearSilently(box);
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        "SELECT Namae FROM " + name + " WHERE Code = ?", {Value::int32(code)});
    if (!rs.eof())
        setSingleItem(box, Utility::fieldText(rs.field("Namae")), code);
}

void setTorItem(QComboBox* box, int32_t torCode)
{
    clearSilently(box);
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        "SELECT Namae, Tenmei FROM Tor WHERE Code = ?", {Value::int32(torCode)});
    if (rs.eof())
        return;
    QString text = Utility::fieldText(rs.field("Namae"));
    const QString tenmei = Utility::fieldText(rs.field("Tenmei"));
    // Joins the two parts by the same rule as options::listTorTenmei, so a customer reads the same
    // in a one-entry box and in the full list.
    if (!Utility::trimBlanks(tenmei).isEmpty())
        text += QStringLiteral("･") + tenmei;
    setSingleItem(box, text, torCode);
}

QString getHinNamae(const QString& code)
{
    dao::Recordset rs =
        dbAccess::gDB.openRecordset("SELECT Namae FROM Hin WHERE Code = ?", {Value(code)});
    return rs.eof() ? QStringLiteral("NoMatch") : Utility::fieldText(rs.field("Namae"));
}

QString hinCodeOf(const QString& boxText)
{
    // A pasted NUL is no character of a code (the posting refuses a code holding one).
    QString typed = boxText;
    typed.remove(QChar(0));
    // The typed text with its trailing blanks still on. padCode13 drops blanks from a code of
    // digits, so "12 " and "12" give the same result; only a code with other characters, such as
    // "AB-1 ", can differ from `code` below.
    const QString exact = Utility::padCode13(Value(typed));
    qsizetype end = typed.size();
    while (end > 0 && typed[end - 1] == u' ')
        --end;
    const QString code = Utility::padCode13(Value(typed.left(end)));
    const auto stored = [](const QString& c) {
        return !dbAccess::gDB.scalar("SELECT 1 FROM Hin WHERE Code = ?", {Value(c)}).isNull();
    };
    // When both forms are equal this test would only repeat the next query, so it is skipped.
    if (exact != code && stored(exact))
        return exact;
    if (stored(code))
        return code;
    // Hin.Code compares without case; rtrim's result would compare as bytes.
    const Value blanksAfter = dbAccess::gDB.scalar(
        "SELECT Code FROM Hin WHERE rtrim(Code) = ? COLLATE NOCASE AND Code <> rtrim(Code) ORDER BY Code LIMIT 1",
        {Value(code)});
    // A match is returned as the table spells it, including its blanks and letter case, not as it
    // was typed.
    return blanksAfter.isNull() ? code : blanksAfter.toText();
}

Value getSeiFlag(int32_t torCode, int32_t nouCode)
{
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        "SELECT SeiFlag FROM Nou WHERE TorCode = ? AND Code = ?",
        {Value::int32(torCode), Value::int32(nouCode)});
    return rs.eof() ? Value::int16(1) : rs.field("SeiFlag");
}

bool torHasNou(int32_t torCode)
{
    return options::hasNou(torCode);
}

PostalChooser setPostalChooser(PostalChooser chooser)
{
    // Hands back the old chooser while storing the new one, so a caller can keep it and put it
    // back later.
    return std::exchange(postalChooser(), std::move(chooser));
}

QString zipToAddress(const QString& code)
{
    const QString typed = Utility::trimBlanks(code);
    if (typed.isEmpty())
        return QString();
    // The codes are numbers: anything but digits cannot match a row.
    qint64 number = 0;
    for (QChar c : typed) {
        if (c < u'0' || c > u'9')
            return QString();
        number = number * 10 + (c.unicode() - u'0');
        // Checked after every digit, so the number is at most 2147483647 before the next
        // multiplication and the 64-bit value cannot overflow, however long the text is.
        if (number > std::numeric_limits<int32_t>::max())
            return QString();
    }
    // The length of the typed text decides, not the size of the number: "0600001" is looked up as
    // 600001 but has seven characters and so belongs to Zip7.
    const QString table = typed.size() <= 5 ? QStringLiteral("Zip") : QStringLiteral("Zip7");
    try {
        // These two outlive the inner block, which closes the set before the chooser can open its
        // window.
        int rows = 0;
        QString address;
        {
            dao::Recordset rs = dbAccess::gDB.openRecordset(
                "SELECT Addr FROM " + table + " WHERE Code = ?", {Value::int32(int32_t(number))});
            rows = rs.recordCount();
            if (rows == 1)
                address = Utility::fieldText(rs.field("Addr"));
        }
        if (rows == 0)
            return QString();
        if (rows == 1)
            return Utility::trimBlanks(address);
        // Works on a copy, so the function stays alive even if another chooser is installed while
        // it is running.
        const PostalChooser chooser = postalChooser();
        if (!chooser)
            return QString();
        const LookupPick pick = chooser(table, typed);
        return pick.picked ? Utility::trimBlanks(pick.value) : QString();
    } catch (const ProgramEnded&) {
        // Must come before the catch-all, which would otherwise swallow the end of the program and
        // return an empty address.
        throw;
    } catch (...) {
        return QString();
    }
}

} // namespace Utility
