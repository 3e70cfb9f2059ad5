/*
 * Keeps a query's whole result in memory and lets callers walk, search and edit it while changes
 * go to SQLite one record at a time. Loading runs the SELECT, notes where each column comes from
 * and, for a plain single-table query, gives each row a rowid or a set of key columns by which it
 * can be found again. Edits collect in a buffer separate from the rows; only update() writes them
 * to the table and then into the row, and moving to another record discards them. The position,
 * the deleted mark and the buffer are shared by all navigation, so each operation must leave them
 * consistent. Cells stay in their stored form and become typed values only when read.
 */
#include "dao/Recordset.h"

#include "dao/SqliteDetail.h"
#include "runtime/Convert.h"

#include <sqlite3.h>

#include <QMap>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>

namespace dao {

using detail::Cell;
using detail::quoteIdent;
using detail::Stmt;

namespace {

const QString kDatabase = QStringLiteral("DAO.Database");
const QString kRecordset = QStringLiteral("DAO.Recordset");
const QString kFields = QStringLiteral("DAO.Fields");
// Name of the extra first column that withRowid() puts into the query. load() reads it by position
// and leaves it out of cols, so callers don't see it as a field.
const QString kRowidAlias = QStringLiteral("__dao_rowid");

// SQLite returns a null pointer for names that don't exist, such as the source table of an
// expression; these become an empty string, which the rest of the code tests for. The text is
// copied, so it outlives the statement.
QString cstr(const char* p) { return p ? QString::fromUtf8(p) : QString(); }

// Picks the field type by looking for words inside the declared type, and the first hit wins, so
// the order of the tests matters. DATETIME becomes Date, VARCHAR(20) becomes Text, and a
// declaration with none of the words, such as NUMERIC, stays Auto and follows the stored value.
FieldType typeFromDecl(const QString& declared)
{
    const QString d = declared.toUpper();
    // Expressions and columns declared without a type end up here.
    if (d.isEmpty())
        return FieldType::Auto;
    if (d.contains(QLatin1String("CURRENCY")) || d.contains(QLatin1String("MONEY")))
        return FieldType::Currency;
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME")))
        return FieldType::Date;
    if (d.contains(QLatin1String("BOOL")) || d == QLatin1String("BIT") || d.contains(QLatin1String("YESNO")))
        return FieldType::Bool;
    // Must come before the plain INT test, because SMALLINT and TINYINT contain INT and would
    // otherwise become Int32.
    if (d.contains(QLatin1String("SMALLINT")) || d.contains(QLatin1String("TINYINT")) || d == QLatin1String("INT2"))
        return FieldType::Int16;
    if (d.contains(QLatin1String("INT")))
        return FieldType::Int32;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB"))
        || d.contains(QLatin1String("MEMO")))
        return FieldType::Text;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
        return FieldType::Double;
    return FieldType::Auto;
}

// Integers in SQLite have 64 bits. 2147483647 still fits and becomes an int32 value, while
// 2147483648 is returned as a double instead of being cut off.
Value intValue(qint64 i)
{
    if (i >= INT32_MIN && i <= INT32_MAX)
        return Value::int32(int32_t(i));
    return Value(double(i));
}

// Reads the two text forms in which valueToColumnCell() writes dates. "2024-03-05" gives a date
// and "2024-03-05 14:30:00" a date with time. Text that doesn't parse is returned unchanged as
// text, so a badly stored date is still visible to the caller and raises no error.
Value dateValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            return Value(d);
    } else if (t.size() >= 16) {
        // Keeps at most the seconds, so a fraction after them is dropped. The character at index
        // 10 separates date and time and is set to T for the ISO parser; the length test above
        // guarantees that it exists.
        QString s = t.left(19);
        s[10] = QLatin1Char('T');
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        if (dt.isValid())
            return Value(dt);
    }
    return Value(text);
}

// Turns a stored cell into a value of the field's type. SQLite may hold any kind of value in any
// column, so a cell that doesn't suit the type is not an error: it leaves the switch and is
// returned by its storage kind at the bottom.
Value cellToValue(const Cell& c, FieldType t)
{
    // Null is answered before the type is looked at, so a null Bool or Currency field reads as
    // null and not as false or zero.
    if (std::holds_alternative<std::monostate>(c))
        return Value::null();
    if (auto b = std::get_if<QByteArray>(&c))
        return Value(QString::fromUtf8(*b));
    const qint64* i = std::get_if<qint64>(&c);
    const double* d = std::get_if<double>(&c);
    const QString* s = std::get_if<QString>(&c);
    switch (t) {
    case FieldType::Currency:
        // A currency column stores the raw integer of the Currency type, not the amount itself.
        // valueToColumnCell() writes the same raw form, and the two must stay in step.
        if (i)
            return Value(Currency::fromRaw(*i));
        if (d)
            return Value(Currency::fromRaw(std::llround(*d)));
        return Value(*s);
    case FieldType::Date:
        if (s)
            return dateValue(*s);
        break;
    case FieldType::Int16:
        // An Int16 column holding 40000 doesn't fit, falls through and comes back as int32 with
        // its number intact.
        if (i && *i >= INT16_MIN && *i <= INT16_MAX)
            return Value::int16(int16_t(*i));
        break;
    case FieldType::Bool:
        if (i)
            return Value(*i != 0);
        if (d)
            return Value(*d != 0);
        break;
    case FieldType::Text:
        if (i)
            return Value(QString::number(*i));
        if (d)
            return Value(convert::numberText(*d));
        break;
    case FieldType::Double:
        if (i)
            return Value(double(*i));
        break;
    case FieldType::Int32:
    case FieldType::Auto:
        break;
    }
    if (i)
        return intValue(*i);
    if (d)
        return Value(*d);
    // Null and blob cells returned earlier, and integers and doubles just above, so only text
    // remains and the pointer is set.
    return Value(*s);
}

