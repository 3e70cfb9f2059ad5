/*
 * Gives each data-layer test its own database: the fixture builds a.db from kSmallSchema in a new
 * folder, opens it through the default workspace as db, and closes it after the test body. Paths
 * for further files in the same folder come from file().
 */
#pragma once
// A temporary folder with one small database file for the data-layer tests.
#include "dao/Database.h"
#include "dao/Maintenance.h"
#include "dao/Recordset.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

inline const char* kSmallSchema = R"(
CREATE TABLE Tbn (Code SMALLINT NOT NULL, kana TEXT, Namae TEXT, Ryaku TEXT, PRIMARY KEY (Code));
CREATE TABLE Dud (EigCode SMALLINT NOT NULL, Dno INTEGER NOT NULL, Eda SMALLINT NOT NULL,
                  Hizuke DATETIME, HinCode TEXT COLLATE NOCASE, Suu CURRENCY, Gaku CURRENCY,
                  TorCode INTEGER, PRIMARY KEY (EigCode, Dno, Eda));
CREATE TABLE Dur (EigCode SMALLINT NOT NULL, Dno INTEGER NOT NULL, TorCode INTEGER,
                  PRIMARY KEY (EigCode, Dno));
CREATE TABLE Tek (Tekiyo TEXT);
)";

class DaoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, with
        // db never opened.
        ASSERT_TRUE(dir.isValid());
        dao::createDatabase(file("a.db"), QString::fromUtf8(kSmallSchema));
        db = dao::Workspace::defaultWorkspace().openDatabase(file("a.db"));
    }
    void TearDown() override { db.close(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    // Expects a DbError with that number from fn.
    static void expectError(int number, const std::function<void()>& fn)
    {
        try {
            fn();
            ADD_FAILURE() << "no error; expected " << number;
        } catch (const dao::DbError& e) {
            EXPECT_EQ(e.number(), number) << e.description().toStdString();
        }
    }

    // Declared before db, so destroyed after it: the folder is removed only once the connection
    // object is gone.
    QTemporaryDir dir;
    dao::Database db;
};
