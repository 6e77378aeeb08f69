#!/usr/bin/env bash
# Runs the Windows build's tests under Wine on virtual displays:
#   1. the window-free test programs (ctest --test-dir build-windows);
#   2. the card from card-windows.zip beside the Linux card, pictures at
#      5, 20 and 35 s of the song compared by regions, its recording
#      compared with the decoded song, Escape ending it with status 0
#      (tests/windows/card_under_wine.py);
#   3. the Windows probe_live_tracks linked to the Linux stand-in editor
#      over localhost, saving the same .track bytes as Linux
#      (tests/windows/wine_live_edit.cpp).
# The three run side by side, each on a display of its own (two cards
# cannot both be full screen on one). Prints one tally line; the status is
# non-zero when anything failed.
#   ZARN_WINEPREFIX   Wine prefix (default ~/.cache/zarn/wine), made once
#   ZARN_LINUX_BUILD  the Linux build tree for the Linux side (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=6

bash scripts/build-windows.sh --tests
win_build="${ZARN_WINDOWS_OUT:-$root/build-windows}"

# What the card's comparison uses: numpy (for Debian's own Python, which the
# comparison runs under whatever python3 PATH finds first), sox to decode
# the song, xwd and ImageMagick for the pictures, xdotool for Escape.
# shellcheck source=deps-common.sh
source scripts/deps-common.sh
install_missing_packages python3-numpy sox x11-apps x11-utils xdotool imagemagick unzip

# The Linux side: the card, the probe and the editor link's driver.
linux_build="${ZARN_LINUX_BUILD:-$root/build}"
# Configured again so that a tree made before the Wine drivers existed
# knows their targets.
if [ -f "$linux_build/CMakeCache.txt" ]; then
  configure=(cmake "$linux_build")
else
  configure=(cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
"${configure[@]}" > "$linux_build.configure.log" 2>&1 || { cat "$linux_build.configure.log"; exit 1; }
cmake --build "$linux_build" -j "$jobs" --target card probe_live_tracks wine_live_edit

# Three displays: the Windows card, the Linux card, everything else.
source scripts/xvfb.sh
xvfb_pids=()
start_display() {
  local keep=${ZARN_USE_DISPLAY:-}
  unset ZARN_USE_DISPLAY
  zarn_start_xvfb
  [ -z "$keep" ] || export ZARN_USE_DISPLAY=$keep
  xvfb_pids+=("$ZARN_XVFB_PID")
}
stop_displays() {
  local pid
  for pid in "${xvfb_pids[@]}"; do
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
}
trap stop_displays EXIT
start_display; wine_display=$DISPLAY
start_display; linux_display=$DISPLAY
start_display; other_display=$DISPLAY
# Wine's desktop services take the display they start with, so they start
# on one: without it, no window of a later program would open.
export DISPLAY=$other_display

export WINEPREFIX="${ZARN_WINEPREFIX:-$HOME/.cache/zarn/wine}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export ZARN_WINEPREFIX="$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== making the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i > "$WINEPREFIX.boot.log" 2>&1 || { cat "$WINEPREFIX.boot.log"; exit 1; }
fi
# Wine's server and services start with the first program and outlive it;
# started here, they do not hold the tests' output pipes open.
wineserver -p 60 < /dev/null > /dev/null 2>&1 || true  # fails when one runs already
wine cmd /c exit < /dev/null > /dev/null 2>&1 || true
# A program that crashes ends with its status and a backtrace on standard
# error; Wine's crash dialog would hold it until the test's deadline.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f < /dev/null > /dev/null 2>&1

# The Windows tests' temporary folders (MakeTempDir's zarn-test-*) from
# earlier runs, in Wine's temporary folder.
rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/zarn-test-*

out=$(mktemp -d /tmp/zarn-test-windows.XXXXXX)
export WINEPATH="Z:$(grep -m1 '^ZARN_WINDOWS_PREFIX:' "$win_build/CMakeCache.txt" | cut -d= -f2-)/bin"

# 2. The card, from the zip as shipped.
card_dir="$out/card"
mkdir -p "$card_dir"
unzip -q "$win_build/card-windows.zip" -d "$card_dir"
start=$(date +%s)
/usr/bin/python3 tests/windows/card_under_wine.py --card-exe "$card_dir/card.exe" --linux-card "$linux_build/card" \
  --source-dir "$root" --wine-display "$wine_display" --linux-display "$linux_display" \
  --out "$out/card-run" > "$out/card.log" 2>&1 &
card_pid=$!

# 1. The window-free tests, and 3. the editor link, on the third display.
(
  export DISPLAY=$other_display
  ctest --test-dir "$win_build" --output-on-failure -j "$jobs" > "$out/ctest.log" 2>&1
) &
ctest_pid=$!
(
  export DISPLAY=$other_display ZARN_WINDOWS_PROBE="$win_build/tests/probe_live_tracks.exe"
  "$linux_build/tests/wine_live_edit" > "$out/live-edit.log" 2>&1
) &
edit_pid=$!

status=0
results=()
finish() {
  local name=$1 pid=$2 log=$3 rc=0
  wait "$pid" || rc=$?
  echo "== $name ($(($(date +%s) - start)) s after the start)"
  cat "$log"
  if [ "$rc" -eq 0 ]; then results+=("$name: passed"); else results+=("$name: FAILED"); status=1; fi
}
finish "window-free tests under Wine" "$ctest_pid" "$out/ctest.log"
finish "editor link under Wine" "$edit_pid" "$out/live-edit.log"
finish "card under Wine" "$card_pid" "$out/card.log"

unit=$(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$out/ctest.log" || echo "no ctest tally")
tally=$(printf '%s; ' "${results[@]}")
# The pictures and recordings take a few hundred MB; they are kept only
# when something failed.
if [ "$status" -eq 0 ]; then
  rm -rf "$out"
  echo "== Windows tests: ${tally}ctest: $unit"
else
  echo "== Windows tests: ${tally}ctest: $unit; logs, pictures and recordings in $out"
fi
exit $status
