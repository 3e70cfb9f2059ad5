#!/bin/sh
# The posting benchmark: builds soranex-bench (outside the default build) and runs it.
#   bench/run.sh                  # N = 10000 and 100000, best of 3
#   bench/run.sh 2000 20000       # other sizes (the checks compare the first and the last)
# Exits non-zero when the run at the largest N costs more than twice its baseline (the bare
# GROUP BY per ledger and the flag UPDATE) or grows more than 12 times from the smallest N;
# the same for the rebuild of months 1..12 of each office against the GROUP BY of the year's
# lines, receipts and payments.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target soranex-bench >/dev/null
QT_QPA_PLATFORM=offscreen exec "$build/bench/soranex-bench" "$@"