[[noreturn]] void conversionError(const Value& v, const QString& column)
{
    throw DbError(err::ConversionError,
                  QStringLiteral("cannot store '%1' in the field %2").arg(v.toText(), column), kFields);
}

// A value as the column's type stores it (what assigning a field does).
Cell valueToColumnCell(const Value& v, FieldType t, const QString& column)
{
    // Both null and empty values are stored as NULL, whatever the column's type.
    if (v.isNull() || v.isEmpty())
        return std::monostate{};
    // Text takes a separate path through the convert functions, so that unreadable input raises an
    // error naming the field.
    const bool text = v.isText();
    auto number = [&]() -> double {
        if (!text)
            return v.toDouble();
        auto n = convert::readNumber(v.toText());
        if (!n)
            conversionError(v, column);
        return *n;
    };
    switch (t) {
    case FieldType::Currency:
        if (text) {
            auto c = convert::readCurrency(v.toText());
            if (!c)
                conversionError(v, column);
            // The raw integer is stored, which is what cellToValue() expects when it reads the
            // column back.
            return qint64(c->raw());
        }
        return qint64(v.toCurrency().raw());
    case FieldType::Int16:
        if (text)
            return qint64(convert::roundToInt16(number()));
        return qint64(v.toInt());
    case FieldType::Int32:
        if (text)
            return qint64(convert::roundToInt32(number()));
        return qint64(v.toLong());
    case FieldType::Double:
        return number();
    case FieldType::Bool:
        // True is stored as -1, not 1. Reading accepts any nonzero number as true, but SQL
        // conditions that compare with 1 won't match values written here.
        return qint64(v.toBool() ? -1 : 0);
    case FieldType::Date: {
        if (v.isDate())
            return detail::valueToCell(v);
        if (text) {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid())
                conversionError(v, column);
            // Midnight counts as no time: 2024-03-05 00:00 is stored as "2024-03-05", while 14:30
            // on that day is stored as "2024-03-05 14:30:00". Both forms are readable by
            // dateValue().
            const bool withTime = dt.time() != QTime(0, 0);
            return withTime ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                            : dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        }
        // A value that is neither a date nor text, such as a plain number, is refused here and not
        // taken as a day count.
        conversionError(v, column);
    }
    case FieldType::Text:
        return v.toText();
    case FieldType::Auto:
        break;
    }
    return detail::valueToCell(v);
}

}

// ---------------------------------------------------------------- state

struct Column {
    QString name;        // as the query names it
    QString table;       // source table, "" for an expression
    QString origin;      // source column
    QString schema;      // "main", "slip", ...
    QString declared;    // declared type
    QString collation;   // of the source column
    FieldType declaredType = FieldType::Auto;
    // Set through setFieldType(); Auto means no override, so the declared type applies.
    FieldType override = FieldType::Auto;
    FieldType type() const { return override != FieldType::Auto ? override : declaredType; }
};

// One record of the result. The serial identifies it within this record set and serves as its
// bookmark; the rowid identifies it in the table and is valid only while hasRowid is true. The
// cells run parallel to cols.
struct Row {
    quint64 serial = 0;
    qint64 rowid = 0;
    bool hasRowid = false;
    std::vector<Cell> cells;
};

struct Recordset::State {
    Database db;
    QString sql;
    Params params;
    std::vector<Column> cols;
    std::vector<Row> rows;
    // Index into rows. -1 means before the first record and rows.size() after the last one. While
    // currentDeleted is true it is the index the deleted row had, which now belongs to the row
    // after it.
    int pos = 0;
    bool currentDeleted = false;
    bool noMatch = false;
    // Not reset by load(), so a bookmark taken before a requery can't match a different row
    // afterwards.
    quint64 nextSerial = 1;
    quint64 lastModified = 0;

    EditMode mode = EditMode::None;
    // The edited copy of a record, and beside it a flag for each field that was set. Both have one
    // entry per column while mode is not None and are empty otherwise.
    std::vector<Cell> buffer;
    std::vector<bool> changed;

    bool updatable = false;
    QString upSchema, upTable;
    std::vector<int> keyCols;   // columns that find a row when its rowid is unknown

    // The condition for which findStmt was prepared, and the columns bound to its first
    // parameters. The three belong together and are reset by load().
    QString findCondition;
    std::vector<int> findCols;
    Stmt findStmt;

