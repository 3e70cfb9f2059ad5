#!/bin/sh
# The repair's peak memory against the file's size (never a test): a SLIP.MDB of LINES sales
# lines (default 340000) made as the data-folder tool makes it, the last hundredth deleted; then
# each damage on a copy of it, repaired alone in its own process, which prints the file's size,
# its time and its peak resident memory:
#   root     the root page of its sales lines zeroed;
#   schema   the second half of page 1 zeroed (the schema's page: the roots it told are lost);
#   body     page 1 zeroed past its first 100 bytes (every root lost, the header kept).
# The goal: at most four times the file's size on each. Exits 1 past it.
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
made=$1 root=$2
size=$(stat -c %s "$made")
page=$(od -An -tu1 -j16 -N2 "$made" | awk '{ print $1 * 256 + $2 }')
over=0
for damage in root schema body; do
  slip="$work/$damage/SLIP.MDB"
  mkdir "$work/$damage"
  cp "$made" "$slip"
  case $damage in
    root) dd if=/dev/zero of="$slip" bs="$page" seek=$((root - 1)) count=1 conv=notrunc status=none ;;
    schema) dd if=/dev/zero of="$slip" bs=1 seek=$((page / 2)) count=$((page / 2)) conv=notrunc status=none ;;
    body) dd if=/dev/zero of="$slip" bs=1 seek=100 count=$((page - 100)) conv=notrunc status=none ;;
  esac
  echo "$damage:"
  QT_QPA_PLATFORM=offscreen "$bench" repair "$slip" >"$work/out" || over=1
  cat "$work/out"
  awk -v size="$size" 'NR == 1 { split($0, f, "peak memory "); split(f[2], m, " "); ratio = m[1] * 1048576 / size;
    printf "peak memory / file size: %.2f (goal: at most 4)\n", ratio; exit ratio > 4 }' "$work/out" || over=1
  rm -rf "$work/$damage"
done
exit $over
