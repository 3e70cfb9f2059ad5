#pragma once
// A program of another workstation, as a process of this test: its body runs in a child that
// sees none of this machine's processes (a PID namespace of its own with its own /proc, its own
// host name), so that it knows of the others only through the shared folder, as another machine
// would.
//
//   QString why;
//   if (!elsewhereAvailable(&why)) GTEST_SKIP() << why.toStdString();
//   const pid_t other = startElsewhere([&] { folder.open(); ...; return 0; });
//   EXPECT_EQ(exitCodeOf(other), 0);
//
// The body's return value is the exit code; an exception ends it with 91, a signal shows as
// 128 + its number. Namespaces need no privileges where the kernel allows user namespaces.
#include <QString>
#include <functional>
#include <sys/types.h>

bool elsewhereAvailable(QString* why);
pid_t startElsewhere(const std::function<int()>& body);
int exitCodeOf(pid_t pid);
