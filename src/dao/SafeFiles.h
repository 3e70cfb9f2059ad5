#pragma once
// Whole-file work that must never lose a database file: finding who has a file open, holding
// a file so that nobody else reads or writes it, a compacted copy that is checked before
// anyone relies on it, and consistent copies for backups.
//
//   if (!dao::localOpeners(path).isEmpty()) ...          // some process here has it open
//   dao::ExclusiveHold hold(path);                       // 3260 when another connection holds a lock
//   hold.compactInto(newPath);                           // checked copy, or DbError and no copy
//   hold.release();
//   dao::backupDatabase(path, backupPath);               // replaces backupPath only when whole
#include <QList>
#include <QString>

struct sqlite3;

namespace dao {

// The processes of this machine, this one included, that have the file open (ids, ascending).
// Processes of other users and other machines cannot be seen: the list is empty for them, as
// it is for a missing file.
QList<qint64> localOpeners(const QString& path);

// An exclusive lock on a database file for the hold's lifetime: no other connection can read
// or write the file meanwhile, and none could have been reading or writing it when the hold
// was taken (a connection that merely has the file open and is idle takes no lock: see
// localOpeners()).
class ExclusiveHold {
public:
    // Takes the lock at once, without waiting. A lock held by another connection: DbError
    // 3260; a missing file 3024; a damaged file 3343.
    explicit ExclusiveHold(const QString& path);
    ~ExclusiveHold();
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

    // Writes a compacted copy of the held file to newPath (which must not exist: 3012) and
    // checks it: the engine's integrity check must pass and every table must hold as many
    // rows as in the held file. A copy that fails is deleted and DbError thrown.
    void compactInto(const QString& newPath) const;

    // Gives the lock up (also done by the destructor).
    void release();
    bool isHeld() const { return db_ != nullptr; }

private:
    QString path_;
    sqlite3* db_ = nullptr;
};

// The lock every program of a working folder holds shared while it has the folder's database
// files open, and that a step renaming or replacing those files (compaction, repair) holds
// alone from its check to its last rename: no program can open a file between the check and
// the renames, and one that starts meanwhile waits for the step to end, then opens the files by
// their names. A lock file (flock) rather than the engine's own locks: those are per process and
// would go whenever any connection of the process closes its file, and the files themselves
// are renamed away under them. One lock per process: a second one on the same file in the same
// process would count as another program's.
class FolderLock {
public:
    enum class Mode { None, Shared, Alone };
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Shared on lockFile (made when missing), waiting up to waitMs while a step holds it alone:
    // false when the wait runs out. A lock held already on another file is given up first.
    bool lockShared(const QString& lockFile, int waitMs);
    // Alone, waiting up to waitMs while others hold it: false when they still do. A shared
    // lock of this process is given up first (and not taken back).
    bool lockAlone(const QString& lockFile, int waitMs);
    void unlock();
    Mode mode() const { return mode_; }
    QString file() const { return file_; }

private:
    bool take(const QString& lockFile, int operation, int waitMs);

    int fd_ = -1;
    QString file_;
    Mode mode_ = Mode::None;
};

// Copies a database file through the engine's backup, so the copy is consistent even while
// other connections use the source. The copy is written beside targetPath under a temporary
// name, checked, and only then put in targetPath's place (an older file of that name is
// replaced); on any failure the temporary file goes, targetPath is left as it was and
// DbError is thrown. A missing source: 3024; a folder that cannot be written: 3051 or 3043.
void backupDatabase(const QString& sourcePath, const QString& targetPath);

}
