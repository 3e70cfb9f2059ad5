#include "RenameHook.h"

#include <QFile>

#include <cstdio>
#include <dlfcn.h>
#include <utility>

namespace {
RenameHook& hook()
{
    static RenameHook h;
    return h;
}
}

RenameHook setRenameHook(RenameHook h)
{
    std::swap(hook(), h);
    return h;
}

// Stands in for the C library's rename in this test program (the program's code calls it).
extern "C" int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (hook())
        hook()(QFile::decodeName(from), QFile::decodeName(to));
    return real(from, to);
}
