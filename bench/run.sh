#!/bin/sh
# The posting benchmark: builds soranex-bench (outside the default build, never a test) and runs it.
#   bench/run.sh                      # N = 10000 and 100000 lines
#   bench/run.sh 10000 100000 1000000 # with 10^6 as well (the limits then hold there too)
# For each N, the best of five runs on fresh copies (taken in rounds, each measurement
# beside its baseline) of: the posting run against the
# same-shaped GROUP BY baseline and the tight one (one read of every pending line, the flag
# flip, the commit); the rebuild of months 1..12 against its baseline; a day's posting of 1,000
# lines on the posted year against the same lines on an empty year; the invoice run of one
# closing day with 60 and with 600 customers on as many lines. Growth is reported per tenfold
# of lines. Limits, at N >= 100000: posting <= 3x tight, rebuild <= 2x its baseline, day on
# the full year <= 1.5x the empty one, invoices with 600 customers <= 1.5x with 60, growth per
# tenfold <= 12x. Exits non-zero past any limit; the last line sums up the ratios.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target soranex-bench >/dev/null
QT_QPA_PLATFORM=offscreen exec "$build/bench/soranex-bench" "$@"
