/*
 * Puts a wrapper around SQLite's default VFS so that a failing file call leaves behind its file
 * name, system error and result code. install() runs during static initialization and registers
 * the wrapper as the default; from then on vOpen places the real file behind a WatchedFile, and
 * the w functions pass calls on to it. Calls routed through watched() or watchedName(), and failed
 * opens, reach note(), which overwrites the thread's lastFailure. takeFileFailure() empties that
 * slot, so it has to be called on the thread that ran the failing call, before another failure
 * replaces the note.
 */
#include "dao/EngineFiles.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dao::detail {

namespace {

thread_local FileFailure lastFailure;

sqlite3_vfs* realVfs = nullptr;

// base has to stay first: the engine hands back a sqlite3_file pointer, and realOf() and watched()
// cast it to this struct.
struct WatchedFile {
    sqlite3_file base;
    sqlite3_file* real;   // right after this struct, in the same allocation
    const char* name;     // the engine keeps it valid until the file closes
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<WatchedFile*>(f)->real; }

// The system's error behind a failed call: a full disk is ENOSPC (the engine keeps no number
// for it), else the number the file keeps, else what errno held right after the call.
void note(const char* name, int rc, int errnoAfter, sqlite3_file* real, bool writing)
{
    int error = errnoAfter;
    if ((rc & 0xff) == SQLITE_FULL) {
        error = ENOSPC;
    } else if (real && real->pMethods) {
        int kept = 0;
        if (real->pMethods->xFileControl(real, SQLITE_FCNTL_LAST_ERRNO, &kept) == SQLITE_OK && kept != 0)
            error = kept;
    }
    lastFailure = {name ? QString::fromUtf8(name) : QString(), error, rc, writing};
}

// A result that is a failure of the file, not the engine's ordinary traffic (a lock held by
// another, a read past the end).
bool failed(int rc)
{
    // Busy is compared by its low byte so that its extended codes pass too. The short read is
    // compared in full, because it shares its low byte with true I/O errors: 522 & 0xff is 10,
    // SQLITE_IOERR.
    return rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && rc != SQLITE_IOERR_SHORT_READ
        && rc != SQLITE_IOERR_DELETE_NOENT && (rc & 0xff) != SQLITE_NOTFOUND;
}

template <typename Call>
int watched(sqlite3_file* f, bool writing, Call call)
{
    // Zeroed first, since a successful system call may leave errno alone and an old number would
    // be taken for this call's. The value is saved before note(), whose own calls may change it,
    // and put back for the caller.
    errno = 0;
    const int rc = call(realOf(f));
    const int saved = errno;
    if (failed(rc))
        note(reinterpret_cast<WatchedFile*>(f)->name, rc, saved, realOf(f), writing);
    errno = saved;
    return rc;
}

int wClose(sqlite3_file* f)
{
    sqlite3_file* real = realOf(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    // The engine takes a null pMethods as a file that is not open, so it will not close this one
    // again. A failing close is handed back but not noted.
    f->pMethods = nullptr;
    return rc;
}
int wRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at)
{
    return watched(f, false, [&](sqlite3_file* r) { return r->pMethods->xRead(r, p, n, at); });
}
int wWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
    return watched(f, true, [&](sqlite3_file* r) { return r->pMethods->xWrite(r, p, n, at); });
}
int wTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return watched(f, true, [&](sqlite3_file* r) { return r->pMethods->xTruncate(r, size); });
}
int wSync(sqlite3_file* f, int flags)
{
    return watched(f, true, [&](sqlite3_file* r) { return r->pMethods->xSync(r, flags); });
}
int wFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return watched(f, false, [&](sqlite3_file* r) { return r->pMethods->xFileSize(r, size); });
}
int wLock(sqlite3_file* f, int level)
{
    return watched(f, false, [&](sqlite3_file* r) { return r->pMethods->xLock(r, level); });
}
int wUnlock(sqlite3_file* f, int level)
{
    return watched(f, false, [&](sqlite3_file* r) { return r->pMethods->xUnlock(r, level); });
}
int wCheckReservedLock(sqlite3_file* f, int* out)
{
    return watched(f, false, [&](sqlite3_file* r) { return r->pMethods->xCheckReservedLock(r, out); });
}
int wFileControl(sqlite3_file* f, int op, void* arg)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xFileControl(r, op, arg);
}
int wSectorSize(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xSectorSize(r);
}
int wDeviceCharacteristics(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xDeviceCharacteristics(r);
}
int wShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p)
{
    sqlite3_file* r = realOf(f);
    // watchedMethods claims version 3 whatever the real file offers, so a real file with an older
    // table is caught here. The iVersion test comes first because an older table may end before
    // this field.
    if (r->pMethods->iVersion < 2 || !r->pMethods->xShmMap)
        return SQLITE_IOERR_SHMMAP;
    return r->pMethods->xShmMap(r, page, size, extend, p);
}
int wShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    sqlite3_file* r = realOf(f);
    if (r->pMethods->iVersion < 2 || !r->pMethods->xShmLock)
        return SQLITE_IOERR_SHMLOCK;
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void wShmBarrier(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    if (r->pMethods->iVersion >= 2 && r->pMethods->xShmBarrier)
        r->pMethods->xShmBarrier(r);
}
int wShmUnmap(sqlite3_file* f, int deleteFlag)
{
    sqlite3_file* r = realOf(f);
    if (r->pMethods->iVersion < 2 || !r->pMethods->xShmUnmap)
        return SQLITE_OK;
    return r->pMethods->xShmUnmap(r, deleteFlag);
}
int wFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** pp)
{
    sqlite3_file* r = realOf(f);
    // A null page with SQLITE_OK tells the engine that no mapping is available, and it falls back
    // to xRead.
    if (r->pMethods->iVersion < 3 || !r->pMethods->xFetch) {
        *pp = nullptr;
        return SQLITE_OK;
    }
    return r->pMethods->xFetch(r, at, n, pp);
}
int wUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p)
{
    sqlite3_file* r = realOf(f);
    if (r->pMethods->iVersion < 3 || !r->pMethods->xUnfetch)
        return SQLITE_OK;
    return r->pMethods->xUnfetch(r, at, p);
}

