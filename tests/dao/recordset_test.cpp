/*
 * Tests of the recordset through a real database file: moving over rows, reading and setting
 * fields, editing, adding, deleting, searching and requerying. A test opens a set on seeded rows,
 * changes it, then checks both what the set shows and what the table holds, since the two can
 * differ. Edits follow a fixed order: edit or addNew, then setField, then update, and until update
 * the table is unchanged. Expected failures are matched by error code, so a different error also
 * fails the test.
 */
#include "DaoFixture.h"

#include <sqlite3.h>

using dao::Recordset;
namespace err = dao::err;

namespace {

// Every test starts with the same three rows in Tbn; the counts, positions and key values expected
// below depend on exactly these.
class RecordsetTest : public DaoTest {
protected:
    // The base SetUp has to run first, because the inserts need the open database.
    void SetUp() override
    {
        DaoTest::SetUp();
        // Gives Code 1 the kana ｶﾅ1 and the name 分類1, and likewise for 2 and 3. Code 4 and above
        // stay free for tests that add rows.
        for (int code : {1, 2, 3})
            db.execute("INSERT INTO Tbn (Code, kana, Namae) VALUES (?, ?, ?)",
                       {code, QStringLiteral("ｶﾅ%1").arg(code), QStringLiteral("分類%1").arg(code)});
    }
    // A value as SQLite itself stores it, read past the data layer.
    QString stored(const QString& sql)
    {
        // The query must select two columns; their text comes back joined by a colon, as in
        // "80000:123456". Only the first row is read, and without a row the result is an empty
        // string.
        sqlite3* raw = nullptr;
        sqlite3_open_v2(file("a.db").toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, sql.toUtf8().constData(), -1, &s, nullptr);
        QString out;
        // The column pointers last only until the statement is stepped again or finalized, so the
        // text is copied into a QString here.
        if (sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + QLatin1Char(':')
                + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        // The statement goes before the connection: sqlite3_close refuses to close while a
        // statement is still open.
        sqlite3_finalize(s);
        sqlite3_close(raw);
        return out;
    }
};

TEST_F(RecordsetTest, NavigationBofEofAndCount)
{
    Recordset rs = db.openRecordset("SELECT * FROM Tbn ORDER BY Code");
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_FALSE(rs.bof());
    EXPECT_EQ(rs["Code"].toLong(), 1);
    rs.moveLast();
    EXPECT_EQ(rs["Code"].toLong(), 3);
    // EOF is a position of its own, one past the last row: moving onto it is allowed, but reading
    // a field or moving further from it is an error. BOF mirrors this before the first row.
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_FALSE(rs.bof());
    expectError(err::NoCurrentRecord, [&] { rs.field("Code"); });
    expectError(err::NoCurrentRecord, [&] { rs.moveNext(); });
    rs.moveFirst();
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    expectError(err::NoCurrentRecord, [&] { rs.movePrevious(); });

    Recordset empty = db.openRecordset("SELECT * FROM Tbn WHERE Code > ?", {100});
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.recordCount(), 0);
    empty.moveLast();   // harmless on an empty set
    EXPECT_TRUE(empty.eof());
}

TEST_F(RecordsetTest, FieldsByNameAnyCaseAndTableDotField)
{
    db.execute("INSERT INTO Dur (EigCode, Dno, TorCode) VALUES (1, 10, 500)");
    db.execute("INSERT INTO Dud (EigCode, Dno, Eda, TorCode) VALUES (1, 10, 1, 600)");
    // Both tables supply a column called TorCode, so only the table-qualified name tells 500 from
    // 600. Eda comes from one table alone and is found by its bare name.
    Recordset rs = db.openRecordset(
        "SELECT Dur.TorCode, Dud.TorCode, Dud.Eda FROM Dur JOIN Dud ON Dur.EigCode = Dud.EigCode AND Dur.Dno = Dud.Dno");
    EXPECT_EQ(rs["dur.torcode"].toLong(), 500);
    EXPECT_EQ(rs["Dud.TorCode"].toLong(), 600);
    EXPECT_EQ(rs["EDA"].toLong(), 1);
    EXPECT_TRUE(rs.findFirst("Dud.TorCode = ? AND Dur.TorCode = ?", {600, 500}));
    // 500 is present in the row, but under Dur; a search that ignored the table prefix would
    // wrongly match here.
    EXPECT_FALSE(rs.findFirst("Dud.TorCode = ?", {500}));
    // An unknown name is an answer for fieldIndex, which gives -1, but an error for field.
    EXPECT_EQ(rs.fieldIndex("Nothing"), -1);
    expectError(err::ItemNotFound, [&] { rs.field("Nothing"); });
    // A join cannot be written.
    EXPECT_FALSE(rs.updatable());
    expectError(err::ReadOnly, [&] { rs.edit(); });
}

TEST_F(RecordsetTest, ValuesReadAndStoredByColumnType)
{
    Recordset rs = db.openRecordset("SELECT * FROM Dud");
    rs.addNew();
    rs.setField("EigCode", 1);
    rs.setField("Dno", QStringLiteral("7"));            // text into INTEGER
    rs.setField("Eda", 1);
    rs.setField("Hizuke", QStringLiteral("2004/04/01"));  // text date into DATETIME
    rs.setField("HinCode", QStringLiteral("0000000000123"));
    // Currency is stored as an integer of ten-thousandths, so the whole number 8 becomes 80000,
    // while the raw amount below is stored unchanged as 123456, that is 12.3456.
    rs.setField("Suu", 8);                              // whole units into CURRENCY
    rs.setField("Gaku", Currency::fromRaw(123456));
    rs.update();

    // Checked on a raw connection, because reading through the recordset would convert the values
    // back and hide a wrong stored form.
    EXPECT_EQ(stored("SELECT Suu, Gaku FROM Dud"), "80000:123456");
    EXPECT_EQ(stored("SELECT Hizuke, HinCode FROM Dud"), "2004-04-01:0000000000123");

    rs.requery();
    EXPECT_EQ(rs["Dno"].type(), ValueType::Int32);
    EXPECT_EQ(rs["EigCode"].type(), ValueType::Int16);
    EXPECT_EQ(rs["Hizuke"].type(), ValueType::Date);
    EXPECT_EQ(rs["Hizuke"].toDate(), QDate(2004, 4, 1));
    EXPECT_EQ(rs["HinCode"], Value(QStringLiteral("0000000000123")));
    EXPECT_EQ(rs["Suu"], Value(Currency(8)));
    EXPECT_EQ(rs["Gaku"].toCurrency().raw(), 123456);
    EXPECT_TRUE(rs["TorCode"].isNull());

    // A money sum has no declared type: it is read as ten-thousandths once declared.
    Recordset sum = db.openRecordset("SELECT SUM(Gaku) AS Total FROM Dud");
    sum.setFieldType("Total", dao::FieldType::Currency);
    EXPECT_EQ(sum["Total"].toCurrency(), Currency::fromRaw(123456));

    // A value the column cannot hold is refused, not stored as something else.
    rs.edit();
    // The refusal comes from setField itself, before any update, so the edit is still open and has
    // to be cancelled.
    expectError(err::ConversionError, [&] { rs.setField("Gaku", QStringLiteral("abc")); });
    expectError(err::ConversionError, [&] { rs.setField("Hizuke", QStringLiteral("not a date")); });
    rs.cancelUpdate();
}

TEST_F(RecordsetTest, EditAddNewDeleteShowInTheSetAndTheTable)
{
    Recordset rs = db.openRecordset("SELECT Code, Namae FROM Tbn ORDER BY Code");
    rs.moveNext();
    rs.edit();
    rs.setField("Namae", QStringLiteral("変更"));
    EXPECT_EQ(rs["Namae"].toText(), "変更");   // the edit buffer reads back
    rs.update();
    EXPECT_EQ(rs["Namae"].toText(), "変更");
    EXPECT_EQ(db.scalar("SELECT Namae FROM Tbn WHERE Code = 2").toText(), "変更");
    // Columns that were not set are left alone.
    EXPECT_EQ(db.scalar("SELECT kana FROM Tbn WHERE Code = 2").toText(), "ｶﾅ2");

    rs.addNew();
    rs.setField("Code", 9);
    rs.setField("Namae", QStringLiteral("新規"));
    rs.update();
    EXPECT_EQ(rs.recordCount(), 4);
    EXPECT_EQ(rs["Code"].toLong(), 9);   // the new row is current
    EXPECT_EQ(rs.lastModified(), rs.bookmark());
    EXPECT_TRUE(db.scalar("SELECT kana FROM Tbn WHERE Code = 9").isNull());

    // Delete, then moveNext lands on the row that followed.
    rs.moveFirst();
    rs.deleteRecord();
    // After a delete the position stays on the deleted row, which can no longer be read; the next
    // move leaves it. Here Code 1 is deleted and moveNext reaches Code 2, with the count going
    // from 4 to 3.
    expectError(err::RecordDeleted, [&] { rs.field("Code"); });
    rs.moveNext();
    EXPECT_EQ(rs["Code"].toLong(), 2);
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Tbn WHERE Code = 1").toLong(), 0);

    // Deleting every row in a loop ends at EOF without an error.
    rs.moveFirst();
    // The moveNext after each delete skips nothing, because the deleted row still holds the
    // position: the loop removes Codes 2, 3 and 9 in turn.
    while (!rs.eof()) {
        rs.deleteRecord();
        rs.moveNext();
    }
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Tbn").toLong(), 0);

    expectError(err::UpdateWithoutEdit, [&] { rs.update(); });
}

// Sorting by column number sorts by the listed column, and such a set still edits its rows.
TEST_F(RecordsetTest, OrderByColumnNumberSortsByTheListedColumn)
{
    // Makes kana order differ from Code order: ｶﾅ2, ｶﾅ3, ﾝ gives Codes 2, 3, 1. If the 1 in ORDER
    // BY 1, Code were taken as a constant, the second case would give 1, 2, 3 instead.
    db.execute("UPDATE Tbn SET kana = ? WHERE Code = 1", {QStringLiteral("ﾝ")});
    struct Case {
        const char* sql;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"SELECT Namae, Code FROM Tbn ORDER BY 2 DESC", {3, 2, 1}},
        {"SELECT kana, Code FROM Tbn ORDER BY 1, Code", {2, 3, 1}},
        {"SELECT Code, Namae FROM Tbn ORDER BY 1 DESC LIMIT 2", {3, 2}},
        {"SELECT Code, Namae FROM Tbn ORDER BY Code DESC", {3, 2, 1}},
    };
    for (const Case& c : cases) {
        Recordset rs = db.openRecordset(QString::fromUtf8(c.sql));
        std::vector<int> got;
        for (; !rs.eof(); rs.moveNext())
            got.push_back(int(rs["Code"].toLong()));
        EXPECT_EQ(got, c.codes) << c.sql;
    }
    // Descending by the second column puts Code 3 first, so that is the row the edit must reach.
    Recordset rs = db.openRecordset("SELECT Namae, Code FROM Tbn ORDER BY 2 DESC");
    rs.edit();
    rs.setField("Namae", QStringLiteral("変更"));
    rs.update();
    EXPECT_EQ(db.scalar("SELECT Namae FROM Tbn WHERE Code = 3").toText(), "変更");
}

