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
#include <memory>
#include <vector>

#include <ctime>
#include <sys/types.h>

class QIODevice;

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
    // Why a lock could not be had: which step failed, with the system's error number. What lies
    // at the lock file's name is used only when it is the program's own lock file: a link (Link),
    // a folder, pipe or device (NotAFile, fileType its S_IFMT bits), a file other names share
    // (SharedFile) or one holding more than a note (NotALockFile) is refused and left as it is. A
    // file system whose byte locks never leave this machine (LocalOnly, detail names it and its
    // option) cannot keep out the programs of other machines.
    struct Failure {
        enum class Step {
            None,
            Create,   // missing, and it cannot be made here (error: why)
            Open,
            OpenForWriting,
            Lock,
            Link,
            NotAFile,
            SharedFile,
            NotALockFile,
            LocalOnly,
        } step = Step::None;
        int error = 0;
        unsigned fileType = 0;
        QString detail;
    };
    // Called while the lock is waited for, every few milliseconds; false ends the wait (Held).
    using Waiting = std::function<bool()>;
    // Why a program holds the lock shared: it has the files open for its work (Open), or it only
    // looks at them as it starts, and lets go or opens them soon (Look). A step that finds a
    // program looking waits for it; only programs that keep the files open make it give up.
    enum class Use { Open, Look };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Shared on lockFile (made, writable by every user, when missing; never through a link; taken
    // again on the file the name names where the one held was removed or replaced), waiting up to waitMs while
    // a step holds it alone. Held alone already: it becomes shared in place. A lock held on
    // another file is given up first. Use::Open marks it kept open (a mark once taken stays
    // until unlock()); Use::Look leaves the mark as it is.
    Outcome lockShared(const QString& lockFile, int waitMs, const Waiting& waiting = {}, Use use = Use::Open);
    // Alone, waiting up to waitMs while others hold it. Held shared already: it becomes alone in
    // place, and stays shared when that is refused. Needs the file open for writing.
    Outcome lockAlone(const QString& lockFile, int waitMs, const Waiting& waiting = {});
    void unlock();
    Mode mode() const { return mode_; }
    // The lock file's name still names the file this lock is held on (device and inode, no link
    // followed): false once it was removed or replaced. lockShared() and lockAlone() take the lock
    // again on what the name names then.
    bool stillNamed() const;
    // This lock is marked kept open (Use::Open).
    bool keepsOpen() const { return keeping_; }
    // Another program holds the lock marked kept open (also where that cannot be asked: a
    // step never takes the files from under a program it cannot see).
    bool keptOpenElsewhere() const;
    QString file() const { return file_; }
    Failure failure() const { return failure_; }

    // The lock file can be removed or replaced under a program that holds it; the database files
    // it keeps open cannot be without the data going with them. While the lock is marked kept
    // open, the program marks each database file it has open too (one byte beside the engine's
    // own locks, held shared until unlock()), and a step asks the files it would rename or copy:
    // a program that keeps them open through an older lock file is found there.
    void markKeptOpen(const QString& databaseFile);
    // Another program marks the file at path kept open (this program's own mark aside).
    bool keptOpenElsewhere(const QString& databaseFile) const;

    // What the holder of the lock alone does, for those who wait (kept in the lock file's text
    // while the lock is alone; cleared when it becomes shared or goes). Written only into a lock
    // file every user may write, or one on a place that shows no file's own mode (a USB stick, a
    // FUSE file system, a Windows share), where a note left there is known as the program's.
    void setNote(const QString& note);
    static QString noteOf(const QString& lockFile);

    // The system calls, replaceable so a test can make them fail (ENOLCK, EACCES) or show another
    // machine's mounts; empty functions are ::open, ::fcntl and reading /proc/self/mountinfo.
    // Returns the previous ones.
    struct SystemCalls {
        std::function<int(const char* path, int flags, unsigned mode)> open;
        std::function<int(int fd, int command, struct ::flock* lock)> fcntl;
        std::function<QByteArray()> mountInfo;
    };
    static SystemCalls setSystemCalls(SystemCalls calls);

private:
    Outcome take(const QString& lockFile, bool alone, int waitMs, const Waiting& waiting, Use use = Use::Look);
    bool openFile(const QString& abs);
    bool refuseUnlessOwn(bool made);
    void letLockFileGo();
    int markOf(const QString& databaseFile) const;
    void clearNote();

    int fd_ = -1;
    bool writable_ = false;
    int writeError_ = 0;
    QString file_;
    Mode mode_ = Mode::None;
    bool keeping_ = false;
    Failure failure_;
    struct Mark {
        dev_t device;
        ino_t inode;
        int fd;
    };
    std::vector<Mark> marks_;
};

