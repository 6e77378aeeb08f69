#!/usr/bin/env bash
# A maker's project for Windows: scripts/new-demo.sh writes the starter,
# `build-windows.sh --project` turns it into its zip, and the program from
# the unzipped folder (its own DLLs only: no WINEPATH) runs under Wine on a
# virtual display of its own: the sky a colour its track gives, the face
# on it and moving, Escape ending it with status 0. Bad arguments to
# build-windows.sh are refused in one line with status 2.
#   bash tests/windows/test_project_windows.sh
#   ZARN_WINEPREFIX   Wine prefix (default ~/.cache/zarn/wine), made if missing
# Prints one line per check and a tally; the status is non-zero on failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
passed=0
failed=0

ok() { echo "ok   $1"; passed=$((passed + 1)); }
bad() { echo "FAIL $1"; failed=$((failed + 1)); }
check() {  # check MESSAGE COMMAND...
  local message=$1
  shift
  if "$@"; then ok "$message"; else bad "$message"; fi
}
tally() {
  local kept=""
  [ "$failed" -eq 0 ] || kept=${work:+ (files in $work)}
  echo "test_project_windows: $passed passed, $failed failed$kept"
  [ "$failed" -eq 0 ]
}
fatal() {
  bad "$1"
  tally
  exit 1
}

