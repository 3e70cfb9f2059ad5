// A row deleted through the program leaves none of its bytes in the file, whatever the engine's
// own default: freed pages then hold nothing a damaged pointer could bring back. The engine
// stands in for one built with deleted bytes kept: every connection starts with secure_delete off.
#include "DaoFixture.h"

#include <sqlite3.h>

#include <QFile>

namespace {

int keepDeletedBytes(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_exec(db, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

class SecureDelete : public DaoTest {
protected:
    void SetUp() override
    {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(keepDeletedBytes));
        DaoTest::SetUp();
    }
    void TearDown() override
    {
        DaoTest::TearDown();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(keepDeletedBytes));
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Memos each marked, then deleted: whole leaves freed, and cells dropped from leaves in use.
    static void writeAndDelete(dao::Database& d, const QString& table)
    {
        dao::Transaction t(d);
        for (int i = 0; i < 400; ++i)
            d.execute(QStringLiteral("INSERT INTO %1 (Tekiyo) VALUES (?)").arg(table),
                      {QStringLiteral("DELETED-%1-%2").arg(i).arg(QString(80, QLatin1Char('x')))});
        t.commit();
        d.execute(QStringLiteral("DELETE FROM %1 WHERE rowid % 7 <> 0 OR rowid > 300").arg(table));
        d.execute(QStringLiteral("DELETE FROM %1").arg(table));
    }
};

TEST_F(SecureDelete, ADeletedRowsBytesAreGoneFromTheFileAndFromAnAttachedOne)
{
    // The stand-in works: a connection of its own keeps the bytes.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file("a.db").toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "PRAGMA secure_delete", -1, &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s, 0), 0);
        sqlite3_finalize(s);
        sqlite3_close(raw);
    }
    dao::createDatabase(file("b.db"), QStringLiteral("CREATE TABLE Memo (Tekiyo TEXT);"));
    db.attachFile(file("b.db"), QStringLiteral("other"));
    writeAndDelete(db, QStringLiteral("Tek"));
    writeAndDelete(db, QStringLiteral("other.Memo"));
    db.close();
    for (const char* name : {"a.db", "b.db"}) {
        const QByteArray b = bytesOf(file(name));
        ASSERT_GT(b.size(), 20000) << name;
        EXPECT_EQ(b.indexOf("DELETED-"), -1) << name;
    }
}

}