TEST_F(RecordsetTest, IdenticalRowsWithoutKeyAreToldApart)
{
    db.execute("INSERT INTO Tek (Tekiyo) VALUES ('a'), ('a')");
    Recordset rs = db.openRecordset("SELECT * FROM Tek WHERE Tekiyo = ?", {QStringLiteral("a")});
    rs.moveNext();
    rs.edit();
    rs.setField("Tekiyo", QStringLiteral("b"));
    rs.update();
    // Reading in rowid order shows which of the two equal rows changed: "a,b" means the second.
    // Finding the row by its values could have changed the first, or both.
    EXPECT_EQ(db.scalar("SELECT group_concat(Tekiyo, ',') FROM (SELECT Tekiyo FROM Tek ORDER BY rowid)").toText(), "a,b");
    rs.moveFirst();
    rs.deleteRecord();
    EXPECT_EQ(db.scalar("SELECT group_concat(Tekiyo, ',') FROM Tek").toText(), "b");
}

TEST_F(RecordsetTest, RowsWithoutReadableRowidAreFoundByKeyOrValues)
{
    db.execute("INSERT INTO Tek (Tekiyo) VALUES ('a')");
    // EigCode 1 matches only Tbn's Code 1, so the join below yields a single row. The same Dur row
    // later pairs with the single Tek row.
    db.execute("INSERT INTO Dur (EigCode, Dno, TorCode) VALUES (1, 2, 3)");
    // A join that selects one table's columns: written by that table's primary key.
    Recordset keyed = db.openRecordset("SELECT Tbn.* FROM Tbn JOIN Dur ON Dur.EigCode = Tbn.Code");
    ASSERT_TRUE(keyed.updatable());
    keyed.edit();
    keyed.setField("Ryaku", QStringLiteral("略"));
    keyed.update();
    EXPECT_EQ(db.scalar("SELECT Ryaku FROM Tbn WHERE Code = 1").toText(), "略");

    // A table without a key, reached the same way: found by all of its values.
    Recordset plain = db.openRecordset("SELECT Tek.* FROM Tek JOIN Dur ON 1 = 1");
    plain.edit();
    plain.setField("Tekiyo", QStringLiteral("b"));
    plain.update();
    EXPECT_EQ(db.scalar("SELECT Tekiyo FROM Tek").toText(), "b");
}