// Where byte locks on the file system of device `device` stay on this machine, as a list of mounts
// (/proc/self/mountinfo) tells: that file system and the option that keeps them local ("nfs
// nolock", "cifs nobrl"); empty where they reach every machine that mounts it.
QString locksStayLocal(const QByteArray& mountInfo, quint64 device);

// Files in a folder that other people write too. The program follows no link there: a file it
// makes, it makes anew under a name nothing holds; a name it replaces, it replaces by a rename,
// which puts its own file in the place of a link and never writes through one.
enum class EntryKind { Missing, File, Link, Other };
// What holds the name (a link is told as one, not followed). Missing also where the name cannot
// be looked up at all (too long, a folder that cannot be searched): making it then fails.
EntryKind entryKind(const QString& path);
// Makes an empty file at path for this program (O_EXCL, so nothing that holds the name, a link
// included, is opened). The open descriptor, or -1 with errno (EEXIST where the name is held).
int createNewFile(const QString& path, unsigned mode = 0644);
// Makes an empty file at path for the engine to write into (createNewFile), as its place asks
// (fitToPlace): DbError 3012 where anything holds the name (a link included), 3051 where it cannot
// be made (the file and the system's error told, as a write).
void makeEmptyFile(const QString& path);
// Called with the path each time makeEmptyFile() has made its file, before the engine opens it:
// a test puts a link in its place there, as someone writing in the folder at that instant could.
// Returns the previous one.
std::function<void(const QString&)> setMadeFileHook(std::function<void(const QString&)> hook);
// Removes a folder the program made, with what is in it; a link at its name goes, never what it
// leads to. False when something stays.
bool removeTree(const QString& path);
// Renames from to `to` where nothing holds that name; false with errno (EEXIST) otherwise.
bool renameNoReplace(const QString& from, const QString& to);
// Copies the bytes of from into a new file at `to`, written whole (WholeFile, Place::New): on
// failure nothing stays and errno tells why.
bool copyToNewFile(const QString& from, const QString& to);
// The name the engine is to open a file of the folder by, with SQLITE_OPEN_NOFOLLOW: the
// folders above it with their links resolved (a folder reached through a link keeps working),
// the file's own name as it is, so the engine refuses a link there.
QString engineName(const QString& path);
// An existing file's name with every link resolved, its own included: for a connection opened
// with SQLITE_OPEN_NOFOLLOW on a file that may be reached through a link.
QString resolvedName(const QString& path);
// Why a file may not be put at path by replacing what is there ("" when it may): a link or a
// file of another kind holds the name.
QString replaceProblem(const QString& path);

// A file written whole or not at all. Its bytes go into a part file of its own beside the name
// (name + "." + a tag no other writer uses + ".part", made anew, never through a link, held
// locked from its making to its rename), every write and the close checked; only a whole file,
// synced to the disk, takes the name (replacing an earlier file, or only where nothing holds it),
// and the folder's entry is synced after. Two writers of one name each write their own part and
// the later rename wins. The file is made as its place asks (fitToPlace), standing in for model
// (by default the file it replaces). On any failure this write's part goes, the name keeps what it
// held and error() tells the system's reason; once the rename has landed the file is saved.
//
//   dao::WholeFile f(path, dao::WholeFile::Place::Replace);
//   if (!f.open() || !f.write(bytes) || !f.commit()) ... told with f.error()
class WholeFile {
public:
    enum class Place { Replace, New };
    WholeFile(const QString& path, Place place, const QString& model = {});
    ~WholeFile();   // a file not committed goes
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Makes the part file, as its place asks.
    bool open();
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Writes through write(), for writers that take a device (QPdfWriter); never buffered.
    QIODevice* device();
    bool commit();
    void discard();
    // The first failure's error number (0: none).
    int error() const { return error_; }
    QString path() const { return path_; }
    // This write's own part file ("" before open()).
    QString partPath() const { return part_; }

private:
    bool fail(int error);

    QString path_;
    QString part_;
    Place place_;
    QString model_;
    int fd_ = -1;
    int error_ = 0;
    std::unique_ptr<QIODevice> device_;
};

