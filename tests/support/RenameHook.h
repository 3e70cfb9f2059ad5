#pragma once
// Every rename this process makes passes here first, then goes to the C library's: a test holds
// a program at the instant it would put a file in place, where another program's step can come.
//
//   setRenameHook([&](const QString& from, const QString& to) { if (to == name) { at.send(); go.receive(); } });
#include <QString>

#include <functional>

using RenameHook = std::function<void(const QString& from, const QString& to)>;
// Returns the previous hook; an empty one lets every rename through at once.
RenameHook setRenameHook(RenameHook hook);
