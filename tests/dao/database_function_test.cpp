// Scalar functions written in C++ and called from SQL.
#include "DaoFixture.h"

#include <stdexcept>

namespace {

using FunctionTest = DaoTest;

TEST_F(FunctionTest, WholeNumbersGoInAndComeOutWithNullKept)
{
    db.createFunction("Twice", 1, [](const dao::IntegerArgs& a) -> std::optional<int64_t> {
        // A NULL argument arrives as an empty optional, and returning nullopt hands NULL back to
        // SQL, as the second row checks.
        if (!a[0])
            return std::nullopt;
        return *a[0] * 2;
    });
    // A Currency column holds its raw value, beyond the 32-bit range.
    db.execute("INSERT INTO Dud (EigCode, Dno, Eda, Gaku) VALUES (1, 1, 1, ?), (1, 1, 2, NULL)",
               {Value(Currency(300000))});
    dao::Recordset rs = db.openRecordset("SELECT Twice(Gaku) AS G FROM Dud ORDER BY Eda");
    // Twice returns a plain whole number, so the column needs its type set: the doubled raw value
    // then reads as 600000, with no rescaling.
    rs.setFieldType("G", dao::FieldType::Currency);
    EXPECT_EQ(rs["G"].toCurrency(), Currency(600000));
    rs.moveNext();
    EXPECT_TRUE(rs["G"].isNull());

    // Registering again replaces the function.
    db.createFunction("Twice", 1, [](const dao::IntegerArgs&) -> std::optional<int64_t> { return 7; });
    // The first version would give 2 here.
    EXPECT_EQ(db.scalar("SELECT Twice(1)").toLong(), 7);
}

TEST_F(FunctionTest, AnExceptionFailsTheStatement)
{
    db.createFunction("Fails", 0, [](const dao::IntegerArgs&) -> std::optional<int64_t> {
        throw std::runtime_error("no rate");
    });
    try {
        // The throw comes while the INSERT is running. Its text must reach the caller inside the
        // DbError, and the count below shows that no row stays behind.
        db.execute("INSERT INTO Tbn (Code, Namae) SELECT Fails(), 'x'");
        ADD_FAILURE() << "no error";
    } catch (const dao::DbError& e) {
        EXPECT_TRUE(e.description().contains("no rate")) << e.description().toStdString();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Tbn").toLong(), 0);
    // Refused in turn: a space, an empty name, a leading digit, a hyphen, a full-width letter, a
    // semicolon.
    for (const char* name : {"bad name", "", "1st", "a-b", "ｆ", "x;"})
        expectError(dao::err::Reserved, [&] { db.createFunction(QString::fromUtf8(name), 0, {}); });
    for (const char* name : {"_f", "f1", "F_2"})
        EXPECT_NO_THROW(db.createFunction(QString::fromUtf8(name), 0, [](const dao::IntegerArgs&) {
            return std::optional<int64_t>(1);
        })) << name;
}

}