    // Checked at each use and not just once when opening, because the rows remain readable in
    // memory after the database is closed while SQL needs the live connection.
    sqlite3* handle(const QString& source) const
    {
        if (!db.isOpen())
            throw DbError(err::ObjectClosed, QStringLiteral("the database is closed"), source);
        return db.connection()->db;
    }
    bool hasCurrent() const { return !currentDeleted && pos >= 0 && pos < int(rows.size()); }
    void requireCurrent() const
    {
        // Tested before hasCurrent(), which is also false for a deleted record, so that the caller
        // gets the more exact error.
        if (currentDeleted)
            throw DbError(err::RecordDeleted, QStringLiteral("the record is deleted"), kRecordset);
        if (!hasCurrent())
            throw DbError(err::NoCurrentRecord, QStringLiteral("no current record"), kRecordset);
    }
    void dropEdit()
    {
        mode = EditMode::None;
        buffer.clear();
        changed.clear();
    }
    void load();
    qint64 locate(const Row& r);
    void reread(Row& r);
    // Qualified with the schema, so that a table of the same name in another attached database is
    // not written by mistake.
    QString target() const { return quoteIdent(upSchema) + QLatin1Char('.') + quoteIdent(upTable); }
    bool find(const QString& cond, const Params& params, int from, int step);
    void prepareFind(const QString& cond);
};

