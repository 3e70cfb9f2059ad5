#pragma once
// Damages a database file that nobody has open: one leaf page of a table overwritten with
// noise, the way a bad sector or a torn write would, or the header's page count changed.
//
//   const int lost = damageMiddleLeaf(folder.slipPath(), "Dud");   // rows that page held
#include <QByteArray>
#include <QString>

// Picks the leaf in the middle of the table's tree (never its first or last), overwrites it
// with the byte fill and returns the number of rows it held. The table needs some 20 leaves.
int damageMiddleLeaf(const QString& file, const QString& table, char fill = '\x5a');

// The file's bytes with the header's page count (bytes 28-31) set to pages. The engine goes by
// that count only while bytes 92-95 equal the change counter (bytes 24-27), and by the file's
// size otherwise: trusted sets them to match or not.
QByteArray withPageCount(QByteArray bytes, quint32 pages, bool trusted);

// The SQLite variable-length integer at at, which moves past it.
qint64 readVarint(const QByteArray& bytes, int& at);