TEST_F(RecordsetTest, DuplicateKeyKeepsTheNewRowPendingForAnotherCode)
{
    Recordset rs = db.openRecordset("SELECT * FROM Tbn ORDER BY Code");
    rs.addNew();
    rs.setField("Code", 2);
    rs.setField("Namae", QStringLiteral("重複"));
    // Caught by hand rather than with expectError, since the number and the engine's own message
    // are checked as well.
    try {
        rs.update();
        FAIL() << "no duplicate-key error";
    } catch (const dao::DbError& e) {
        EXPECT_TRUE(e.isDuplicateKey());
        EXPECT_EQ(e.number(), 3022);
        EXPECT_TRUE(e.description().contains("UNIQUE constraint failed")) << e.description().toStdString();
    }
    // The failed update discards nothing: the set is still adding, and only Code is set again
    // before the second update, so the name 重複 entered earlier must survive to be stored.
    EXPECT_EQ(rs.editMode(), Recordset::EditMode::AddNew);
    rs.setField("Code", 4);
    rs.update();
    EXPECT_EQ(db.scalar("SELECT Namae FROM Tbn WHERE Code = 4").toText(), "重複");
}

TEST_F(RecordsetTest, FindsCompareAsTheTableWould)
{
    // In the order of the set the rows are (Dno 1, Eda 1) abc, (1, 2) X, (2, 1) ABC and (3, 1)
    // with the digits; the searches below are traced against this.
    db.execute("INSERT INTO Dud (EigCode, Dno, Eda, HinCode, Gaku, Hizuke) VALUES "
               "(1, 1, 1, 'abc', 10000, '2024-04-01'), (1, 1, 2, 'X', 20000, '2024-05-01'),"
               "(1, 2, 1, 'ABC', 30000, '2024-06-01'), (1, 3, 1, '0000000000123', 40000, '2024-07-01')");
    Recordset rs = db.openRecordset("SELECT * FROM Dud ORDER BY Dno, Eda");

    EXPECT_TRUE(rs.findFirst("HinCode = ?", {QStringLiteral("AbC")}));   // COLLATE NOCASE
    EXPECT_EQ(rs["Dno"].toLong(), 1);
    // findNext starts after the current row, so it passes the first abc and stops at ABC in Dno 2;
    // a third search finds nothing.
    EXPECT_TRUE(rs.findNext("HinCode = ?", {QStringLiteral("abc")}));
    EXPECT_EQ(rs["Dno"].toLong(), 2);
    EXPECT_FALSE(rs.findNext("HinCode = ?", {QStringLiteral("abc")}));
    EXPECT_TRUE(rs.noMatch());
    EXPECT_EQ(rs["Dno"].toLong(), 2);   // no match leaves the position alone

    EXPECT_TRUE(rs.findLast("Dno = 1"));
    EXPECT_EQ(rs["Eda"].toLong(), 2);
    EXPECT_TRUE(rs.findPrevious("Dno = ? AND Eda = ?", {1, 1}));
    EXPECT_EQ(rs["HinCode"].toText(), "abc");

    // Currency(3) has to compare as 30000, which first matches Dno 2. Compared as a plain 3, it
    // would match every row and stop at Dno 1.
    EXPECT_TRUE(rs.findFirst("Gaku >= ?", {Currency(3)}));    // money binds as Currency
    EXPECT_EQ(rs["Dno"].toLong(), 2);
    EXPECT_TRUE(rs.findFirst("Hizuke > ?", {QDate(2024, 6, 15)}));
    EXPECT_EQ(rs["Dno"].toLong(), 3);
    EXPECT_TRUE(rs.findFirst("Dno = ?", {QStringLiteral("2")}));   // numeric column, text value
    EXPECT_TRUE(rs.findFirst("HinCode = ?", {123}) == false);       // text column keeps "0000000000123"
    EXPECT_TRUE(rs.findFirst("HinCode = ?", {QStringLiteral("0000000000123")}));

    // A placeholder without a value and a name that is no field raise the same error.
    expectError(err::TooFewParameters, [&] { rs.findFirst("Dno = ?"); });
    expectError(err::TooFewParameters, [&] { rs.findFirst("NoSuchField = 1"); });
}

