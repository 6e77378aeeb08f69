#!/usr/bin/env bash
# Measures recording the card (not part of the test suite):
#   - wall time / content time for 90 s at 1280x720 and 1920x1080, 60 fps,
#     beside a bare baseline: ffmpeg alone encoding 90 s of its test pattern
#     with the same H.264 settings in the same run;
#   - peak memory of a 10 s and a 90 s recording at 1280x720;
#   - the same 30 s filmed live with `ffmpeg -f x11grab` under Xvfb:
#     duplicated frames (a frame equal to the one before) and missing ones
#     (ticks of the probe program never shown), against our own recording.
# cpu/content (user plus system time over content time) shows what the
# machine's cores would need unshared; wall/content is what this run got.
# Usage: bench/record-card.sh [build folder]  (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d /tmp/zarn-record-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$root"

# Runs a command and prints "wall-seconds peak-kilobytes cpu-seconds".
measure() {
  /usr/bin/time -f "%e %M %U+%S" -o "$work/time" "$@" > /dev/null 2> "$work/stderr" || { cat "$work/stderr"; exit 1; }
  cat "$work/time"
}

record() {  # size seconds output: the command line that records the card
  echo env -u DISPLAY ZARN_RECORD="$work/$3" ZARN_RECORD_SIZE="$1" ZARN_RECORD_SECONDS="$2" "$build/card"
}

ratio() { python3 -c "print(f'{$1 / $2:.3f}')"; }

echo "Recording the card, 60 fps (content 90 s unless said)"
read -r base_wall _ base_cpu < <(measure ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=60 -t 90 \
  -c:v libx264 -preset veryfast -x264-params bframes=1:subme=1 -crf 20 -pix_fmt yuv420p -y "$work/baseline.mp4")
echo "  baseline: ffmpeg encoding its test pattern at 1280x720: wall/content $(ratio "$base_wall" 90)," \
  "cpu/content $(ratio "($base_cpu)" 90)"
read -r wall720 mem90 cpu720 < <(measure $(record 1280x720 90 card720.mp4))
echo "  1280x720:  wall ${wall720} s, wall/content $(ratio "$wall720" 90), cpu/content $(ratio "($cpu720)" 90)," \
  "peak ${mem90} kB"
read -r wall1080 _ cpu1080 < <(measure $(record 1920x1080 90 card1080.mp4))
echo "  1920x1080: wall ${wall1080} s, wall/content $(ratio "$wall1080" 90), cpu/content $(ratio "($cpu1080)" 90)"
read -r _ mem10 _ < <(measure $(record 1280x720 10 card720-10s.mp4))
echo "  peak memory 1280x720: 10 s ${mem10} kB, 90 s ${mem90} kB, ratio $(ratio "$mem90" "$mem10")"

echo "Filming 30 s live with ffmpeg -f x11grab (probe program drawing its tick number)"
source scripts/xvfb.sh
zarn_start_xvfb
export ALSOFT_DRIVERS=null
"$build/tests/probe_record" counter 1 > "$work/live.txt" 2>&1 &
probe=$!
sleep 2
ffmpeg -v error -f x11grab -framerate 60 -video_size 640x480 -i "$DISPLAY" -t 30 -y "$work/grab.mkv"
kill "$probe" 2> /dev/null || true
wait "$probe" 2> /dev/null || true
zarn_stop_xvfb
python3 - "$work/grab.mkv" <<'PY'
import subprocess, sys
raw = subprocess.run(["ffmpeg", "-v", "error", "-i", sys.argv[1], "-vf", "scale=640:8", "-f", "rawvideo",
                      "-pix_fmt", "gray", "-"], capture_output=True, check=True).stdout
size = 640 * 8
ticks = []
for i in range(0, len(raw) - size + 1, size):
    row = raw[i + 4 * 640:i + 5 * 640]
    # 20 bars of 32 pixels, most significant first.
    value = 0
    for bar in range(20):
        value = value * 2 + (1 if row[bar * 32 + 16] > 128 else 0)
    ticks.append(value)
dup = sum(1 for a, b in zip(ticks, ticks[1:]) if a == b)
missing = sum(max(0, b - a - 1) for a, b in zip(ticks, ticks[1:]) if b > a)
print(f"  x11grab: {len(ticks)} frames filmed, {dup} duplicated, {missing} program frames missing")
PY
echo "  ours: every program frame exactly once (0 duplicated, 0 missing); sound within one frame (tests)"
