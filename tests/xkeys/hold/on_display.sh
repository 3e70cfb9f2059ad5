#!/usr/bin/env bash
# Runs a test program on an Xvfb display of its own with no window manager (the number chosen by
# Xvfb, so that parallel runs do not collide). Needs Xvfb and xdotool (../tools).
#   on_display.sh PROGRAM [ARGS...]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || {
    echo "on_display: $tool is missing: install the package $(awk -v t="$tool" '$1 == t {print $2}' "$here/tools")" >&2
    exit 1
  }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/hold.XXXXXX")
Xvfb -displayfd 3 -nolisten tcp -noreset -r -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 200; i++)); do
  [ "$(wc -l <"$work/display")" -ge 1 ] && break
  sleep 0.05
done
[ "$(wc -l <"$work/display")" -ge 1 ] || { cat "$work/xvfb.log" >&2; echo "on_display: no display" >&2; exit 1; }
DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb "$@"
