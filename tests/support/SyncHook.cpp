/*
 * Defines fsync in the program itself, so that while a ScopedSyncFailure lives the sync of a
 * directory fails with its error number, and syncs of other files still reach the C library.
 */
#include "SyncHook.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace {
int& failingFolders()
{
    static int error = 0;
    return error;
}
}

ScopedSyncFailure::ScopedSyncFailure(Which, int error) { failingFolders() = error; }
ScopedSyncFailure::~ScopedSyncFailure() { failingFolders() = 0; }

// Stands in for the C library's fsync in this test program.
extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    // RTLD_NEXT looks past this definition; a plain call to fsync here would call itself without
    // end.
    static const Sync real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    if (failingFolders() != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = failingFolders();
        return -1;
    }
    return real(fd);
}
