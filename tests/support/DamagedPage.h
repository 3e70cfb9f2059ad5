#pragma once
// Damages one leaf page of a table in a database file that nobody has open, the way a bad
// sector or a torn write would: the page is overwritten with noise.
//
//   const int lost = damageMiddleLeaf(folder.slipPath(), "Dud");   // rows that page held
#include <QString>

// Picks the leaf in the middle of the table's tree (never its first or last), overwrites it
// with the byte fill and returns the number of rows it held. The table needs some 20 leaves.
int damageMiddleLeaf(const QString& file, const QString& table, char fill = '\x5a');
