#!/usr/bin/env bash
# Installs what is missing, builds, and then either runs the tests or starts the program.
#   scripts/setup.sh test   build and run every test, then the data layer's, the posting's and
#                           the slips' tests again built with AddressSanitizer and UBSan
#                           (in build-asan; ASAN_BUILD_DIR chooses another folder)
#   scripts/setup.sh run    build, make ./data on first use, start the program there
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
action=${1:-test}

packages=(cmake g++ make pkg-config ccache qt6-base-dev libsqlite3-dev sqlite3 libxlsxwriter-dev
          libgtest-dev fonts-ipafont-gothic fonts-ipafont-mincho poppler-utils unzip
          qt6-translations-l10n libxcb1-dev qt6-base-private-dev libxkbcommon-x11-dev libxcb-xinput-dev)
# A virtual display: for the program started without a desktop, and for the test that drives it
# with real keys under window managers (xdotool sends the keys through XTest): every package of a
# tool that test calls (tests/xkeys/tools).
packages+=(xvfb xauth)
[ "$action" = test ] && packages+=($(awk '!/^#/ && NF == 2 {print $2}' tests/xkeys/tools | sort -u))
# The input methods' parts that are no tool: mozc for each, and fcitx5's plugin for Qt 6 (ibus's is
# Qt's own).
[ "$action" = test ] && packages+=(ibus-mozc fcitx5-mozc fcitx5-frontend-qt6)
# Real places for the shared-folder tests: ACLs (setfacl), an exFAT stick through FUSE on a loop
# device, a share that refuses chgrp (bindfs), an NTFS stick through ntfs-3g.
[ "$action" = test ] && packages+=(acl exfat-fuse exfatprogs bindfs ntfs-3g)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$action" = run ]; then
  # The program and the data tool only: the tests take most of a full build.
  cmake --build "$build" -j"$(nproc)" --target soranex soranex-init
else
  cmake --build "$build" -j"$(nproc)"
fi

case "$action" in
  test)
    export QT_QPA_PLATFORM=offscreen
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
      XDG_RUNTIME_DIR=$(mktemp -d); chmod 700 "$XDG_RUNTIME_DIR"; export XDG_RUNTIME_DIR
    fi
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)"

    # The same code read past its memory or overflowing an integer fails here, not in a ledger.
    # A folder of its own, so the normal build keeps its flags; all tests would take about as long
    # again as the rest of the run on two cores, so the areas that read and write the files run.
    asan=${ASAN_BUILD_DIR:-$root/build-asan}
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$sanitize" \
      -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
    cmake --build "$asan" -j"$(nproc)" --target dao_tests posting_tests slips_tests
    # Fontconfig (under Qt's fonts) keeps its cache to the end: that leak is not ours.
    printf 'leak:libfontconfig.so\n' >"$asan/lsan.supp"
    # The test programs not built here stand in ctest's list as <program>_NOT_BUILT; the program
    # itself is not built here, so the real-keys test (label xkeys) runs in the normal build only.
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 LSAN_OPTIONS="suppressions=$asan/lsan.supp:print_suppressions=0" \
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ctest --test-dir "$asan" --output-on-failure --no-tests=error -j"$(nproc)" -E '_NOT_BUILT$' -LE xkeys
    ;;
  run)
    data=${DATA_DIR:-$root/data}
    if [ ! -e "$data/NENDO" ] && [ -x "$build/soranex-init" ]; then
      "$build/soranex-init" "$data"
    fi
    mkdir -p "$data"
    cd "$data"
    if [ -x "$build/soranex" ]; then
      if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display is set: the program starts on a virtual display (Xvfb) and cannot be seen." >&2
        echo "To see it, run this command again from a desktop session, or set DISPLAY first." >&2
        exec xvfb-run -a "$build/soranex"
      fi
      exec "$build/soranex"
    fi
    echo "The program is not built yet." >&2
    ;;
  *) echo "usage: $0 test|run" >&2; exit 2 ;;
esac
