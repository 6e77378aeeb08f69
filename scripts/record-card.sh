#!/usr/bin/env bash
# Sets everything up, builds the card and records the whole of it, song and
# all, to a video file: scripts/record-card.sh [output] (default card.mp4).
# Needs no display. The ZARN_RECORD_* settings (size, fps, quality, seconds,
# audio) pass through; without them the file is 1920x1080 at 60 fps and
# ends with the song.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output="${1:-card.mp4}"
# The card reads its assets from the project folder; keep the output where
# the caller meant it.
case "$output" in
  /*) ;;
  *) output="$PWD/$output" ;;
esac

cd "$root"
bash scripts/setup.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
fi
cmake --build build --target card -j "$(nproc)"

ZARN_RECORD="$output" ./build/card > build/record-card.log
