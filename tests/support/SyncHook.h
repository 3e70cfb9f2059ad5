#pragma once
// Every fsync this process makes passes here first: a test makes the sync of a folder fail (EIO) as
// a disk that cannot write a folder's entry would, after the rename that put a file in it.
//
//   ScopedSyncFailure failing(ScopedSyncFailure::Folders, EIO);
#include <cerrno>

class ScopedSyncFailure {
public:
    enum Which { Folders };
    ScopedSyncFailure(Which which, int error);
    ~ScopedSyncFailure();
    ScopedSyncFailure(const ScopedSyncFailure&) = delete;
    ScopedSyncFailure& operator=(const ScopedSyncFailure&) = delete;
};
