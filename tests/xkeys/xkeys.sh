#!/usr/bin/env bash
# Real keys through the real window system: the built program runs under Xvfb and a window manager
# (openbox, metacity, xfwm4, icewm, or none: XKEYS_WM), and
# keys go in through XTest with no pause between them, as a scanner or a keyboard macro sends
# them (every other run 1 ms apart, so that keys still arrive while the program hands held ones
# on), each to whatever window has the X focus at that moment. What the keys store must be
# what the same keys typed slowly store, also through keys that open or close a window.
#
#   xkeys.sh SORANEX SORANEX_INIT CASE [RUNS]   RUNS runs (default 10), the last beside a CPU load
#   XKEYS_DELAY=100   the keys 100 ms apart in every run (what the expected rows were taken from)
#   XKEYS_PRINT=1     one run, printing what it stored
#   XKEYS_VERBOSE=1   each step of a run with its time
#   XKEYS_TRACE=1     the program's key trace (SORANEX_KEYTRACE) in each run's log, and every key
#                     accounted for (each run read as many as the others; all taken); the test
#                     command runs with it
#   XKEYS_KEEP=1      the work folder kept (else only where a run failed)
#   XKEYS_WM=metacity the window manager: openbox (default), metacity, xfwm4 (Xfce's), icewm, or
#                     none
#   XKEYS_WM_DEBUG=1  the window manager's focus log in wm1.log, kept
#   XKEYS_STALL=4     the program stopped 4 s from just before the keys in every run (as a busy
#                     machine may stall it): the runs must still wait for what it stores
#   XKEYS_IM=ibus     an input method left on in hiragana, as Japanese desktops have it: ibus or
#                     fcitx5, each with mozc. The desktop (its session bus, the input method, mozc
#                     and the program) runs as an ordinary user, as mozc refuses root: as "nobody"
#                     when the test runs as root
set -uo pipefail

soranex=$(realpath "$1")
soranex_init=$(realpath "$2")
case_name=$3
runs=${4:-10}
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "xkeys: $*" >&2; keep_work=1; exit 1; }
poll() { # TRIES COMMAND...: whether the command succeeds, tried every 50 ms
  local i
  for ((i = 1; i < $1; i++)); do "${@:2}" && return 0; sleep 0.05; done
  "${@:2}"
}
alive() { kill -0 "$1" 2>/dev/null; }

wm=${XKEYS_WM:-openbox}
case $wm in
  openbox | metacity | xfwm4 | icewm | none) ;;
  *) fail "no window manager $wm (openbox, metacity, xfwm4, icewm or none)" ;;
esac
# need TOOL...: each tool is there, or the run fails naming the package that has it (tools).
need() {
  local tool package
  for tool in "$@"; do
    package=$(awk -v t="$tool" '$1 == t {print $2}' "$here/tools")
    [ -n "$package" ] || fail "$tool is not in $here/tools: name its package there"
    command -v "$tool" >/dev/null ||
      fail "$tool is missing: install the package $package (scripts/setup.sh test installs every package in $here/tools)"
  done
}
need Xvfb xdotool xprop xwininfo xset sqlite3
im=${XKEYS_IM:-}
case $im in
  '') ;;
  ibus) need ibus-daemon ibus dbus-launch setpriv xmodmap
        [ -f /usr/share/ibus/component/mozc.xml ] || fail "no mozc for ibus: install the package ibus-mozc" ;;
  fcitx5) need fcitx5 dbus-launch dbus-send setpriv xmodmap
          [ -f /usr/share/fcitx5/inputmethod/mozc.conf ] || fail "no mozc for fcitx5: install the package fcitx5-mozc" ;;
  *) fail "no input method $im (ibus or fcitx5)" ;;
esac
case $wm in
  none) ;;
  xfwm4) need xfwm4 dbus-launch ;;
  *) need "$wm" ;;
esac
[ -x "$soranex" ] || fail "no program at $soranex"
[ -x "$soranex_init" ] || fail "no data tool at $soranex_init"

work=$(mktemp -d "${TMPDIR:-/tmp}/xkeys-$case_name.XXXXXX")
pids=()
program_pid=
load_pids=()

