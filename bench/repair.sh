#!/bin/sh
# The repair's peak memory against the file's size (never a test): a SLIP.MDB of LINES sales
# lines (default 340000, some 160 MB) made as the data-folder tool makes it, the last hundredth
# deleted, the root page of its sales lines zeroed; then the repair, run alone in its own
# process, prints the file's size, its time and its peak resident memory. The goal: at most
# four times the file's size. Exits 1 past it.
#   bench/repair.sh [LINES]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
lines=${1:-340000}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target soranex-repair-bench >/dev/null
bench="$build/bench/soranex-repair-bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set -- $(QT_QPA_PLATFORM=offscreen "$bench" make "$work/folder" "$lines")
slip=$1 root=$2
size=$(stat -c %s "$slip")
page=$(od -An -tu1 -j16 -N2 "$slip" | awk '{ print $1 * 256 + $2 }')
dd if=/dev/zero of="$slip" bs="$page" seek=$((root - 1)) count=1 conv=notrunc status=none
QT_QPA_PLATFORM=offscreen "$bench" repair "$slip" | tee "$work/out"
awk -v size="$size" 'NR == 1 { split($0, f, "peak memory "); split(f[2], m, " "); ratio = m[1] * 1048576 / size;
  printf "peak memory / file size: %.2f (goal: at most 4)\n", ratio; exit ratio > 4 }' "$work/out"
