#pragma once
// Repair and compaction of the fiscal year's two database files (the menu's "データ最適化").
//
// Files, relative to the working folder (the main database as dbAccess::masterDbPath() gives
// it, so without the year-folder layout MASTER.MDB of the working folder itself):
//   <main>  MASTER.MDB   its compacted copy MASTERN.MDB, its previous version MASTER.BAK
//   <year>/SLIP.MDB      its compacted copy SLIPN.MDB,   its previous version SLIP.BAK
//
// RepairDB() closes the other screens and the databases, then makes sure nothing else has
// either file open: another process of this machine, another copy of the program running on
// the working folder from another workstation (its folder lock, dbAccess::FilesAlone, cannot be
// taken alone at once), or any connection holding a lock. When one has, it says
// "データベースが他で使用中のため、データ最適化を中止しました。"; where the folder's lock cannot be
// had at all, it says why and "データ最適化を中止しました。". Either way it opens the
// databases again and returns to the menu; no file was touched. A lock still held while
// reopening is waited out as a save waits (entry::saveRetryPolicy); when it outlasts that,
// the program says so ("他の端末がデータを使用中のため、データベースを開き直せませんでした。")
// and ends.
// Otherwise, under the progress note "データベース修復中です。", each file is checked and
// repaired when damaged (dao::repairDatabase; the repair and the rows it could not read back
// are told with dbAccess::repairLossMessage before the end), then compacted while held
// exclusively into its N.MDB copy (a stale one goes first), the copy is checked, the old
// ".BAK" goes, the file becomes its ".BAK" and the copy takes its name. A failure stops the run with
// "データ最適化に失敗しました。データベースは元のままです。" (a rename that failed is undone,
// so the database keeps its own name) or, when even that fails, with a message naming the
// ".BAK" file that holds it; then the file that could not be compacted and why, in the program's
// words ("2024/SLIP.MDB を最適化できませんでした。2024/SLIPN.MDB に書き込めません。ディスクの空きが
// 足りません。"). Where a file before it was compacted already, the first line is only
// "データ最適化に失敗しました。" and the message tells which file is as it was and which one was
// replaced by its compacted copy (its data unchanged). Every run that got this far ends with
// "ソラネクスを終了します。" and the end of the program.
#include <QString>
#include <functional>

namespace dbAccess {

void RepairDB();

// The file renames of RepairDB, replaceable so a test can make one fail. The function returns
// false for a rename that failed. Returns the previous one; an empty function is QFile::rename.
using RenameFile = std::function<bool(const QString& from, const QString& to)>;
RenameFile setRepairRename(RenameFile rename);

}
