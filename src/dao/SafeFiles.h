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

#include <functional>

struct sqlite3;
struct flock;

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
// files open, and that a step renaming, replacing or copying those files (compaction, repair,
// the year-end) holds alone from its check to its last rename: no program can open a file
// between the check and the renames, and one that starts meanwhile waits for the step to end,
// then opens the files by their names. An open-file-description lock (fcntl F_OFD_SETLK) on one
// byte of a lock file: unlike the engine's own locks it stays when a connection of the process
// closes its file and the files are renamed away under it; unlike flock it changes from shared
// to alone and back in place (a refused change keeps the shared lock), so a step that upgrades
// leaves no moment in which another one could start. The byte lies beyond the file's text, so
// that a waiting program can read what the holder does. One lock per process: a second one on
// the same file in the same process counts as another program's.
class FolderLock {
public:
    enum class Mode { None, Shared, Alone };
    enum class Outcome {
        Taken,
        Held,          // another program holds it (still, when the wait ran out)
        Unavailable,   // it cannot be had at all: failure() tells why
    };
    // Why a lock could not be had: which step failed, with the system's error number.
    struct Failure {
        enum class Step { None, Open, OpenForWriting, Lock } step = Step::None;
        int error = 0;
    };
    // Called while the lock is waited for, every few milliseconds; false ends the wait (Held).
    using Waiting = std::function<bool()>;

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Shared on lockFile (made, writable by every user, when missing), waiting up to waitMs while
    // a step holds it alone. Held alone already: it becomes shared in place. A lock held on
    // another file is given up first.
    Outcome lockShared(const QString& lockFile, int waitMs, const Waiting& waiting = {});
    // Alone, waiting up to waitMs while others hold it. Held shared already: it becomes alone in
    // place, and stays shared when that is refused. Needs the file open for writing.
    Outcome lockAlone(const QString& lockFile, int waitMs, const Waiting& waiting = {});
    void unlock();
    Mode mode() const { return mode_; }
    QString file() const { return file_; }
    Failure failure() const { return failure_; }

    // What the holder of the lock alone does, for those who wait (kept in the lock file's text
    // while the lock is alone; cleared when it becomes shared or goes).
    void setNote(const QString& note);
    static QString noteOf(const QString& lockFile);

    // The system calls, replaceable so a test can make them fail (ENOLCK, EACCES); empty
    // functions are ::open and ::fcntl. Returns the previous ones.
    struct SystemCalls {
        std::function<int(const char* path, int flags, unsigned mode)> open;
        std::function<int(int fd, int command, struct ::flock* lock)> fcntl;
    };
    static SystemCalls setSystemCalls(SystemCalls calls);

private:
    Outcome take(const QString& lockFile, bool alone, int waitMs, const Waiting& waiting);
    bool openFile(const QString& abs);
    void clearNote();

    int fd_ = -1;
    bool writable_ = false;
    int writeError_ = 0;
    QString file_;
    Mode mode_ = Mode::None;
    Failure failure_;
};

// Copies a database file through the engine's backup, so the copy is consistent even while
// other connections use the source. The copy is written beside targetPath under a temporary
// name, checked, and only then put in targetPath's place (an older file of that name is
// replaced); on any failure the temporary file goes, targetPath is left as it was and
// DbError is thrown. A missing source: 3024; a folder that cannot be written: 3051 or 3043.
void backupDatabase(const QString& sourcePath, const QString& targetPath);

}