ended() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || echo Z)" = Z ]; }
stop() { # PID...: ends the processes this script started (killed when one does not go)
  local p
  for p in "$@"; do kill "$p" 2>/dev/null; done
  for p in "$@"; do
    poll 40 ended "$p"
    kill -9 "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
}
cleanup() {
  [ -n "$program_pid" ] && stop "$program_pid"
  if [ -n "$im" ]; then mapfile -t desk_left < <(desk_pids); [ ${#desk_left[@]} -eq 0 ] || stop "${desk_left[@]}"; fi
  [ ${#load_pids[@]} -gt 0 ] && stop "${load_pids[@]}"
  [ ${#pids[@]} -gt 0 ] && stop "${pids[@]}"
  if [ -n "${keep_work:-}" ]; then echo "xkeys: left $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# --- the person's desktop -------------------------------------------------------------------------
# With an input method, the desktop runs as an ordinary user (mozc refuses root) in a home of its
# own in the work folder; as_user runs a command there.
desk="$work/desk"
if [ -n "$im" ] && [ "$(id -u)" = 0 ]; then
  desk_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$work"
else
  desk_user=()
fi
desk_env() { # the command line's start: sets desk_cmd
  desk_cmd=("${desk_user[@]}" env HOME="$desk" XDG_CONFIG_HOME="$desk/.config" XDG_CACHE_HOME="$desk/.cache"
            XDG_DATA_HOME="$desk/.local/share" XDG_RUNTIME_DIR="$desk/run" NO_AT_BRIDGE=1 GTK_A11Y=none
            ${desk_bus:+DBUS_SESSION_BUS_ADDRESS="$desk_bus"})
}
as_user() { local desk_cmd; desk_env; "${desk_cmd[@]}" "$@"; }
# Every process of the desktop's (the input method starts mozc's server, which leaves its parent):
# the ones whose environment names this run's desktop.
desk_pids() {
  local f
  for f in /proc/[0-9]*/environ; do
    grep -qsF "XDG_RUNTIME_DIR=$desk/run" "$f" && echo "${f//[^0-9]/}"
  done
}

# --- the display --------------------------------------------------------------------------------
# Xvfb chooses a free display number itself and writes it to the descriptor: parallel runs do
# not collide. Beside other tests' displays starting and stopping, one may still fail to take
# its first client: then it starts again on another number.
# the number is whole once its line has ended (":1" is not yet ":12")
display_written() { [ "$(wc -l <"$work/display")" -ge 1 ]; }
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_settled() { wm_up || ! alive "$1"; }
# The server's key repeat (Xvfb -r: off): on, a key held down longer than the repeat delay (xdotool
# held between a press and its release beside a load) would be typed again by the server.
repeat_is() { xset q 2>/dev/null | grep -q "auto repeat: *$1 "; }
start_display() { # ATTEMPT
  local xvfb wm_proc
  bus_pid=
  : >"$work/display"
  exec 3>"$work/display"
  # No autorepeat: a key's press and release are sent apart, and beside a load xdotool may be
  # held between them longer than the repeat delay; the server would then type the key again.
  # No reset when the last client goes: with no window manager nothing stays connected between
  # runs, and a program connecting while the server resets is turned away.
  Xvfb -displayfd 3 -nolisten tcp -noreset -r -screen 0 1280x1024x24 >"$work/xvfb$1.log" 2>&1 &
  xvfb=$!
  pids+=($xvfb)
  exec 3>&-
  poll 200 display_written || return 1
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  case $wm in
    none)
      poll 100 xprop -root _NET_SUPPORTED >/dev/null 2>&1
      alive "$xvfb" && return 0
      stop "$xvfb"
      return 1
      ;;
    openbox) openbox --sm-disable ${XKEYS_WM_DEBUG:+--debug --debug-focus} >"$work/wm$1.log" 2>&1 & ;;
    # its settings in memory: no session bus, no user's settings
    metacity) env GSETTINGS_BACKEND=memory ${XKEYS_WM_DEBUG:+METACITY_VERBOSE=1 METACITY_DEBUG=1} \
                metacity --sm-disable --compositor=none >"$work/wm$1.log" 2>&1 & ;;
    # Its settings come over a session bus: one of its own, and its settings in the work folder
    # (the bus daemon and the settings daemon it starts end with the run).
    xfwm4)
      local bus
      bus=$(env XDG_CONFIG_HOME="$work/config" dbus-launch --sh-syntax) || return 1
      bus_pid=$(sed -n 's/^DBUS_SESSION_BUS_PID=\([0-9]*\);$/\1/p' <<<"$bus")
      [ -n "$bus_pid" ] && pids+=($bus_pid)
      env DBUS_SESSION_BUS_ADDRESS="$(sed -n "s/^DBUS_SESSION_BUS_ADDRESS='\(.*\)';$/\1/p" <<<"$bus")" \
        XDG_CONFIG_HOME="$work/config" xfwm4 --compositor=off --sm-client-disable >"$work/wm$1.log" 2>&1 & ;;
    # its settings in the work folder: none but its defaults
    icewm) env ICEWM_PRIVCFG="$work/icewm" icewm >"$work/wm$1.log" 2>&1 & ;;
  esac
  wm_proc=$!
  wm_pid=$wm_proc
  pids+=($wm_proc)
  poll 100 wm_settled "$wm_proc"
  if [ "$wm" = metacity ]; then
    # It turns the server's key repeat on a few seconds after it starts: off again once it has.
    poll 400 repeat_is on
  fi
  repeat_is off || xset r off
  wm_up && alive "$xvfb" && alive "$wm_proc" && return 0
  stop "$wm_proc" "$xvfb" ${bus_pid:+"$bus_pid"}
  return 1
}
for attempt in 1 2 3 4 5; do
  start_display "$attempt" && break
  [ "$attempt" = 5 ] &&
    fail "no display with $wm after 5 tries: $(cat "$work"/xvfb*.log "$work"/wm*.log 2>/dev/null)"
done

# The input method in hiragana, mozc behind it, for every window of the desktop's user.
im_ready() {
  case $im in
    ibus) as_user ibus engine mozc-jp >/dev/null 2>&1; [ "$(as_user ibus engine 2>/dev/null)" = mozc-jp ] ;;
    fcitx5) as_user dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /controller \
              org.fcitx.Fcitx.Controller1.State >/dev/null 2>&1 ;;
  esac
}
start_im() {
  mkdir -p "$desk/run" "$desk/.config/mozc" "$desk/.config/fcitx5"
  chmod 700 "$desk/run"
  # ibus: mozc in hiragana from the start; fcitx5: mozc in its group, active from the start
  printf '%s\n' 'engines {' ' name: "mozc-jp"' ' longname: "Mozc"' ' layout: "default"' '}' 'active_on_launch: True' \
    >"$desk/.config/mozc/ibus_config.textproto"
  printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=mozc' '' '[Groups/0/Items/0]' \
    'Name=keyboard-us' 'Layout=' '' '[Groups/0/Items/1]' 'Name=mozc' 'Layout=' '' '[GroupOrder]' '0=Default' \
    >"$desk/.config/fcitx5/profile"
  printf '%s\n' '[Behavior]' 'ActiveByDefault=True' >"$desk/.config/fcitx5/config"
  [ ${#desk_user[@]} -eq 0 ] || chown -R 65534:65534 "$desk"
  local bus
  bus=$(as_user dbus-launch --sh-syntax) || fail "no session bus for the input method"
  desk_bus=$(sed -n "s/^DBUS_SESSION_BUS_ADDRESS='\(.*\)';$/\1/p" <<<"$bus")
  case $im in
    ibus) as_user env GSETTINGS_BACKEND=memory ibus-daemon --panel=disable --emoji-extension=disable \
            >"$work/im.log" 2>&1 & ;;
    fcitx5) as_user fcitx5 --disable=wayland,waylandim,kimpanel,notificationitem >"$work/im.log" 2>&1 & ;;
  esac
  poll 200 im_ready || fail "$im did not start: $(cat "$work/im.log")"
}
if [ -n "$im" ]; then
  start_im
  # The 全角/半角 key of a Japanese keyboard (where it has no key, xdotool would map one for each
  # press and map it back, which a program reading the keys later may find gone)
  xmodmap -e "keycode $(xmodmap -pk | awk '$1 ~ /^[0-9]+$/ && $1 > 8 && NF == 1 {print $1; exit}') = Zenkaku_Hankaku" ||
    fail "no key for 全角/半角"