const sqlite3_io_methods watchedMethods = {
    3,          wClose,      wRead,    wWrite,    wTruncate,    wSync,     wFileSize,
    wLock,      wUnlock,     wCheckReservedLock,  wFileControl, wSectorSize, wDeviceCharacteristics,
    wShmMap,    wShmLock,    wShmBarrier,         wShmUnmap,    wFetch,    wUnfetch,
};

int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* w = reinterpret_cast<WatchedFile*>(f);
    // Null until the open succeeds: the engine calls xClose after a failed open only when pMethods
    // is set, and the failure path below closes the real file itself.
    w->base.pMethods = nullptr;
    w->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(WatchedFile));
    w->name = name;
    errno = 0;
    const int rc = realVfs->xOpen(realVfs, name, w->real, flags, outFlags);
    const int saved = errno;
    if (rc != SQLITE_OK) {
        // The system layer tries reading alone after a refused open for writing: a file that cannot
        // even be read is a failure to read.
        bool writing = (flags & SQLITE_OPEN_READWRITE) != 0;
        if (writing && name && (saved == EACCES || saved == EPERM) && ::access(name, R_OK) != 0)
            writing = false;
        note(name, rc, saved, nullptr, writing);
        // The system layer may have left its methods set on a failure: it is closed as it asks.
        if (w->real->pMethods)
            w->real->pMethods->xClose(w->real);
        errno = saved;
        return rc;
    }
    w->base.pMethods = &watchedMethods;
    errno = saved;
    return rc;
}
// Removing a journal and asking whether one is there are calls on files too: a failure is noted
// as the failing call's, never left to an older note.
template <typename Call>
int watchedName(const char* name, bool writing, Call call)
{
    errno = 0;
    const int rc = call();
    const int saved = errno;
    if (failed(rc))
        note(name, rc, saved, nullptr, writing);
    errno = saved;
    return rc;
}
int vDelete(sqlite3_vfs*, const char* name, int sync)
{
    return watchedName(name, true, [&] { return realVfs->xDelete(realVfs, name, sync); });
}
int vAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return watchedName(name, false, [&] { return realVfs->xAccess(realVfs, name, flags, out); });
}
// This and the forwarders below hand over realVfs instead of their own argument, because the
// wrapper's copy has its pAppData cleared and the real functions may need theirs.
int vFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return realVfs->xFullPathname(realVfs, name, n, out);
}
void* vDlOpen(sqlite3_vfs*, const char* name) { return realVfs->xDlOpen(realVfs, name); }
void vDlError(sqlite3_vfs*, int n, char* out) { realVfs->xDlError(realVfs, n, out); }
void (*vDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return realVfs->xDlSym(realVfs, h, sym); }
void vDlClose(sqlite3_vfs*, void* h) { realVfs->xDlClose(realVfs, h); }
int vRandomness(sqlite3_vfs*, int n, char* out) { return realVfs->xRandomness(realVfs, n, out); }
int vSleep(sqlite3_vfs*, int us) { return realVfs->xSleep(realVfs, us); }
int vCurrentTime(sqlite3_vfs*, double* t) { return realVfs->xCurrentTime(realVfs, t); }
int vGetLastError(sqlite3_vfs*, int n, char* out) { return realVfs->xGetLastError(realVfs, n, out); }
int vCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return realVfs->xCurrentTimeInt64(realVfs, t); }
int vSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p)
{
    return realVfs->xSetSystemCall(realVfs, name, p);
}
sqlite3_syscall_ptr vGetSystemCall(sqlite3_vfs*, const char* name) { return realVfs->xGetSystemCall(realVfs, name); }
const char* vNextSystemCall(sqlite3_vfs*, const char* name) { return realVfs->xNextSystemCall(realVfs, name); }

