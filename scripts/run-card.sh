#!/usr/bin/env bash
# Installs what is missing, builds the card and runs it from the folder that
# holds "assets". Only the card and the libraries it links are built, so a
# fresh checkout shows the card without waiting for the tests; test.sh builds
# the rest into the same tree. Without a display the card runs on a virtual
# one, is photographed at about 5, 20, 35 and 70 seconds and then closed with
# Escape, and the script says where the pictures went.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake -S "$root" -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build --target card -j "$(nproc)"

if [ -n "${DISPLAY:-}" ] && xdpyinfo > /dev/null 2>&1 && [ -z "${ZARN_HEADLESS:-}" ]; then
  exec ./build/card
fi

source scripts/xvfb.sh
zarn_start_xvfb
trap zarn_stop_xvfb EXIT
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

shots="${ZARN_SCREENSHOTS:-$root/screenshots}"
mkdir -p "$shots"
echo "No display: running the card on the virtual display $DISPLAY"
./build/card > "$shots/card-output.txt" 2>&1 &
card=$!

elapsed=0
for at in 5 20 35 70; do
  sleep $((at - elapsed))
  elapsed=$at
  if ! kill -0 "$card" 2> /dev/null; then
    echo "The card ended early; its output is in $shots/card-output.txt"
    wait "$card" || true
    exit 1
  fi
  import -window root "$shots/card-${at}s.png"
  echo "screenshot at ${at} s: $shots/card-${at}s.png"
done

window=$(xdotool search --name "Press 2 to write Rocket tracks" | head -n 1)
xdotool key --window "$window" Escape
status=0
wait "$card" || status=$?
echo "The card ended with status $status; screenshots and its output are in $shots"
exit $status
