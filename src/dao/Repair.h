#pragma once
// The repair of a damaged database file: the rows it can prove read back into a fresh file that
// takes the damaged one's place, the damaged one kept beside it. Its parts: dao/RepairParts.h.
#include <QString>

#include <vector>

namespace dao {

// A table the repair could not read whole: how many rows it could not read back, never fewer
// than were lost and never more than the pages lost or not read can hold: the rows an index of
// the table lists that were not read back (exact), else a bound (atMost) from the leaves' own
// counts and what the parts of its tree that could not be read can hold; -1 when that cannot be
// told (e.g. its root is gone, no index counts its rows and the file's length is unknown).
struct LostRows {
    QString table;
    qint64 rows = 0;
    bool atMost = false;
};

struct RepairReport {
    QString damagedCopy;      // where the damaged file was kept ("<path>.damaged", ...)
    int tables = 0;           // tables of the repaired file
    qint64 rowsCopied = 0;
    std::vector<LostRows> lost;   // empty when every row was read back
};

// Repairs a damaged database file in place. It reads the damage as the fewest damages that
// explain the file's bytes: a row on its table's tree that reads whole (cells whole, keys in
// order and inside the bounds its parents give, each page claimed once) is kept, byte for byte,
// unless the file holds evidence against its own page, evidence about its table alone: a record
// off every tree that only that table can be, another version of one of its rows (or, where the
// free list cannot have lost that leaf, a record inside the page's bounds), or where the file
// keeps deleted records, an equal page off every tree. A page that equals another is one damage,
// the copy; a page no sound tree has (an empty leaf below the root, another table's leaf) is a
// place lost, its loss told. A page lost elsewhere, a free list, a count or a header field that
// does not add up, a file cut short or a damaged index is no such evidence. Where it is, a row of
// that page is kept only where an index read whole lists it (see kept() in RepairEvidence.cpp).
// Leaves that no tree leads to any more go to the one table whose records and lost places, or
// whose indexes, fit them, where they cannot be freed pages still holding deleted rows. A table
// whose tree reads whole is read through the engine. The loss told is never below the rows lost
// nor above what the pages lost or not read can hold of that table's rows (those another tree
// names are that tree's); it is told exact (atMost false) only where the table's indexes count it.
// The file's own schema is read by the engine or, where it cannot, from its pages; where that is
// not whole, programSchema (the script that makes a fresh file of this kind) gives the tables the
// file no longer tells. A damaged header is mended in a copy first, and so is one whose page count
// differs from the file's whole pages: every whole page is read, those gone from a file cut short
// count as damaged. Rows that would break a key are left out and counted as lost. The damaged
// file is kept beside it as "<path>.damaged" (".damaged2", ... when taken; its rollback journal or WAL goes with it) and the fresh file
// takes its place. A WAL beside the file is folded into it first (or read through, when the
// damage prevents that); while another program holds the file in WAL mode it is not repaired:
// 3260, and nothing is touched.
// The page size, reserved bytes and text encoding are those the pages prove (a damaged header
// field neither stops the repair nor changes a row). companion is a file the repaired one is
// attached with: the repaired file takes its encoding, which the engine requires of both; the
// damaged file's own is taken where the companion's header tells none. With programSchema
// given, a file with no entry of its schema left still gets the program's tables, each table
// whose rows nothing proves empty and told lost (-1).
// A file whose tables cannot be told (no page of it reads as a database's, or no entry of its
// schema left and no programSchema given) is not repaired: 3343 with a text naming the file,
// and the file stays as it was. Missing: 3024.
RepairReport repairDatabase(const QString& path, const QString& programSchema = {}, const QString& companion = {});

// A repair killed between its two renames leaves the damaged original as "<path>.damaged" (or
// ".damaged2", ...) and the repaired file as "<path>.repairing", but no file at path. The
// repaired file is taken when it passes the engine's check (what the original left beside it
// goes with the original); otherwise the original is put back. Anything else: nothing is done.
void finishInterruptedRepair(const QString& path);

}