namespace {

// Rows of such queries don't stand for one table row each, so load() makes them read-only. The
// words are looked for anywhere in the text, so a DISTINCT inside a subquery or a string literal
// has the same effect.
bool hasSetClauses(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("\\b(DISTINCT|GROUP\\s+BY|UNION|INTERSECT|EXCEPT)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// "ORDER BY 2": a column put in front would make it sort by another column.
bool ordersByPosition(const QString& sql)
{
    static const QRegularExpression orderBy(QStringLiteral("\\bORDER\\s+BY\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression limit(QStringLiteral("\\bLIMIT\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression position(QStringLiteral("^\\d+\\b"));
    qsizetype at = -1;
    for (auto it = orderBy.globalMatch(sql); it.hasNext();)
        at = it.next().capturedEnd();
    if (at < 0)
        return false;
    QString terms = sql.mid(at);
    if (auto m = limit.match(terms); m.hasMatch())
        terms.truncate(m.capturedStart());
    for (const QString& t : terms.split(QLatin1Char(',')))
        if (position.match(t.trimmed()).hasMatch())
            return true;
    return false;
}

// "SELECT rowid AS __dao_rowid, ..." for a plain single-table SELECT, so each row knows its
// place in the table.
QString withRowid(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*SELECT\\s+(?!ALL\\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
    auto m = re.match(sql);
    // An empty result means that no rowid column can be added; load() then falls back on key
    // columns. A query starting with WITH is one such case.
    if (!m.hasMatch() || ordersByPosition(sql))
        return {};
    return sql.left(m.capturedEnd()) + QStringLiteral("rowid AS ") + kRowidAlias + QStringLiteral(", ")
        + sql.mid(m.capturedEnd());
}

// What load() asks of a statement's text: it depends on the text alone, and screens and
// reports open the same texts again and again, so each is worked out once.
struct TextFacts {
    bool setClauses = false;
    QString withRowid;
};

// The result is returned as a copy, so the caller's facts stay valid when the cache is emptied
// later.
TextFacts factsOf(const QString& sql)
{
    static QHash<QString, TextFacts> known;
    if (const auto it = known.constFind(sql); it != known.cend())
        return *it;
    // Limits the memory used when callers build ever new texts. The cache is dropped as a whole
    // and fills again, which costs only repeated work.
    if (known.size() >= 512)
        known.clear();
    TextFacts facts{hasSetClauses(sql), withRowid(sql)};
    known.insert(sql, facts);
    return facts;
}

// Returns the primary key columns in key order, or an empty list for a table without a declared
// key.
std::vector<QString> keyColumnsOf(sqlite3* db, const QString& schema, const QString& table)
{
    std::vector<std::pair<int, QString>> pk;
    {
        Stmt s(db, QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteIdent(schema), quoteIdent(table)), kDatabase);
        while (s.step()) {
            // Column 5 of table_info is the column's place within the primary key, counted from 1,
            // and 0 for columns outside it. For PRIMARY KEY (b, a) the table may list a first with
            // 2 and b with 1; sorting by this number restores b, a.
            const int order = sqlite3_column_int(s.get(), 5);
            if (order > 0)
                pk.emplace_back(order, cstr(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1))));
        }
    }
    std::sort(pk.begin(), pk.end());
    std::vector<QString> keys;
    for (auto& [o, n] : pk)
        keys.push_back(n);
    return keys;
}

}

// Runs the query and replaces all rows. It first prepares the text as given to learn its columns,
// then decides whether the set can be updated and how rows are found again, and only then fetches.
// open() and both forms of requery() go through here.
void Recordset::State::load()
{
    sqlite3* db = handle(kDatabase);
    QString text = sql.trimmed();
    // A bare name opens the whole table, so "Orders" becomes SELECT * FROM with the name quoted.
    if (detail::isIdentifier(text))
        text = QStringLiteral("SELECT * FROM ") + quoteIdent(text);

    Stmt s(db, text, kDatabase);
    const int n = sqlite3_column_count(s.get());
    // The statement has only been prepared, not stepped, so an INSERT or DELETE passed by mistake
    // is refused without having run.
    if (n == 0)
        throw DbError(err::Reserved, QStringLiteral("a record set needs a SELECT statement"), kDatabase);

    // Types set by setFieldType() are carried over a requery by column position, since cols is
    // rebuilt from nothing below.
    std::vector<FieldType> overrides;
    for (auto& c : cols)
        overrides.push_back(c.override);
    const bool firstLoad = cols.empty();
    cols.assign(size_t(n), Column{});
    QSet<QString> tables;
    for (int i = 0; i < n; ++i) {
        Column& c = cols[size_t(i)];
        c.name = cstr(sqlite3_column_name(s.get(), i));
        // The source table, column and database names need an SQLite library built with column
        // metadata support. For an expression they are empty, which later marks the field as
        // computed.
        c.table = cstr(sqlite3_column_table_name(s.get(), i));
        c.origin = cstr(sqlite3_column_origin_name(s.get(), i));
        c.schema = cstr(sqlite3_column_database_name(s.get(), i));
        c.declared = cstr(sqlite3_column_decltype(s.get(), i));
        c.declaredType = typeFromDecl(c.declared);
        if (!firstLoad && size_t(i) < overrides.size())
            c.override = overrides[size_t(i)];
        if (!c.table.isEmpty()) {
            // The schema is part of the entry, so two tables of the same name in different
            // databases count as two and make the set read-only.
            tables.insert(c.schema + QLatin1Char('.') + c.table);
            const char* coll = nullptr;
            if (sqlite3_table_column_metadata(db, c.schema.toUtf8().constData(), c.table.toUtf8().constData(),
                                              c.origin.toUtf8().constData(), nullptr, &coll, nullptr, nullptr,
                                              nullptr)
                    == SQLITE_OK
                && coll)
                c.collation = QString::fromUtf8(coll);
        }
    }

    const TextFacts facts = tables.size() == 1 ? factsOf(text) : TextFacts{};
    // A query that shows only expressions has no source table at all, and a join showing columns
    // of two tables has two; neither can be updated.
    updatable = tables.size() == 1 && !facts.setClauses;
    upSchema.clear();
    upTable.clear();
    keyCols.clear();
    bool rowids = false;
    Stmt run;
    if (updatable) {
        for (const auto& c : cols)
            if (!c.table.isEmpty()) {
                upSchema = c.schema;
                upTable = c.table;
            }
        const QString& injected = facts.withRowid;
        if (!injected.isEmpty()) {
            try {
                // Prepares the query a second time with the rowid in front. It is used only if it
                // has exactly one more column and that column comes from the expected table.
                run = Stmt(db, injected, kDatabase);
                // A view answers "rowid" too, but not with the table's rowids.
                rowids = sqlite3_column_count(run.get()) == n + 1
                    && cstr(sqlite3_column_table_name(run.get(), 0)) == upTable
                    && cstr(sqlite3_column_database_name(run.get(), 0)) == upSchema;
            } catch (const DbError&) {
                rowids = false;   // a view or a join: find rows by their key instead
            }
        }
        if (!rowids) {
            run = Stmt();
            const auto keys = keyColumnsOf(db, upSchema, upTable);
            for (const QString& k : keys) {
                // Finds the selected column for each key part. With a two-part key of which only
                // one part was selected, keyCols ends up shorter than keys.
                for (int i = 0; i < n; ++i)
                    if (cols[size_t(i)].origin.compare(k, Qt::CaseInsensitive) == 0) {
                        keyCols.push_back(i);
                        break;
                    }
            }
            // Part of a key could match several records, so without the complete key the values of
            // all source columns together are used to find the row.
            if (keys.empty() || keyCols.size() != keys.size()) {
                keyCols.clear();
                for (int i = 0; i < n; ++i)
                    if (!cols[size_t(i)].origin.isEmpty())
                        keyCols.push_back(i);
            }
        }
    }
    Stmt& q = rowids ? run : s;
    q.bindAll(params);
    rows.clear();
    // With the extra rowid column in front, field 0 of the record set is column 1 of the
    // statement.
    const int offset = rowids ? 1 : 0;
    while (q.step()) {
        Row r;
        r.serial = nextSerial++;
        if (rowids) {
            r.rowid = sqlite3_column_int64(q.get(), 0);
            r.hasRowid = true;
        }
        r.cells.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            r.cells.push_back(detail::columnCell(q.get(), i + offset));
        rows.push_back(std::move(r));
    }
    // With no rows this position is both before the first and after the last record, so bof() and
    // eof() are both true.
    pos = 0;
    currentDeleted = false;
    noMatch = false;
    dropEdit();
    findCondition.clear();
    // The prepared search refers to columns by index and would bind the wrong ones if the columns
    // changed.
    findStmt = Stmt();
}

// Returns the rowid to use in UPDATE and DELETE. A known rowid is returned without asking the
// database, so the callers must still check that their statement changed a row. Otherwise the row
// is looked up by the values it had when last read.
qint64 Recordset::State::locate(const Row& r)
{
    if (r.hasRowid)
        return r.rowid;
    sqlite3* db = handle(kRecordset);
    QStringList where;
    for (int i : keyCols)
        where << quoteIdent(cols[size_t(i)].origin) + QStringLiteral(" IS ?");
    Stmt s(db,
           QStringLiteral("SELECT rowid FROM %1 WHERE %2 LIMIT 1").arg(target(), where.join(QLatin1String(" AND "))),
           kRecordset);
    int k = 1;
    for (int i : keyCols)
        s.bind(k++, r.cells[size_t(i)]);
    if (!s.step())
        throw DbError(err::RecordDeleted, QStringLiteral("the record was deleted by another user"), kRecordset);
    return sqlite3_column_int64(s.get(), 0);
}

// Fetches the source columns again after a write, because the stored row can differ from what was
// sent: defaults, column affinity and triggers may have changed it. Needs r.rowid to be set.
// Computed fields are not refreshed, and if no row is found the cells stay as they are.
void Recordset::State::reread(Row& r)
{
    QStringList names;
    std::vector<int> idx;
    for (int i = 0; i < int(cols.size()); ++i)
        if (!cols[size_t(i)].origin.isEmpty()) {
            names << quoteIdent(cols[size_t(i)].origin);
            idx.push_back(i);
        }
    if (names.isEmpty())
        return;
    Stmt s(handle(kRecordset), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(names.join(QLatin1String(", ")), target()),
           kRecordset);
    s.bind(1, r.rowid);
    if (s.step())
        for (size_t k = 0; k < idx.size(); ++k)
            r.cells[size_t(idx[k])] = detail::columnCell(s.get(), int(k));
}

// Builds a statement that tests the condition on a single row made of bound parameters instead of
// the table, so a search sees the rows in memory. For "Total > ?" on a numeric column Total of
// Orders it is roughly: SELECT 1 FROM (SELECT CAST(?1 AS NUMERIC) AS Total) AS Orders WHERE (Total
// > ?).
void Recordset::State::prepareFind(const QString& cond)
{
    // A repeated search with the same condition, typical of a findNext() loop, reuses the
    // statement and only binds new values.
    if (findStmt && cond == findCondition)
        return;
    findStmt = Stmt();
    findCols.clear();
    // Only the fields the condition can name take part.
    std::map<QString, QStringList> groups;   // source table ("" for expressions) -> select items
    QMap<QString, QSet<QString>> seen;
    for (int i = 0; i < int(cols.size()); ++i) {
        const Column& c = cols[size_t(i)];
        // A plain substring test: a field id is also taken when the condition names only width.
        // That costs one more bound value and doesn't change the result.
        if (c.name.isEmpty() || !cond.contains(c.name, Qt::CaseInsensitive))
            continue;
        const QString group = c.table;
        // The same name twice within one group would be ambiguous in the condition, so the first
        // column wins.
        if (seen[group].contains(c.name.toLower()))
            continue;
        seen[group].insert(c.name.toLower());
        findCols.push_back(i);
        // Numbered by position in findCols, so parameters 1 to n are the fields. A plain ? in the
        // condition comes later in the text, and SQLite numbers it from n + 1.
        const QString p = QStringLiteral("?%1").arg(findCols.size());
        // A bare parameter has no type affinity, so a comparison could behave differently than on
        // the real column. The cast restores it. Dates are left alone because they are stored as
        // text: cast to NUMERIC, "2024-03-05" would become 2024.
        QString expr;
        const QString d = c.declared.toUpper();
        if (c.table.isEmpty() || d.isEmpty())
            expr = p;
        else if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB")))
            expr = QStringLiteral("CAST(%1 AS TEXT)").arg(p);
        else if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME")) || d.contains(QLatin1String("BLOB")))
            expr = p;
        else if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
            expr = QStringLiteral("CAST(%1 AS REAL)").arg(p);
        else
            expr = QStringLiteral("CAST(%1 AS NUMERIC)").arg(p);
        // Carries a collation such as NOCASE over to the tested value. BINARY is the default and
        // needs no clause; the name goes into the SQL unquoted, so it must be a plain identifier.
        if (!c.collation.isEmpty() && c.collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0
            && detail::isIdentifier(c.collation))
            expr += QStringLiteral(" COLLATE ") + c.collation;
        groups[group] << expr + QStringLiteral(" AS ") + quoteIdent(c.name);
    }
    QStringList from;
    // Each source table becomes a one-row subquery under its own name, so a condition may also say
    // Orders.Total. Joined together they still give a single row.
    for (const auto& [table, items] : groups)
        from << QStringLiteral("(SELECT %1) AS %2")
                    .arg(items.join(QLatin1String(", ")), quoteIdent(table.isEmpty() ? QStringLiteral("__expr") : table));
    const QString sql = from.isEmpty() ? QStringLiteral("SELECT 1 WHERE (%1)").arg(cond)
                                       : QStringLiteral("SELECT 1 FROM %1 WHERE (%2)").arg(from.join(QLatin1String(", ")), cond);
    findStmt = Stmt(handle(kRecordset), sql, kRecordset);
    findCondition = cond;
}

// Tests the rows from index from in steps of 1 or -1 and stops at the first match. A starting
// index outside the rows is allowed and simply finds nothing. Without a match the position and a
// pending edit stay as they were, and only noMatch is set.
bool Recordset::State::find(const QString& cond, const Params& findParams, int from, int step)
{
    prepareFind(cond);
    const int nCols = int(findCols.size());
    // With two fields taking part and one value given, the statement must have exactly three
    // parameters.
    if (findStmt.parameterCount() != nCols + int(findParams.size()))
        throw DbError(err::TooFewParameters,
                      QStringLiteral("the condition has %1 placeholders but %2 values were given")
                          .arg(findStmt.parameterCount() - nCols)
                          .arg(findParams.size()),
                      kRecordset);
    findStmt.reset();
    // The caller's values are bound once, behind the fields, and keep their binding through the
    // resets in the loop.
    for (size_t k = 0; k < findParams.size(); ++k)
        findStmt.bind(nCols + 1 + int(k), detail::valueToCell(findParams[k]));
    for (int i = from; i >= 0 && i < int(rows.size()); i += step) {
        // SQLite refuses to bind to a statement that has been stepped and not reset. sqlite3_reset
        // leaves the bindings in place, so only the fields are bound anew for each row.
        sqlite3_reset(findStmt.get());
        for (int k = 0; k < nCols; ++k)
            findStmt.bind(k + 1, rows[size_t(i)].cells[size_t(findCols[size_t(k)])]);
        const bool match = findStmt.step();
        sqlite3_reset(findStmt.get());
        if (match) {
            dropEdit();
            pos = i;
            currentDeleted = false;
            noMatch = false;
            return true;
        }
    }
    noMatch = true;
    return false;
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset() = default;
// Defined here, where State is complete, because the unique_ptr needs the full type to destroy it.
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

Recordset Recordset::open(const Database& db, const QString& sql, const Params& params)
{
    Recordset rs;
    rs.d_ = std::make_unique<State>();
    rs.d_->db = db;
    rs.d_->sql = sql;
    rs.d_->params = params;
    rs.d_->load();
    return rs;
}

namespace {
// Entry check for methods that need an open record set. The pointer is empty after close(), in a
// default-constructed object and in one that was moved from.
Recordset::State& live(const std::unique_ptr<Recordset::State>& d)
{
    if (!d)
        throw DbError(err::ObjectClosed, QStringLiteral("the record set is closed"), kRecordset);
    return *d;
}
}

bool Recordset::isOpen() const { return d_ != nullptr; }
void Recordset::close() { d_.reset(); }
QString Recordset::sql() const { return d_ ? d_->sql : QString(); }
Database Recordset::database() const { return d_ ? d_->db : Database(); }

bool Recordset::bof() const
{
    const State& d = live(d_);
    // A deleted current record is neither before the start nor after the end, even if it was the
    // only one; a move is needed to leave it.
    return !d.currentDeleted && (d.rows.empty() || d.pos < 0);
}

bool Recordset::eof() const
{
    const State& d = live(d_);
    return !d.currentDeleted && (d.rows.empty() || d.pos >= int(d.rows.size()));
}

int Recordset::recordCount() const { return int(live(d_).rows.size()); }

void Recordset::moveFirst()
{
    State& d = live(d_);
    d.dropEdit();
    d.currentDeleted = false;
    d.pos = 0;
}

void Recordset::moveLast()
{
    State& d = live(d_);
    d.dropEdit();
    d.currentDeleted = false;
    d.pos = d.rows.empty() ? 0 : int(d.rows.size()) - 1;
}

void Recordset::moveNext()
{
    State& d = live(d_);
    d.dropEdit();
    // Rows 0, 1, 2 with row 1 deleted: the old row 2 now has index 1, so the position is already
    // right. If the last row was deleted, the position equals the row count and eof() becomes
    // true.
    if (d.currentDeleted) {
        d.currentDeleted = false;   // the row after the deleted one took its index
        return;
    }
    // Stepping past the last record is allowed once and leads to eof(); a further step raises the
    // error.
    if (eof())
        throw DbError(err::NoCurrentRecord, QStringLiteral("no current record"), kRecordset);
    ++d.pos;
}

void Recordset::movePrevious()
{
    State& d = live(d_);
    d.dropEdit();
    if (d.currentDeleted) {
        d.currentDeleted = false;
        // Deleting the first row and moving back gives -1, which is bof().
        d.pos = d.pos - 1;
        return;
    }
    if (bof())
        throw DbError(err::NoCurrentRecord, QStringLiteral("no current record"), kRecordset);
    --d.pos;
}

int Recordset::absolutePosition() const
{
    const State& d = live(d_);
    return d.hasCurrent() ? d.pos : -1;
}

void Recordset::setAbsolutePosition(int index)
{
    State& d = live(d_);
    // Checked before the edit is dropped, so a bad index leaves both position and pending edit
    // unchanged.
    if (index < 0 || index >= int(d.rows.size()))
        throw DbError(err::NoCurrentRecord, QStringLiteral("no record at position %1").arg(index), kRecordset);
    d.dropEdit();
    d.currentDeleted = false;
    d.pos = index;
}

Recordset::Bookmark Recordset::bookmark() const
{
    const State& d = live(d_);
    d.requireCurrent();
    return d.rows[size_t(d.pos)].serial;
}

void Recordset::setBookmark(Bookmark b)
{
    State& d = live(d_);
    // Serials are compared and not indexes, since deletions shift the rows. The edit is dropped
    // only once the row has been found.
    for (int i = 0; i < int(d.rows.size()); ++i) {
        if (d.rows[size_t(i)].serial == b) {
            d.dropEdit();
            d.currentDeleted = false;
            d.pos = i;
            return;
        }
    }
    throw DbError(err::RecordDeleted, QStringLiteral("the bookmarked record is gone"), kRecordset);
}

Recordset::Bookmark Recordset::lastModified() const { return live(d_).lastModified; }

bool Recordset::findFirst(const QString& condition, const Params& params)
{
    return live(d_).find(condition, params, 0, 1);
}

bool Recordset::findLast(const QString& condition, const Params& params)
{
    State& d = live(d_);
    return d.find(condition, params, int(d.rows.size()) - 1, -1);
}

bool Recordset::findNext(const QString& condition, const Params& params)
{
    State& d = live(d_);
    // After a deletion the next row already sits at the current index and must not be skipped.
    int from = d.currentDeleted ? d.pos : d.pos + 1;
    if (d.pos < 0)
        from = 0;
    return d.find(condition, params, from, 1);
}

bool Recordset::findPrevious(const QString& condition, const Params& params)
{
    State& d = live(d_);
    int from = d.pos - 1;
    // From beyond the end the search starts with the last row.
    if (d.pos >= int(d.rows.size()))
        from = int(d.rows.size()) - 1;
    return d.find(condition, params, from, -1);
}

bool Recordset::noMatch() const { return live(d_).noMatch; }

int Recordset::fieldCount() const { return int(live(d_).cols.size()); }

QString Recordset::fieldName(int index) const
{
    const State& d = live(d_);
    if (index < 0 || index >= int(d.cols.size()))
        throw DbError(err::ItemNotFound, QStringLiteral("no field number %1").arg(index), kFields);
    return d.cols[size_t(index)].name;
}

QStringList Recordset::fieldNames() const
{
    QStringList names;
    for (const auto& c : live(d_).cols)
        names << c.name;
    return names;
}

// The full name is tried first, so a column whose name itself contains a dot is found. Only then
// is "Orders.Id" split at the last dot and compared with the source table, which is the table's
// real name and not an alias from the query. Returns -1 if nothing fits; with duplicate names the
// first column wins.
int Recordset::fieldIndex(const QString& name) const
{
    const State& d = live(d_);
    const QString n = name.trimmed();
    for (int i = 0; i < int(d.cols.size()); ++i)
        if (d.cols[size_t(i)].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    const int dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString table = n.left(dot);
        const QString field = n.mid(dot + 1);
        for (int i = 0; i < int(d.cols.size()); ++i) {
            const Column& c = d.cols[size_t(i)];
            if (c.table.compare(table, Qt::CaseInsensitive) == 0
                && (c.origin.compare(field, Qt::CaseInsensitive) == 0 || c.name.compare(field, Qt::CaseInsensitive) == 0))
                return i;
        }
    }
    return -1;
}

namespace {
int requireField(const Recordset& rs, const QString& name)
{
    const int i = rs.fieldIndex(name);
    if (i < 0)
        throw DbError(err::ItemNotFound, QStringLiteral("no field named %1").arg(name), kFields);
    return i;
}
}

Value Recordset::field(const QString& name) const { return field(requireField(*this, name)); }

Value Recordset::field(int index) const
{
    const State& d = live(d_);
    if (index < 0 || index >= int(d.cols.size()))
        throw DbError(err::ItemNotFound, QStringLiteral("no field number %1").arg(index), kFields);
    const FieldType t = d.cols[size_t(index)].type();
    // During an edit the buffer is read, so the caller sees values just set. After addNew() this
    // works even when there is no current record.
    if (d.mode != EditMode::None)
        return cellToValue(d.buffer[size_t(index)], t);
    d.requireCurrent();
    return cellToValue(d.rows[size_t(d.pos)].cells[size_t(index)], t);
}

void Recordset::setField(const QString& name, const Value& v) { setField(requireField(*this, name), v); }

void Recordset::setField(int index, const Value& v)
{
    State& d = live(d_);
    if (index < 0 || index >= int(d.cols.size()))
        throw DbError(err::ItemNotFound, QStringLiteral("no field number %1").arg(index), kFields);
    if (d.mode == EditMode::None)
        throw DbError(err::UpdateWithoutEdit, QStringLiteral("the record is not being edited (use edit or addNew)"),
                      kRecordset);
    const Column& c = d.cols[size_t(index)];
    if (c.origin.isEmpty())
        throw DbError(err::ReadOnly, QStringLiteral("the field %1 is computed and cannot be set").arg(c.name), kFields);
    // Converted before anything is changed, so a value that doesn't fit leaves the buffer as it
    // was.
    const Cell cell = valueToColumnCell(v, c.type(), c.name);
    // A field selected twice changes in both places.
    for (size_t i = 0; i < d.cols.size(); ++i) {
        if (int(i) == index || d.cols[i].origin.compare(c.origin, Qt::CaseInsensitive) == 0) {
            d.buffer[i] = cell;
            d.changed[i] = true;
        }
    }
}

// Changes only how cells are converted on reading and setting; the rows in memory are not touched.
void Recordset::setFieldType(const QString& name, FieldType type)
{
    State& d = live(d_);
    d.cols[size_t(requireField(*this, name))].override = type;
}

bool Recordset::updatable() const { return live(d_).updatable; }

Recordset::EditMode Recordset::editMode() const { return live(d_).mode; }

namespace {
void requireUpdatable(const Recordset::State& d)
{
    if (!d.updatable)
        throw DbError(err::ReadOnly,
                      QStringLiteral("the record set cannot be updated (it is not a plain single-table query)"),
                      kRecordset);
}
}

void Recordset::edit()
{
    State& d = live(d_);
    requireUpdatable(d);
    d.requireCurrent();
    // Works on a copy, so cancelling needs no undo in the row.
    d.buffer = d.rows[size_t(d.pos)].cells;
    d.changed.assign(d.cols.size(), false);
    d.mode = EditMode::Edit;
}

void Recordset::addNew()
{
    State& d = live(d_);
    requireUpdatable(d);
    // All fields start as null, and defaults of the table appear only after update(). The position
    // doesn't move until then, and no current record is needed, so this also works on an empty
    // set.
    d.buffer.assign(d.cols.size(), Cell{});
    d.changed.assign(d.cols.size(), false);
    d.mode = EditMode::AddNew;
}

void Recordset::cancelUpdate()
{
    State& d = live(d_);
    d.dropEdit();
}

// Writes only the fields that were set. If it fails with an error raised here, the buffer and edit
// mode are kept, so the caller can correct the values or cancel.
void Recordset::update()
{
    State& d = live(d_);
    if (d.mode == EditMode::None)
        throw DbError(err::UpdateWithoutEdit, QStringLiteral("update without addNew or edit"), kRecordset);
    sqlite3* db = d.handle(kRecordset);

    // One value per source column, in field order.
    QStringList names;
    std::vector<Cell> values;
    for (size_t i = 0; i < d.cols.size(); ++i) {
        if (!d.changed[i])
            continue;
        const QString q = quoteIdent(d.cols[i].origin);
        // A column selected twice would appear twice in the statement. Skipping the second loses
        // nothing, because setField() gave both the same value.
        if (names.contains(q))
            continue;
        names << q;
        values.push_back(d.buffer[i]);
    }

    if (d.mode == EditMode::Edit) {
        d.requireCurrent();
        Row& row = d.rows[size_t(d.pos)];
        // An edit without any set field runs no SQL but still ends the edit and marks the record
        // as last modified.
        if (!names.isEmpty()) {
            const qint64 rowid = d.locate(row);
            QStringList sets;
            for (const QString& n : names)
                sets << n + QStringLiteral(" = ?");
            Stmt s(db, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(d.target(), sets.join(QLatin1String(", "))),
                   kRecordset);
            int k = 1;
            for (const Cell& c : values)
                s.bind(k++, c);
            // After the loop k is one past the last value, which is the parameter of the WHERE
            // clause.
            s.bind(k, rowid);
            s.step();
            // No changed row means the record vanished between loading and writing.
            if (sqlite3_changes(db) == 0)
                throw DbError(err::RecordDeleted, QStringLiteral("the record was deleted by another user"), kRecordset);
            // A row first found by its key is found by its rowid from now on.
            row.rowid = rowid;
            row.hasRowid = true;
            for (size_t i = 0; i < d.cols.size(); ++i)
                if (d.changed[i])
                    row.cells[i] = d.buffer[i];
            d.reread(row);
        }
        d.lastModified = row.serial;
        d.dropEdit();
        return;
    }

    // AddNew
    QString sql;
    // With no field set there is no column list, and SQLite needs the DEFAULT VALUES form to
    // insert such a row.
    if (names.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d.target());
    } else {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(d.target(), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    }
    Stmt s(db, sql, kRecordset);
    int k = 1;
    for (const Cell& c : values)
        s.bind(k++, c);
    s.step();
    Row row;
    row.serial = d.nextSerial++;
    // Must be read before another insert on this connection replaces it; reread() uses it to fetch
    // defaults and an automatically assigned key.
    row.rowid = sqlite3_last_insert_rowid(db);
    row.hasRowid = true;
    row.cells = d.buffer;
    d.reread(row);
    // The new record goes to the end and becomes current, whatever the query's ORDER BY or WHERE
    // says; a requery puts it in its proper place or leaves it out.
    d.rows.push_back(std::move(row));
    d.pos = int(d.rows.size()) - 1;
    d.currentDeleted = false;
    d.lastModified = d.rows.back().serial;
    d.dropEdit();
}

void Recordset::deleteRecord()
{
    State& d = live(d_);
    requireUpdatable(d);
    d.requireCurrent();
    d.dropEdit();
    sqlite3* db = d.handle(kRecordset);
    const qint64 rowid = d.locate(d.rows[size_t(d.pos)]);
    Stmt s(db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(d.target()), kRecordset);
    s.bind(1, rowid);
    s.step();
    if (sqlite3_changes(db) == 0)
        throw DbError(err::RecordDeleted, QStringLiteral("the record was deleted by another user"), kRecordset);
    // The row leaves memory only after the database has confirmed the deletion. The position
    // stays, and currentDeleted tells the move and find methods that it now points to the
    // following row.
    d.rows.erase(d.rows.begin() + d.pos);
    d.currentDeleted = true;
}

void Recordset::requery() { live(d_).load(); }

void Recordset::requery(const Params& params)
{
    State& d = live(d_);
    // The new parameters are kept, so a later requery() without arguments uses them too.
    d.params = params;
    d.load();
}

// ---------------------------------------------------------------- Statement::value

Value Statement::value(int column) const
{
    return value(column, FieldType::Auto);
}

Value Statement::value(int column, FieldType type) const
{
    // Without a given type the value follows its storage kind; the column's declaration is not
    // consulted here, unlike in scalar().
    return cellToValue(detail::columnCell(s_->get(), column), type);
}

// ---------------------------------------------------------------- Database::scalar

Value Database::scalar(const QString& sql, const Params& params) const
{
    if (!isOpen())
        throw DbError(err::ObjectClosed, QStringLiteral("the database is closed"), kDatabase);
    Stmt s(connection()->db, sql, kDatabase);
    s.bindAll(params);
    // A query without rows gives null, the same as a row whose first column is NULL.
    if (!s.step())
        return Value::null();
    // Only the first column of the first row is used. A plain column is converted by its declared
    // type, while an expression such as count(*) has none and follows the stored value.
    return cellToValue(detail::columnCell(s.get(), 0), typeFromDecl(cstr(sqlite3_column_decltype(s.get(), 0))));
}

}