sqlite3_vfs watchVfs;

// Installed as the engine's default before any file opens (this file's note is read by every
// engine error, so it is always part of the program).
bool install()
{
    if (sqlite3_initialize() != SQLITE_OK)
        return false;
    // Must be looked up before the wrapper is registered as default; afterwards this would find
    // watchVfs, and a forwarder would end up calling itself.
    realVfs = sqlite3_vfs_find(nullptr);
    // Version 3 is needed because the system call forwarders use fields that older structs lack.
    if (!realVfs || realVfs->iVersion < 3)
        return false;
    watchVfs = *realVfs;
    // The engine allocates this many bytes per file: the struct rounded up to a multiple of 8,
    // then the real file. A 24-byte struct stays at 24, (24 + 7) / 8 * 8, and one of 12 takes 16.
    watchVfs.szOsFile = int((sizeof(WatchedFile) + 7) / 8 * 8) + realVfs->szOsFile;
    watchVfs.zName = "soranex-watched";
    watchVfs.pAppData = nullptr;
    watchVfs.pNext = nullptr;
    watchVfs.xOpen = vOpen;
    watchVfs.xDelete = vDelete;
    watchVfs.xAccess = vAccess;
    watchVfs.xFullPathname = vFullPathname;
    watchVfs.xDlOpen = vDlOpen;
    watchVfs.xDlError = vDlError;
    watchVfs.xDlSym = vDlSym;
    watchVfs.xDlClose = vDlClose;
    watchVfs.xRandomness = vRandomness;
    watchVfs.xSleep = vSleep;
    watchVfs.xCurrentTime = vCurrentTime;
    watchVfs.xGetLastError = vGetLastError;
    watchVfs.xCurrentTimeInt64 = vCurrentTimeInt64;
    watchVfs.xSetSystemCall = vSetSystemCall;
    watchVfs.xGetSystemCall = vGetSystemCall;
    watchVfs.xNextSystemCall = vNextSystemCall;
    return sqlite3_vfs_register(&watchVfs, 1) == SQLITE_OK;
}

// This initializer is what runs install(). A false result leaves the engine on its own default,
// and no notes are taken.
const bool installed = install();

} // namespace

FileFailure takeFileFailure(int engineCode)
{
    (void)installed;
    FileFailure f;
    // The swap empties the slot even when the note turns out not to match, so a stale note cannot
    // answer a later error.
    std::swap(f, lastFailure);
    // Low bytes are compared, so a note of 778, a failed write, answers a plain SQLITE_IOERR: 778
    // & 0xff is 10.
    const int kind = engineCode & 0xff;
    if ((f.code & 0xff) != kind || (kind != SQLITE_FULL && kind != SQLITE_IOERR && kind != SQLITE_CANTOPEN))
        return {};
    return f;
}

void clearFileFailure()
{
    if (lastFailure.code != 0)
        lastFailure = {};
}

}
