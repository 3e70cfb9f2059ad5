#pragma once
// A record set: the rows of one SELECT, read at once and kept in memory, with a current
// row, finds, and edits that are written through to the table.
//
//   dao::Recordset rs = gDB.openRecordset("SELECT * FROM zSysFunc ORDER BY Code");
//   while (!rs.eof()) {
//       QString s = rs["contents"].toText();      // Null reads ""
//       rs.moveNext();
//   }
//   if (rs.findFirst("Code = ?", {Value(123)})) { ... } else { /* rs.noMatch() */ }
//   rs.edit(); rs.setField("contents", QString(" ")); rs.update();
//   rs.addNew(); rs.setField("Code", 5); rs.setField("contents", QString("x")); rs.update();
//
// Position. bof() is true before the first row, eof() after the last; both are true on an
// empty set. A fresh or requeried set stands on its first row. moveNext() at eof() and
// movePrevious() at bof() throw 3021; moveFirst()/moveLast() on an empty set do nothing.
// Reading or writing a field without a current row throws 3021.
// recordCount() is always the full count (no need to moveLast() first, though it does no
// harm).
//
// Fields are found by name without regard to letter case, and by "Table.Field" when the
// query joins tables that share a field name ("Dur.Dno"). An unknown name throws 3265.
// Reading gives a Value typed by the column's declared type:
//   CURRENCY -> Currency (the stored 64-bit integer is Currency::raw())
//   DATETIME -> Date (QDate; with a time of day when one is stored)
//   SMALLINT -> Int16        INTEGER -> Int32 (Double beyond the 32-bit range)
//   TEXT     -> Text         REAL/DOUBLE -> Double      Null (any column) -> Value::null()
// A column without a declared type (an expression: SUM(...), a+b, COUNT(*)) is read by what
// it holds: integer -> Int32, real -> Double, text -> Text. Money computed in SQL is an
// integer of ten-thousandths, so declare such a column before reading it:
//   rs.setFieldType("Total", dao::FieldType::Currency);   // SELECT SUM(Gaku) AS Total ...
// Writing with setField() converts the value to the column's declared type first: an int
// or text "8" written into a CURRENCY column stores 8 yen, a text "2004/04/01" written into
// a DATETIME column stores the date; text that is no number or date for such a column is
// refused with 3421. Empty text stays empty text: callers store one blank
// " " for empty texts themselves (dbAccess::blankIfEmpty).
//
// Editing (single-table SELECTs only; a join, DISTINCT, GROUP BY or UNION makes the set
// read-only and addNew()/edit()/deleteRecord() throw 3027):
// - edit(): starts changing the current row; setField() then update() writes the changed
//   fields to the table and to the row in memory. cancelUpdate() drops the changes.
// - addNew(): starts a new row with every field Null; update() inserts it with the fields
//   that were set (columns left out take their defaults), appends it to the set and makes
//   it the current row. A duplicate key throws 3022 and leaves the new row pending, so the
//   caller can change the key and call update() again, or cancelUpdate().
// - deleteRecord(): deletes the current row from the table and from the set. Afterwards
//   there is no current row until a move; moveNext() goes to the row that followed it.
// - Any move while editing drops the pending changes, as cancelUpdate() would.
// - Rows are found in the table by their rowid (or, where the rowid cannot be read, by the
//   primary key or all the row's values). A row that was deleted meanwhile: 3167.
// - Other workstations' changes are seen after requery(), which reads the rows again and
//   stands on the first one.
// Fields computed in the SELECT (expressions) cannot be set: 3027.
//
// Finds take an SQL condition over the set's field names, with "?" placeholders bound from
// the parameters, and compare as a WHERE on the table would (a TEXT column compares as
// text, a COLLATE NOCASE column without regard to letter case):
//   rs.findFirst("Code = ?", {Value(code)});  rs.findNext("TorCode = ? AND NouCode = ?", {...});
// They move to the matching row and return true; with no match noMatch() is true and the
// current row stays where it was.
#include "dao/Database.h"
#include "dao/DbError.h"
#include "runtime/Value.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace dao {

// How a field reads; Auto means "by the column's declared type".
enum class FieldType { Auto, Text, Int16, Int32, Currency, Double, Date, Bool };

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool isOpen() const;
    // Drops the rows. The set can be opened again only by assigning a new one.
    void close();
    QString sql() const;
    // The database it was opened on.
    Database database() const;

    bool bof() const;
    bool eof() const;
    int recordCount() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // 0-based index of the current row; -1 without one. Setting it moves there (out of
    // range: 3021).
    int absolutePosition() const;
    void setAbsolutePosition(int index);

    // Bookmarks identify a row for as long as the set is open (not across requery()).
    using Bookmark = quint64;
    Bookmark bookmark() const;              // of the current row; 3021 without one
    void setBookmark(Bookmark b);           // moves to that row; a deleted row: 3167
    Bookmark lastModified() const;          // the row last updated or added; 0 when none

    bool findFirst(const QString& condition, const Params& params = {});
    bool findLast(const QString& condition, const Params& params = {});
    bool findNext(const QString& condition, const Params& params = {});
    bool findPrevious(const QString& condition, const Params& params = {});
    bool noMatch() const;

    int fieldCount() const;
    QString fieldName(int index) const;
    QStringList fieldNames() const;
    // -1 when there is no such field (no error).
    int fieldIndex(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    Value field(const QString& name) const;
    Value field(int index) const;
    Value operator[](const QString& name) const { return field(name); }
    // Only between edit()/addNew() and update().
    void setField(const QString& name, const Value& v);
    void setField(int index, const Value& v);
    // Overrides how a field reads (see above); kept across requery().
    void setFieldType(const QString& name, FieldType type);

    bool updatable() const;
    enum class EditMode { None, Edit, AddNew };
    EditMode editMode() const;
    void edit();
    void addNew();
    void update();
    void cancelUpdate();
    void deleteRecord();
    // Reads the rows again with the same parameters, or with new ones.
    void requery();
    void requery(const Params& params);

    // For the data layer's own use.
    struct State;
    static Recordset open(const Database& db, const QString& sql, const Params& params);

private:
    std::unique_ptr<State> d_;
};

}
