#!/usr/bin/env bash
# The card under Wine against the Linux card, in one run on one virtual
# display, taking turns: ticks per second and the tick intervals over
# ZARN_CARD_SECONDS (default 20) of play, the time from starting the program
# to its first frame, and the size of the Windows zip.
#   bash bench/windows/bench-wine.sh [RUNS]     (default 3 runs of each)
# Builds what it needs: build/ for Linux and build-windows/ for Windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
runs=${1:-3}
case $runs in ''|*[!0-9]*|0) echo "usage: bench-wine.sh [RUNS]" >&2; exit 2 ;; esac
export ZARN_CARD_SECONDS=${ZARN_CARD_SECONDS:-20}

bash scripts/build-windows.sh > /tmp/zarn-bench-wine-build.log 2>&1 ||
  { tail -n 30 /tmp/zarn-bench-wine-build.log; exit 1; }
cmake -S . -B build-windows -DZARN_BUILD_BENCH=ON > /dev/null
cmake --build build-windows --target bench_card_ticks -j "$(nproc)" > /dev/null
# Only the program itself, not the whole Linux tree.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build --target bench_card_ticks -j "$(nproc)" > /dev/null

deps=${ZARN_WINDOWS_DEPS:-$HOME/.cache/zarn/windows-deps}
export WINEPREFIX=${ZARN_WINEPREFIX:-$HOME/.cache/zarn/wine} WINEDEBUG=-all
export WINEPATH="$(winepath -w "$deps/prefix/bin" 2> /dev/null || echo "Z:$deps/prefix/bin")"
export ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0
[ -d "$WINEPREFIX" ] || wineboot -i > /dev/null 2>&1

source scripts/xvfb.sh
zarn_start_xvfb
trap zarn_stop_xvfb EXIT

# One run: prints "ticks_per_s median_ms p99_ms first_frame_s".
one_run() {
  local out start
  start=$(date +%s.%N)
  out=$("$@" 2> /dev/null | tr -d '\r' || true)
  awk -v start="$start" '
    /^first-frame / { first = $2 - start }
    /^tick-stats / { rate = $2; median = $3; p99 = $4 }
    END { if (rate == "" || first == "") exit 1; printf "%.2f %.2f %.2f %.3f\n", rate, median, p99, first }' <<< "$out"
}

linux=() wine=()
for i in $(seq 1 "$runs"); do
  linux+=("$(one_run build/bench/bench_card_ticks)") || { echo "the Linux card printed no figures"; exit 1; }
  wine+=("$(one_run wine build-windows/bench/bench_card_ticks.exe)") || { echo "the card under Wine printed no figures"; exit 1; }
done

# min / median / max of one column over the runs.
spread() {
  local col=$1
  shift
  printf '%s\n' "$@" | awk -v c="$col" '{ print $c }' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%s / %s / %s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
median() { spread "$@" | awk -F' / ' '{ print $2 }'; }

echo "card, $runs runs of ${ZARN_CARD_SECONDS} s each (min / median / max)"
printf '%-26s %-28s %-28s\n' "" "Linux" "Wine"
printf '%-26s %-28s %-28s\n' "ticks per second" "$(spread 1 "${linux[@]}")" "$(spread 1 "${wine[@]}")"
printf '%-26s %-28s %-28s\n' "median tick (ms)" "$(spread 2 "${linux[@]}")" "$(spread 2 "${wine[@]}")"
printf '%-26s %-28s %-28s\n' "99th percentile tick (ms)" "$(spread 3 "${linux[@]}")" "$(spread 3 "${wine[@]}")"
printf '%-26s %-28s %-28s\n' "start to first frame (s)" "$(spread 4 "${linux[@]}")" "$(spread 4 "${wine[@]}")"
awk -v w="$(median 1 "${wine[@]}")" -v l="$(median 1 "${linux[@]}")" 'BEGIN { printf "tick rate, Wine / Linux: %.3f\n", w / l }'
awk -v w="$(median 4 "${wine[@]}")" -v l="$(median 4 "${linux[@]}")" 'BEGIN { printf "first frame, Wine / Linux: %.2f\n", w / l }'
zip=build-windows/card-windows.zip
unpacked=$(unzip -l "$zip" | tail -n 1 | awk '{ print $1 }')
echo "zip: $(stat -c %s "$zip") bytes packed, $unpacked bytes unpacked"
