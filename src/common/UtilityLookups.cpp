/*
 * Turns codes into names, flags and combo box entries by querying the master tables through the
 * shared database object. The single-row lookups test eof() before they touch a field, so a
 * missing row takes its fallback without reading anything. The list fillers run in a fixed order:
 * the box is emptied, the query is opened, then the rows are appended with no entry selected.
 * Codes travel as bound parameters, while a table name cannot be bound and has to pass
 * codeTableName before it is joined into a statement.
 */
#include "common/UtilityLookups.h"

#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "common/UtilityChoices.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <stdexcept>

namespace options {

namespace {

// The first `n` characters, never splitting a surrogate pair.
QString leftChars(const QString& s, int n)
{
    // Counts characters in `chars` but advances in UTF-16 units. For "a", one surrogate pair and
    // "b" with n = 2, units goes 0, 1, 3, so the pair stays whole. A high surrogate in last place
    // counts as one unit, which keeps units within the text.
    qsizetype units = 0;
    for (int chars = 0; chars < n && units < s.size(); ++chars)
        units += (s[units].isHighSurrogate() && units + 1 < s.size()) ? 2 : 1;
    return s.left(units);
}

// One destination row, or an empty set.
dao::Recordset nouRow(const QString& fields, int32_t torCode, int32_t nouCode)
{
    // `fields` is joined into the statement as it stands, so it must be a column list written in
    // the program. The set can be empty; callers check eof() before reading a field.
    return dbAccess::gDB.openRecordset(
        "SELECT " + fields + " FROM Nou WHERE TorCode = ? AND Code = ?",
        {Value::int32(torCode), Value::int32(nouCode)});
}

// A name or store name for a label: Null and the empty text read as one blank.
QString blankIfEmptyText(const Value& v)
{
    // Only a text of length zero is replaced. A name stored as several blanks is returned as
    // stored.
    const QString s = Utility::fieldText(v);
    return s.isEmpty() ? QStringLiteral(" ") : s;
}

// The customers of a category in reading order (all when the category is 0).
QString customerQuery(const QString& fields, int16_t category, dao::Params& params)
{
    QString sql = "SELECT " + fields + " FROM Tor";
    // The condition and its parameter are added together, so the number of placeholders always
    // matches the number of values. Category 3 gives one of each, category 0 none.
    if (category != 0) {
        sql += " WHERE TbnCode = ?";
        params.push_back(Value::int16(category));
    }
    return sql + " ORDER BY Kana";
}

// Empties the box before its query runs (a failing query leaves it empty). Like the entries
// added after it, this raises no index change.
void clearSilently(QComboBox* box)
{
    // The blocker works only inside this function; signals return to their earlier state before
    // the query runs, so fillFromRows needs its own.
    const QSignalBlocker blocker(box);
    comboSetting::clearCbox(box);
}

// Adds the rows of an open set to the emptied box without selecting any of them.
template <typename TextOf>
void fillFromRows(QComboBox* box, dao::Recordset& rs, const QString& codeField, TextOf text)
{
    const QSignalBlocker blocker(box);
    if (rs.recordCount() > 0) {
        rs.moveFirst();
        while (!rs.eof()) {
            // `text` reads the row the set currently stands on, so it must be called before
            // moveNext.
            box->addItem(text(rs), int(rs.field(codeField).toLong()));
            rs.moveNext();
        }
    }
    // Qt makes the first entry added to an empty box current. Without this reset, and with the
    // signals still blocked, the first row would stay selected unnoticed.
    box->setCurrentIndex(-1);
}

} // namespace

QString codeTableName(const QString& table)
{
    static const char* const tables[] = {"Tbn", "Sbn", "Hbn", "Cku", "Chi", "Tan", "Tor", "Sir"};
    // Blanks around the name are ignored as well as its letter case: " tor " gives "Tor".
    const QString wanted = table.trimmed();
    for (const char* t : tables) {
        if (wanted.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(t);
    }
    throw std::invalid_argument("not a code table: " + table.toStdString());
}

int32_t getTbnCode(int32_t torCode)
{
    dao::Recordset rs = dbAccess::gDB.openRecordset("SELECT TbnCode FROM Tor WHERE Code = ?",
                                                    {Value::int32(torCode)});
    // The 0 for a missing customer is also the category that listTor reads as "no filter", so a
    // caller passing it on gets the whole list.
    return rs.eof() ? 0 : rs.field("TbnCode").toLong();
}

int32_t getSbnCode(int32_t sirCode)
{
    dao::Recordset rs = dbAccess::gDB.openRecordset("SELECT SbnCode FROM Sir WHERE Code = ?",
                                                    {Value::int32(sirCode)});
    return rs.eof() ? 0 : rs.field("SbnCode").toLong();
}

QString getNamae(const QString& table, int32_t code)
{
    // Runs first, so an unknown name throws before any statement is built.
    const QString name = codeTableName(table);
    dao::Recordset rs = dbAccess::gDB.openRecordset("SELECT Namae FROM " + name + " WHERE Code = ?",
                                                    {Value::int32(code)});
    // A row with a Null name gives "" and a missing row gives " ", so the two can be told apart
    // here, unlike in getNouNamae.
    return rs.eof() ? QStringLiteral(" ") : Utility::fieldText(rs.field("Namae"));
}

QString getNouNamae(int32_t torCode, int32_t nouCode)
{
    dao::Recordset rs = nouRow("Namae", torCode, nouCode);
    return rs.eof() ? QStringLiteral(" ") : nouNamaeText(rs.field("Namae"));
}

QString nouNamaeText(const Value& namae) { return blankIfEmptyText(namae); }

QString getNouTenmei(int32_t torCode, int32_t nouCode)
{
    dao::Recordset rs = nouRow("Tenmei", torCode, nouCode);
    return rs.eof() ? QStringLiteral(" ") : blankIfEmptyText(rs.field("Tenmei"));
}

QString getNouLabel(int32_t torCode, int32_t nouCode)
{
    dao::Recordset rs = nouRow("Namae, Tenmei", torCode, nouCode);
    if (rs.eof())
        return QStringLiteral(" ");
    // Tenmei is trimmed before it is joined, Namae only as part of the whole, so blanks at the end
    // of Namae stay as the gap: "ABC " and " X " give "ABC X". With no Tenmei the same Namae gives
    // "ABC".
    QString label =
        Utility::trimBlanks(Utility::fieldText(rs.field("Namae")) + Utility::trimBlanks(Utility::fieldText(rs.field("Tenmei"))));
    if (label.isEmpty())
        label = QStringLiteral(" ");
    // The cut comes after the trimming, so leading blanks use up none of the 20 characters. The
    // result is not trimmed again and may end in a blank.
    return leftChars(label, 20);
}

bool isNouSeparate(int32_t torCode, int32_t nouCode)
{
    dao::Recordset rs = nouRow("SeiFlag", torCode, nouCode);
    return !rs.eof() && rs.field("SeiFlag").toLong() == 2;
}

bool hasNou(int32_t torCode)
{
    // Only the existence of a row matters, so one row is enough however many destinations the
    // customer has.
    dao::Recordset rs = dbAccess::gDB.openRecordset(
        "SELECT TorCode FROM Nou WHERE TorCode = ? LIMIT 1", {Value::int32(torCode)});
    return !rs.eof();
}

void listFromSql(QComboBox* box, const QString& statement, const QString& textField,
                 const QString& codeField, const std::vector<Value>& params)
{
    clearSilently(box);
    dao::Recordset rs = dbAccess::gDB.openRecordset(statement, params);
    // The callback holds textField by reference, which is valid because fillFromRows uses it only
    // during this call. Both fields are found by name, so the statement must return columns with
    // these names.
    fillFromRows(box, rs, codeField,
                 [&](const dao::Recordset& r) { return Utility::fieldText(r.field(textField)); });
}

void listTbn(QComboBox* box)
{
    listFromSql(box, "SELECT Code,Namae FROM Tbn ORDER BY Code", "Namae", "Code");
}

void listSbn(QComboBox* box)
{
    listFromSql(box, "SELECT Code,Namae FROM Sbn ORDER BY Code", "Namae", "Code");
}

void listTan(QComboBox* box)
{
    listFromSql(box, "SELECT Code,Namae FROM Tan ORDER BY Code", "Namae", "Code");
}

void listCku(QComboBox* box)
{
    listFromSql(box, "SELECT Code,Namae FROM Cku ORDER BY Code", "Namae", "Code");
}

void listChi(QComboBox* box)
{
    listFromSql(box, "SELECT Code,Namae FROM Chi ORDER BY Code", "Namae", "Code");
}

void listTor(int16_t category, QComboBox* box)
{
    dao::Params params;
    // customerQuery also fills params, so the two belong together and go on as a pair.
    const QString sql = customerQuery("Code,TbnCode,Namae", category, params);
    listFromSql(box, sql, "Namae", "Code", params);
}

void listSir(int16_t category, QComboBox* box)
{
    dao::Params params;
    QString sql = "SELECT Code,SbnCode,Namae FROM Sir";
    // Follows the same rule as customerQuery, on the supplier's own category column: with a
    // category the statement has one placeholder and one value, with 0 neither.
    if (category != 0) {
        sql += " WHERE SbnCode = ?";
        params.push_back(Value::int16(category));
    }
    listFromSql(box, sql + " ORDER BY Kana", "Namae", "Code", params);
}

void listTorTenmei(int16_t category, QComboBox* box)
{
    // Does the steps of listFromSql itself, because each text is made from two fields and
    // listFromSql takes only one.
    clearSilently(box);
    dao::Params params;
    const QString sql = customerQuery("Code,TbnCode,Namae,Tenmei", category, params);
    dao::Recordset rs = dbAccess::gDB.openRecordset(sql, params);
    fillFromRows(box, rs, "Code", [](const dao::Recordset& r) {
        QString text = Utility::fieldText(r.field("Namae"));
        const QString tenmei = Utility::fieldText(r.field("Tenmei"));
        // The trimmed Tenmei only decides whether there is a second part; the stored one is
        // appended. "ABC" with " X" gives "ABC･ X", and a Tenmei of blanks adds nothing, not even
        // the dot.
        if (!Utility::trimBlanks(tenmei).isEmpty())
            text += QStringLiteral("･") + tenmei;
        return text;
    });
}

} // namespace options
