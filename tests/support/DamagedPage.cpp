/*
 * Works on raw SQLite files from outside the engine. Damage is aimed by asking dbstat where a
 * table's leaves lie, then written over with plain file access once the database is closed; the
 * other two functions handle header and integer encodings in bytes already in memory.
 */
#include "DamagedPage.h"

#include "dao/Database.h"
#include "dao/Recordset.h"

#include <QFile>
#include <gtest/gtest.h>

int damageMiddleLeaf(const QString& file, const QString& table, char fill)
{
    int page = 0, cells = 0, pageSize = 0;
    {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file, dao::OpenMode::ReadOnly);
        pageSize = db.scalar("PRAGMA page_size").toInt();
        dao::Recordset rs = db.openRecordset(
            "SELECT pageno, ncell FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path", {table});
        // A DAO record count is complete only after moving to the last row.
        rs.moveLast();
        const int leaves = rs.recordCount();
        EXPECT_GE(leaves, 3) << table.toStdString();
        rs.moveFirst();
        for (int i = 0; i < leaves / 2; ++i)
            rs.moveNext();
        page = rs["pageno"].toInt();
        cells = rs["ncell"].toInt();
        rs.close();
        db.close();
    }
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    // Pages count from 1: with 4096-byte pages, page 3 starts at 8192.
    f.seek(qint64(page - 1) * pageSize);
    f.write(QByteArray(pageSize, fill));
    return cells;
}

QByteArray withPageCount(QByteArray bytes, quint32 pages, bool trusted)
{
    for (int i = 0; i < 4; ++i) {
        bytes[28 + i] = char(pages >> (24 - 8 * i));
        bytes[92 + i] = char(quint8(bytes[24 + i]) + (trusted ? 0 : 1));
    }
    return bytes;
}

qint64 readVarint(const QByteArray& p, int& at)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        const quint8 c = quint8(p[at++]);
        // The ninth byte gives all 8 bits: 8 * 7 + 8 = 64.
        if (i == 8)
            return qint64((v << 8) | c);
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80))
            break;
    }
    return qint64(v);
}