fi

# --- helpers for the cases ----------------------------------------------------------------------
# Holds a process (as a busy machine delays it), never while it holds the server: every client
# would wait for it then, this script's own tools too, with no bound (a program holds it while a
# window maps, a window manager while it moves one).
hold() { # PID WHAT
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    kill -STOP "$1"
    timeout 5 xprop -root _NET_SUPPORTED >/dev/null 2>&1 && return 0
    kill -CONT "$1"
    sleep 0.05
  done
  fail "$2 could not be held"
}
hold_wm() {
  [ "$wm" != none ] || fail "case $case_name needs a window manager"
  hold "$wm_pid" "the window manager"
}
hold_program() { hold "$program_pid" "the program"; }
release_wm() { kill -CONT "$wm_pid"; }

template="$work/template"
"$soranex_init" "$template" >/dev/null || fail "soranex-init failed"
year=$(tr -dc 0-9 <"$template/NENDO")
master="$template/$year/MASTER.MDB"

seed_master() { sqlite3 "$master" "$1" || fail "seeding MASTER.MDB failed"; }

# The active window's title (with no window manager: the focused window's); the program's
# captions start with a blank.
active_name() {
  if [ "$wm" = none ]; then xdotool getwindowfocus getwindowname 2>/dev/null
  else xdotool getactivewindow getwindowname 2>/dev/null; fi | sed 's/^ *//; s/ *$//'
}

