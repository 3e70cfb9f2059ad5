#pragma once
// Internal to the data layer: which file the engine failed on, and why.
//
// The engine tells a failed write as "database or disk is full" or "disk I/O error", naming no
// file and often no system error. Every file it opens goes through a thin layer over the
// system's own engine file layer that notes, per thread, the last file whose open, read, write,
// sync or lock failed, with the system's error number (ENOSPC for a full disk). DbError::fromEngine
// takes that note when it matches the error it words.
#include <QString>

namespace dao::detail {

struct FileFailure {
    QString path;       // absolute, as the engine named it ("/…/2024/SLIP.MDB-journal")
    int error = 0;      // the system's error number, 0 when none is known
    int code = 0;       // the engine's result code of the failed call
    bool writing = false;   // a write, sync, truncate, or an open for writing
};

// The note of the last failure on this thread, cleared; empty path when there is none or it
// is not of the engine code's kind (a full disk, a disk error, a file that cannot be opened).
FileFailure takeFileFailure(int engineCode);
// Forgets the note: a call that starts here fails on its own files.
void clearFileFailure();

}