// A part file of this writer's own beside path: made anew (O_EXCL, no link followed) as its place
// asks for a file standing in for model (fitToPlace), under a name no other writer uses and that
// carries this program's mark (path + ".soranex-" + host, process id and random tag + ".part"), and
// held locked while the descriptor stays open, so that no one takes it for a part a write cut off
// left behind. Making it cleans the place of the parts the program left there (see
// removeLeftParts). The descriptor, or -1 with errno; *part names it.
int createOwnPart(const QString& path, QString* part, const QString& model = {});
// Keeps the part at fd marked as being written, through another descriptor of it (one that stays
// open while the first is closed and checked before the rename): -1 with errno where it cannot.
int holdPart(const QString& part);

// The last step of every file written beside its name: the written file, synced to the disk by
// its writer, renamed into path (replacing what is there, or only where nothing holds the name),
// the folder's entry synced. False with errno only where the rename did not land: a file whose
// rename landed is in place (a folder that cannot be synced keeps its entry by other means).
bool putInPlace(const QString& written, const QString& path, WholeFile::Place place);
// A file another writer (the engine) made, made ready to take a name: made as its place asks for
// the file it stands in for (model; fitToPlace; only to a file this program made), and synced to
// the disk.
bool readyToPlace(const QString& written, const QString& model);
// The folder holding path synced, so that a rename into it lasts.
bool syncFolderOf(const QString& path);
// A file another writer (the engine) made beside its name: readyToPlace, then put in place as above.
bool putInPlaceLike(const QString& written, const QString& path, const QString& model, WholeFile::Place place);

// The one rule for what the program makes (files and folders, in the data folder, a backup folder
// or wherever the person writes), from its place, never refusing work the place allows:
// - A folder with a default ACL shares by it: what is made is made with every right asked for
//   (files 0666, folders 0777) and the ACL narrows it; no mode or group is changed after (a chmod
//   would narrow the inherited mask).
// - A place only its owner may write (no group or others' write bit, no setgid bit) is that
//   person's: the umask holds (077 gives 0600 and 0700), also for a file standing in for another
//   (its mode, narrowed by the umask).
// - A sticky folder others may write (such as /tmp, mode 1777) shares the right to make files,
//   not the files: what each makes is the maker's, as the umask gives it (as above); a folder
//   made there that others may write keeps the sticky bit (and a setgid bit), so that it shares
//   as its place does.
// - Any other place others may write is shared: a file takes the permission bits of model (the
//   file it replaces or stands in for), else its folder's without the search bits; a folder its
//   folder's bits and setgid bit. In a setgid folder the system gives the folder's group;
//   elsewhere model's group, else the folder's.
// What a place cannot carry (a group this user is no member of, a share that refuses chgrp or
// chmod, a stick that shows every file as one owner's) stays as the place gives it, and the work
// goes on. The mode to make it with, so that nothing is wider than it will be.
unsigned madeMode(const QString& path, bool folder, const QString& model = {});
// Gives what was just made at path (descriptor fd, made with madeMode) what its place asks.
void fitToPlace(int fd, const QString& path, const QString& model = {});
// Makes a folder at path (its parent must be there) as its place asks (fitToPlace): made under a
// marked part name of its own (cleaning the parent of the parts the program left there), fitted,
// then renamed to path where nothing holds it. False with errno (EEXIST where anything holds the
// name, a link included); on failure it goes.
bool makeFolder(const QString& path);
// The parts (files, their journals, part folders) the program left in folder that nobody holds:
// only names carrying this program's mark, never another program's. A part whose writer's lock
// can be asked and is held stays. One this machine made goes once its process is gone, or once it
// was left untouched for a minute by the place's own clock (placeNow: the time of something just
// made there). One another machine made goes only where byte locks reach every machine (see
// locksStayLocal), left untouched for a minute by the place's clock: where they stay on each
// machine, only its own machine may tell that nobody writes it.
void removeLeftParts(const QString& folder, const struct timespec& placeNow);

// Copies a database file through the engine's backup, so the copy is consistent even while
// other connections use the source. The copy is written into a part file of its own beside
// targetPath (createOwnPart: another program's backup of the same name at the same time writes
// its own, and neither touches the other's), is made as its place asks for a file standing in for
// the copy it replaces (fitToPlace), is checked, and only then put in targetPath's place by a rename (an
// older file of that name is replaced: the later rename wins); on any failure this copy's part
// goes, targetPath is left as it was and DbError is thrown, its system error telling why. A missing source: 3024; a folder that cannot be written: 3051 or 3043; a
// link or a file of another kind at targetPath: 3051, and nothing is written.
void backupDatabase(const QString& sourcePath, const QString& targetPath);

}
