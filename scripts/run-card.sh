#!/usr/bin/env bash
# Sets everything up, builds, and runs the birthday card from the folder that
# holds "assets". With no display it runs the card on a virtual display,
# saves screenshots at about 5, 20, 35 and 70 seconds, ends it with Escape
# and says where the pictures are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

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