# Waits until the active window has the title (bounded), or the program has ended.
window_settled() { [ "$(active_name)" = "$1" ] || ! alive "$program_pid"; }
wait_window() {
  poll 600 window_settled "$1"
  [ "$(active_name)" = "$1" ]
}

say() { [ -n "${XKEYS_VERBOSE:-}" ] && echo "xkeys $(date +%T.%N | cut -c1-12) $*" >&2; return 0; }

shot() { # FILE: the whole screen, for a run that went wrong
  command -v import >/dev/null && import -window root "$1" 2>/dev/null
}

# KEYS: xdotool key names, and "text:ABC" for one key a character.
expand_keys() {
  local k out=()
  for k in "$@"; do
    if [[ $k == text:* ]]; then
      local t=${k#text:} i
      for ((i = 0; i < ${#t}; i++)); do out+=("${t:i:1}"); done
    else
      out+=("$k")
    fi
  done
  printf '%s\n' "${out[@]}"
}

# Keys through XTest to whatever window has the X focus, DELAY ms apart.
send_keys() {
  local -a keys
  mapfile -t keys < <(expand_keys "$@")
  xdotool key --delay "$delay" "${keys[@]}"
}
# Keys that only get to the screen under test: slow, whatever the run's pace.
slow_keys() {
  local -a keys
  mapfile -t keys < <(expand_keys "$@")
  xdotool key --delay 100 "${keys[@]}"
}

# --- the case ----------------------------------------------------------------------------------
# cases.sh: each case_NAME seeds the template and sets screen (the title of the window the menu
# opens), menu (the keys there from the menu's opening state, typed slowly), keys (the run's
# keys), query (SQL on MASTER.MDB with SLIP.MDB attached as s, or empty) and expected (its
# output after the keys typed slowly, with the probe's lines). Optional:
#   start=password   the run's keys begin at the password request (screen and menu unused);
#                    with screen "メニュー" and no menu keys they begin at the menu
#   probe DIR        a function printing lines ("# ...") about the run's folder, added to what
#                    the run stored (e.g. the PDFs written)
#   type_keys        a function that types the run's keys itself (default: send_keys "${keys[@]}")
#   program_env      NAME=VALUE words the program runs with
start=screen
menu=()
program_env=()
# shellcheck source=cases.sh
. "$here/cases.sh"
declare -F "case_$case_name" >/dev/null || fail "no case $case_name"
"case_$case_name"
declare -F type_keys >/dev/null || type_keys() { send_keys "${keys[@]}"; }

# --- the runs ------------------------------------------------------------------------------------
# PID: the process's state, major faults and processor ticks ("S 12 340"), from /proc
proc_sample() {
  local line
  read -r line <"/proc/$1/stat" 2>/dev/null || return 1
  set -- ${line##*) }
  echo "$1 ${10} $((${12} + ${13}))"
}
# Whether the run's processes (the program, the display, the window manager and its bus) are all
# asleep now, none waiting for the disk: a process running, waiting for a processor or for the disk
# (R, D), or stopped (T), has work still to come, however long a busy machine keeps it from it.
all_asleep() {
  local p state rest
  for p in "$program_pid" "${pids[@]}"; do
    read -r state rest <<<"$(proc_sample "$p")" || continue
    case $state in S | I | Z | '') ;; *) return 1 ;; esac
  done
}
faults() { # the run's processes' major faults: each a wait for the disk
  local p n=0 state maj rest
  for p in "$program_pid" "${pids[@]}"; do
    read -r state maj rest <<<"$(proc_sample "$p")"
    n=$((n + ${maj:-0}))
  done
  echo $n
}
cpu_ticks() { local state maj ticks; read -r state maj ticks <<<"$(proc_sample "$program_pid")"; echo "${ticks:-0}"; }
# (No query: the case reads no file while the program works, e.g. one it compacts.)
stored_rows() {
  [ -z "$query" ] || sqlite3 "$1/$year/MASTER.MDB" "ATTACH '$1/$year/SLIP.MDB' AS s; $query" 2>&1
}
stored() {
  stored_rows "$1"
  [ ! -f "$1/repeat" ] || cat "$1/repeat"
  if declare -F probe >/dev/null; then probe "$1"; fi
}

# What a run has stored so far; a program that ended by itself says so (where the slow keys do
# not end it, a key meant for a window answered the quit question).
observed() {
  stored "$1"
  if ended "$program_pid"; then echo "# the program ended"; fi
}

# A case whose keys, typed slowly, store nothing checks nothing: a run that loses every key
# would pass it. (A printing run goes on: it is how the expected rows are found.)
[ -n "${XKEYS_PRINT:-}" ] || [ "$(stored "$template")" != "$(grep -vx '# the program ended' <<<"$expected")" ] ||
  fail "case $case_name: its expected rows are what the fresh folder holds already; the keys must store something"

lost() { # RUN WHAT: a run that did not reach its screen
  shot "$work/lost$1.png"
  stop "$program_pid"
  program_pid=
  echo "($2: see $work/lost$1.png and program$1.log)"
}

# One run: a fresh folder, the program to the screen, the keys, and what it stored once idle.
# Prints what was stored; fails when the run could not reach the screen.
run_once() {
  local n=$1 dir="$work/run$1" delay=${XKEYS_DELAY:-}
  if [ -z "$delay" ]; then   # every other run 1 ms apart (a printing run: none)
    delay=0
    [[ $n =~ ^[0-9]+$ ]] && ((n % 2 == 0)) && delay=1
  fi
  say "run $n: start"
  cp -a "$template" "$dir"
  if [ -n "$im" ]; then
    [ ${#desk_user[@]} -eq 0 ] || chown -R 65534:65534 "$dir"
    desk_env
    (cd "$dir" && exec "${desk_cmd[@]}" QT_QPA_PLATFORM=xcb QT_IM_MODULE="$im" "${program_env[@]}" "$soranex" >"$work/program$n.log" 2>&1) &
  else
    (cd "$dir" && exec env QT_QPA_PLATFORM=xcb "${program_env[@]}" "$soranex" >"$work/program$n.log" 2>&1) &
  fi
  program_pid=$!
  if ! wait_window Quorvel; then lost "$n" "no password request"; return 1; fi
  say "run $n: password request"
  if [ "$start" != password ]; then
    # The fresh folder has no password: Enter answers the request.
    slow_keys Return
    if ! wait_window "メニュー"; then lost "$n" "no menu"; return 1; fi
    [ ${#menu[@]} -eq 0 ] || slow_keys "${menu[@]}"
    if ! wait_window "$screen"; then lost "$n" "no $screen"; return 1; fi
    say "run $n: $screen"
  fi
  sleep 0.3
  repeat_is off || echo "# the server repeats keys held down" >"$dir/repeat"
  # A machine that gives the program no processor for a while, from just before the keys
  local stall_pid=
  if [ -n "${XKEYS_STALL:-}" ]; then
    hold_program
    (sleep "$XKEYS_STALL"; kill -CONT "$program_pid" 2>/dev/null) &
    stall_pid=$!
  fi
  type_keys
  say "run $n: keys sent"
  # Idle: what the slow typing stores has stood for half a second; or what is stored has stood
  # for two seconds and the program has stopped working: in the last second its processor time
  # rose by at most two ticks (a blinking cursor), and at every look the program, the display and
  # the window manager slept, none waiting for a processor or the disk, and none of them read a
  # page from the disk. A machine that stalls them all at once (reclaiming memory, a disk kept busy
  # by others) is no idle program. Bounded.
  local t0=${EPOCHREALTIME/./} t now last="" changed ticks window_at window_ticks window_faults f
  local idle=0 astir=0
  changed=$t0 window_at=$t0 window_ticks=$(cpu_ticks) window_faults=$(faults)
  while :; do
    sleep 0.1
    now=$(observed "$dir")
    t=${EPOCHREALTIME/./}
    if [ "$now" != "$last" ]; then last=$now changed=$t; fi
    all_asleep || astir=1
    if ((t - window_at >= 1000000)); then
      ticks=$(cpu_ticks) f=$(faults)
      if ((ticks - window_ticks <= 2 && f == window_faults && !astir)); then idle=1; else idle=0; fi
      window_at=$t window_ticks=$ticks window_faults=$f astir=0
    fi
    [ "$now" = "$expected" ] && ((t - changed >= 500000)) && break
    ((idle && t - changed >= 2000000)) && break
    ((t - t0 >= 20000000)) && break
  done
  say "run $n: idle"
  if [ -n "$stall_pid" ]; then wait "$stall_pid"; fi
  [ "$last" = "$expected" ] || shot "$work/end$n.png"
  local ended_itself=
  ! ended "$program_pid" || ended_itself=1
  stop "$program_pid"
  program_pid=
  say "run $n: ended"
  stored "$dir"
  if [ -n "$ended_itself" ]; then echo "# the program ended"; fi
}

[ -z "${XKEYS_WM_DEBUG:-}" ] || keep_work=1
[ -z "${XKEYS_KEEP:-}" ] || keep_work=1
[ -z "${XKEYS_TRACE:-}" ] || export SORANEX_KEYTRACE=1

if [ -n "${XKEYS_PRINT:-}" ]; then
  keep_work=1
  run_once slow
  exit $?
fi

failures=0
for n in $(seq "$runs"); do
  # A window manager gone (crashed) would leave every run after it waiting for its windows.
  [ "$wm" = none ] || ! ended "$wm_pid" || fail "the window manager ended before run $n: $(tail -n 3 "$work"/wm*.log)"
  # The last run goes beside a busy processor on every core.
  if [ "$n" = "$runs" ] && [ "$runs" -gt 1 ]; then
    for _ in $(seq "$(nproc)"); do yes >/dev/null & load_pids+=($!); done
  fi
  started=$SECONDS
  got=$(run_once "$n")
  if [ ${#load_pids[@]} -gt 0 ]; then stop "${load_pids[@]}"; load_pids=(); fi
  if [ "$got" != "$expected" ]; then
    failures=$((failures + 1))
    echo "run $n ($((SECONDS - started)) s): stored other rows than the same keys typed slowly (< slow, > this run):"
    if [ -z "$got" ]; then echo "    (nothing)"; else diff <(echo "$expected") <(echo "$got") | grep '^[<>]' | sed 's/^/    /'; fi
  else
    echo "run $n ($((SECONDS - started)) s): as typed slowly"
  fi
done
# With the key trace, every key is accounted for: each run's program read as many key presses
# from the X server as every other run's (none fell to a window that is not the program's), and
# its router took each of them.
if [ -n "${XKEYS_TRACE:-}" ]; then
  counts=
  for n in $(seq "$runs"); do
    read_=$(grep -c "x key press at 0x" "$work/program$n.log")
    taken=$(grep -c " take press " "$work/program$n.log")
    counts+="$read_"$'\n'
    # (the keys an input method takes as they come never reach the router)
    if [ -z "$im" ] && [ "$read_" != "$taken" ]; then
      failures=$((failures + 1))
      echo "run $n: the program read $read_ key presses, its router took $taken (program$n.log)"
    fi
    # Where the person turns to no window, none of the program's is brought forward: the window
    # manager focused and raised one of its own choice (keys went to it, and the screen in use
    # went behind it).
    if [ -z "${brings_forward:-}" ] && grep -q " brought forward " "$work/program$n.log"; then
      failures=$((failures + 1))
      echo "run $n: the window manager brought a window forward that the person did not: $(grep -m1 -o 'brought forward .*' "$work/program$n.log")"
    fi
  done
  if [ "$(sort -u <<<"${counts%$'\n'}" | wc -l)" -gt 1 ]; then
    failures=$((failures + 1))
    echo "the runs read different numbers of key presses (a key fell elsewhere):"
    sort -n <<<"${counts%$'\n'}" | uniq -c | awk '{printf "    %s runs read %s\n", $1, $2}'
  fi
fi
if [ $failures -gt 0 ]; then
  keep_work=1
  echo "xkeys $case_name: $failures of $runs runs stored something else than the same keys typed slowly, or lost keys"
  exit 1
fi
echo "xkeys $case_name: $runs of $runs runs as typed slowly${XKEYS_TRACE:+, every key accounted for}"