TEST_F(RecordsetTest, RequerySeesOtherConnectionsAndKeepsFieldTypes)
{
    Recordset rs = db.openRecordset("SELECT Code, Namae FROM Tbn WHERE Code >= ? ORDER BY Code", {2});
    EXPECT_EQ(rs.recordCount(), 2);
    // A second connection to the same file adds Code 5, which fits the set's condition; the open
    // set still counts 2 rows until it is requeried.
    dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(file("a.db"));
    other.execute("INSERT INTO Tbn (Code, Namae) VALUES (5, 'x')");
    other.close();
    EXPECT_EQ(rs.recordCount(), 2);
    rs.moveLast();
    rs.requery();
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs["Code"].toLong(), 2);   // back on the first row
    // New values replace the earlier parameter, so Code >= 5 leaves one row; the requery without
    // values above kept the 2 and found Codes 2, 3 and 5.
    rs.requery({5});
    EXPECT_EQ(rs.recordCount(), 1);
}

TEST_F(RecordsetTest, ClosedDatabaseStopsWritesButNotReads)
{
    Recordset rs = db.openRecordset("SELECT * FROM Tbn ORDER BY Code");
    db.close();
    EXPECT_EQ(rs["Code"].toLong(), 1);
    // Rows already read, and the edit buffer, work without the connection; the closed database is
    // reported only when update has to write.
    rs.edit();
    rs.setField("Namae", QStringLiteral("x"));
    expectError(err::ObjectClosed, [&] { rs.update(); });
    expectError(err::ObjectClosed, [&] { db.execute("DELETE FROM Tbn"); });
}

}