work=""
wine_pid=""
cleanup() {
  if [ -n "$wine_pid" ] && kill -0 "$wine_pid" 2> /dev/null; then
    kill "$wine_pid" 2> /dev/null
    wait "$wine_pid" 2> /dev/null
  fi
  zarn_stop_xvfb 2> /dev/null || true
  # The files stay for a look when anything failed.
  if [ "$failed" -eq 0 ] && [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

for tool in wine:wine Xvfb:xvfb xdpyinfo:x11-utils xdotool:xdotool import:imagemagick convert:imagemagick \
            unzip:unzip python3:python3 x86_64-w64-mingw32-nm:binutils-mingw-w64-x86-64; do
  command -v "${tool%%:*}" > /dev/null || fatal "${tool%%:*} is missing (Debian package ${tool#*:})"
done
work=$(mktemp -d /tmp/zarn-project-windows.XXXXXX)

# Bad arguments: one line naming the fault, status 2, nothing built.
mkdir -p "$work/no-cmake"
refused() {  # refused REASON ARGS...
  local reason=$1
  shift
  local err="$work/refused.err" out="$work/refused.out" status=0
  bash "$root/scripts/build-windows.sh" "$@" > "$out" 2> "$err" || status=$?
  local lines shown
  lines=$(wc -l < "$err")
  shown=$(printf ' %q' "$@")
  if [ "$status" -eq 2 ] && [ "$lines" -eq 1 ] && [ ! -s "$out" ] && grep -q "^build-windows.sh: .*$reason" "$err"; then
    ok "build-windows.sh$shown is refused: $(cat "$err")"
  else
    bad "build-windows.sh$shown is refused with status 2 and one line saying '$reason' (status $status, $lines lines: $(head -c 300 "$err"))"
  fi
}
refused "needs a folder" --project
refused "needs a folder" --project ""
refused "does not exist" --project "$work/nowhere"
refused "has no CMakeLists.txt" --project "$work/no-cmake"
refused "unknown argument '--bogus'" --project "$work/no-cmake" --bogus
refused "tests" --tests --project "$work/no-cmake"
refused "tests" --project "$work/no-cmake" --tests
check "a refused build writes nothing into the folder" test -z "$(ls -A "$work/no-cmake")"

# The starter, built into its zip.
project="$work/starter"
bash "$root/scripts/new-demo.sh" "$project" > "$work/new-demo.log" 2>&1 || fatal "new-demo.sh failed: $(cat "$work/new-demo.log")"
if ! bash "$root/scripts/build-windows.sh" --project "$project" > "$work/build.log" 2>&1; then
  tail -n 30 "$work/build.log"
  fatal "build-windows.sh --project $project failed (log above, whole in $work/build.log)"
fi
zip="$project/build-windows/starter-windows.zip"
[ -f "$zip" ] || fatal "the build wrote no $zip"
ok "build-windows.sh --project wrote $(basename "$zip") ($(stat -c %s "$zip") bytes)"

# A project that declares no zip is told how to, not told it succeeded.
quiet="$work/quiet"
cp -r "$project" "$quiet"
rm -rf "$quiet/build-windows"
sed -i '/^zarn_windows_package(/d' "$quiet/CMakeLists.txt"
status=0
bash "$root/scripts/build-windows.sh" --project "$quiet" > "$work/quiet.log" 2> "$work/quiet.err" || status=$?
check "a project without zarn_windows_package fails with status 1 saying so (status $status: $(tail -n 1 "$work/quiet.err"))" \
  test "$status" -eq 1 -a -z "$(ls "$quiet/build-windows/"*.zip 2> /dev/null)" \
  -a "$(grep -c 'call zarn_windows_package(<target> ASSETS <folder>)' "$work/quiet.err")" -eq 1

run="$work/run"
mkdir -p "$run"
unzip -q "$zip" -d "$run" || fatal "$zip does not unzip"
missing=()
for file in starter.exe OpenAL32.dll OpenAL32-COPYING.txt libsndfile.dll libsndfile-COPYING.txt \
            licenses/SOURCES.txt licenses/mingw-w64-runtime.txt licenses/freeglut.txt licenses/zlib.txt; do
  [ -f "$run/$file" ] || missing+=("$file")
done
check "the zip holds the program, its DLLs, their licences and licenses/ (missing: ${missing[*]:-none})" \
  test ${#missing[@]} -eq 0
check "the zip's assets/ are the project's assets, byte for byte" \
  diff -r "$project/assets" "$run/assets"
check "the program in the zip is stripped" test -z "$(x86_64-w64-mingw32-nm "$run/starter.exe" 2> /dev/null)"

# Under Wine, on a display of its own: Xvfb has no window manager, so the
# program's is the only window there.
source "$root/scripts/xvfb.sh"
unset ZARN_USE_DISPLAY
zarn_start_xvfb || fatal "no virtual display (Xvfb) could be started"
export WINEPREFIX="${ZARN_WINEPREFIX:-$HOME/.cache/zarn/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export ALSOFT_DRIVERS=null
unset WINEPATH ALSOFT_CONF
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i > "$work/wineboot.log" 2>&1 || fatal "the Wine prefix $WINEPREFIX could not be made: $(tail -n 5 "$work/wineboot.log")"
fi
(cd "$run" && exec wine ./starter.exe) < /dev/null > "$work/wine.log" 2>&1 &
wine_pid=$!

window=""
for _ in $(seq 1 600); do
  kill -0 "$wine_pid" 2> /dev/null || break
  window=$(xdotool search --onlyvisible --name . 2> /dev/null | head -n 1)
  [ -z "$window" ] || break
  sleep 0.1
done
if [ -z "$window" ]; then
  status=0
  kill -0 "$wine_pid" 2> /dev/null || { wait "$wine_pid"; status=$?; }
  fatal "the program's window did not appear under Wine (exit status $status; its output: $(tail -n 5 "$work/wine.log"))"
fi
ok "the program's window appeared under Wine"
sleep 0.5

# sky R G B, face pixels, face centre across
photograph() {
  local png="$work/shot.png"
  import -window "$window" "$png" 2> /dev/null && convert "$png" -depth 8 "rgb:$work/shot.rgb" 2> /dev/null ||
    { echo "none"; return; }
  python3 - "$work/shot.rgb" <<'EOF'
import sys
w, h = 640, 480
d = open(sys.argv[1], "rb").read()
if len(d) != w * h * 3:
    print("none")
    sys.exit()
i = (4 * w + 4) * 3
count = total = 0
for p in range(0, len(d), 3):
    r, g, b = d[p], d[p + 1], d[p + 2]
    if r > 200 and g > 150 and b < 120:
        count += 1
        total += (p // 3) % w
print(d[i], d[i + 1], d[i + 2], count, round(total / count, 1) if count else -1)
EOF
}

# The sky is cleared to (0.4, 0.6, 1) times its track's value, which runs
# between the keys 0.15 and 0.55.
sky_from_track() {
  python3 - "$@" <<'EOF'
import sys
r, g, b = (int(v) for v in sys.argv[1:4])
light = b / 255
near = all(abs(c - int(f * light * 255 + 0.5)) <= 2 for c, f in ((r, 0.4), (g, 0.6)))
sys.exit(0 if 0.14 <= light <= 0.56 and near else 1)
EOF
}

read -r r g b face x0 <<< "$(photograph)"
[ "$r" != none ] || fatal "the window could not be photographed as 640 x 480"
check "the sky is a colour its track gives (corner $r $g $b)" sky_from_track "$r" "$g" "$b"
check "the face is on the sky ($face face pixels)" test "$face" -gt 500

x=$x0
for _ in $(seq 1 20); do
  python3 -c "import sys; sys.exit(0 if abs($x - $x0) >= 20 else 1)" && break
  sleep 0.25
  read -r _ _ _ _ x <<< "$(photograph)"
  [ -n "$x" ] || x=$x0
done
check "the face moves across the picture (its centre from $x0 to $x)" \
  python3 -c "import sys; sys.exit(0 if $x0 >= 0 and $x >= 0 and abs($x - $x0) >= 20 else 1)"

# Wine gives the keyboard to a window only when it is clicked.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
sleep 0.3
xdotool key Escape
for _ in $(seq 1 300); do
  kill -0 "$wine_pid" 2> /dev/null || break
  sleep 0.1
done
if kill -0 "$wine_pid" 2> /dev/null; then
  bad "Escape ends the program (it still runs 30 s later)"
else
  status=0
  wait "$wine_pid" || status=$?
  wine_pid=""
  check "Escape ends the program with status 0 (status $status)" test "$status" -eq 0
fi

tally
