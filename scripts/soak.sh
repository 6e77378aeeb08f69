#!/usr/bin/env bash
# Soaks the whole birthday card, far longer than the tests do (about ten
# minutes; not part of scripts/test.sh):
#   1. the sanitizer build (build-asan) through the whole song and past its
#      end, ended with Escape: exit status 0, no sanitizer report, and a
#      resident size that does not grow after start-up;
#   2. the normal build (build) under valgrind's memcheck: only errors
#      whose innermost frame of ours is the culprit count (Mesa's own noise
#      does not), and no definite leak from our code;
#   3. each asset missing, truncated, or with bytes flipped, one at a time,
#      in a temporary copy of the assets folder: the card says what failed
#      and ends on Escape with status 0, never by a signal.
# Usage: scripts/soak.sh   (ZARN_SOAK_SECONDS, ZARN_VALGRIND_SECONDS and
# ZARN_DAMAGED_SECONDS change the run lengths: 105, 40 and 8 by default;
# ZARN_SOAK_PARTS="1 3" runs only those parts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

soak_seconds=${ZARN_SOAK_SECONDS:-105}
valgrind_seconds=${ZARN_VALGRIND_SECONDS:-40}
damaged_seconds=${ZARN_DAMAGED_SECONDS:-8}
parts=" ${ZARN_SOAK_PARTS:-1 2 3} "
title="Press 2 to write Rocket tracks"

bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON -DZARN_BUILD_BENCH=OFF
# The tests' launcher sets the sanitizer options, the leak suppressions and
# the preloaded Mesa driver; the card runs through it too.
asan_env="$root/build-asan/tests/test-env.sh"
[ -x "$asan_env" ] || { echo "missing $asan_env (build-asan was configured without tests?)"; exit 1; }

work=$(mktemp -d /tmp/zarn-soak.XXXXXX)
source scripts/xvfb.sh
zarn_start_xvfb
card_pid=""
cleanup() {
  if [ -n "$card_pid" ] && kill -0 "$card_pid" 2> /dev/null; then
    kill "$card_pid" 2> /dev/null || true
  fi
  zarn_stop_xvfb
}
trap cleanup EXIT
export ALSOFT_DRIVERS=null
echo "Working files: $work"

summary=()
failures=0
note() { summary+=("$1"); echo "$1"; }
fail() { failures=$((failures + 1)); note "FAIL: $1"; }

# start_card LOG FOLDER COMMAND...: runs the card from FOLDER, answering "i"
# to every assertion prompt, and waits for its main loop.
start_card() {
  local log=$1 folder=$2
  shift 2
  (cd "$folder" && exec "$@" < <(yes i) > "$log" 2>&1) &
  card_pid=$!
  local i
  for i in $(seq 1 600); do
    grep -q glutMainLoop "$log" 2> /dev/null && return 0
    kill -0 "$card_pid" 2> /dev/null || return 1
    sleep 0.5
  done
  return 1
}

# The card's process: under valgrind and the launcher the child of the
# subshell execs, so the subshell's pid is the card's.
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$card_pid/status" 2> /dev/null || echo 0; }

# quit_card: presses Escape in the card's window and waits for the end.
# Sets card_status (128 + signal when a signal ended it).
quit_card() {
  local window
  window=$(xdotool search --name "^$title\$" 2> /dev/null | head -n 1 || true)
  if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" key Escape 2> /dev/null || xdotool key --window "$window" Escape || true
  fi
  local i
  for i in $(seq 1 240); do
    kill -0 "$card_pid" 2> /dev/null || break
    sleep 0.5
  done
  if kill -0 "$card_pid" 2> /dev/null; then
    echo "the card did not end within 120 s of Escape; killing it"
    kill -KILL "$card_pid" 2> /dev/null || true
  fi
  card_status=0
  wait "$card_pid" || card_status=$?
  card_pid=""
}

sanitizer_report() { grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Undefined|Leak)" "$1" | head -n 5 || true; }

# ---- 1. the sanitizer build through the whole song ---------------------------
if [[ $parts == *" 1 "* ]]; then
echo "== 1. sanitizer build, ${soak_seconds} s"
log="$work/asan-soak.log"
# A small quarantine, so that memory the card frees comes back to it and
# the resident size shows what it keeps rather than the sanitizer's delay.
if ! start_card "$log" "$root" "$asan_env" sh -c 'ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=4" exec "$0"' \
    "$root/build-asan/card"; then
  fail "sanitizer soak: the card did not start (see $log)"
else
  samples=()
  started=$(date +%s)
  while :; do
    now=$(date +%s)
    elapsed=$((now - started))
    [ "$elapsed" -ge "$soak_seconds" ] && break
    kill -0 "$card_pid" 2> /dev/null || break
    samples+=("$elapsed:$(rss_kb)")
    sleep 5
  done
  alive=1
  kill -0 "$card_pid" 2> /dev/null || alive=0
  quit_card
  [ "$alive" -eq 1 ] || fail "sanitizer soak: the card ended by itself before Escape"
  echo "VmRSS samples (s:kB): ${samples[*]}"
  # The reference is the first sample at 10 s or later. Mesa compiles
  # each new drawing state on first use, so the card settles over its first
  # scenes: what must not grow is the late third against the middle third
  # (medians, as the allocator's reuse makes single samples jitter).
  ref=""
  mid=()
  late=()
  late_max=0
  for s in "${samples[@]}"; do
    t=${s%%:*}
    kb=${s##*:}
    [ -z "$ref" ] && [ "$t" -ge 10 ] && ref=$kb && ref_t=$t
    if [ "$t" -ge $((soak_seconds * 2 / 3)) ]; then
      late+=("$kb")
      [ "$kb" -gt "$late_max" ] && late_max=$kb
    elif [ "$t" -ge $((soak_seconds / 3)) ]; then
      mid+=("$kb")
    fi
  done
  median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] + 0 }'; }
  report=$(sanitizer_report "$log")
  [ "$card_status" -eq 0 ] || fail "sanitizer soak: exit status $card_status (see $log)"
  [ -z "$report" ] || fail "sanitizer soak: sanitizer report: $report"
  if [ -n "$ref" ] && [ ${#mid[@]} -gt 0 ] && [ ${#late[@]} -gt 0 ]; then
    mid_med=$(median "${mid[@]}")
    late_med=$(median "${late[@]}")
    growth=$((late_med - mid_med))
    # 4 MB of slack for the allocator and the driver.
    if [ "$growth" -gt 4096 ]; then
      fail "sanitizer soak: VmRSS grew from a median $mid_med kB mid-run to $late_med kB late in the run"
    fi
    note "sanitizer soak: status $card_status; VmRSS $ref kB at ${ref_t} s, median $mid_med kB mid-run, median $late_med kB late (growth $growth kB), late maximum $late_max kB; sanitizer reports: ${report:-none}"
  else
    fail "sanitizer soak: too few VmRSS samples (${samples[*]:-none})"
  fi
fi
fi

# ---- 2. the normal build under memcheck --------------------------------------
if [[ $parts == *" 2 "* ]]; then
echo "== 2. valgrind memcheck, ${valgrind_seconds} s after start-up"
log="$work/valgrind.log"
vg_log="$work/valgrind-memcheck.txt"
if ! start_card "$log" "$root" valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite --num-callers=30 --fullpath-after="$root/" --log-file="$vg_log" "$root/build/card"; then
  fail "valgrind: the card did not start (see $log and $vg_log)"
else
  sleep "$valgrind_seconds"
  quit_card
  [ "$card_status" -eq 0 ] || fail "valgrind: exit status $card_status (see $log)"
  # An error block or a definite leak counts as ours when its innermost
  # frame outside valgrind's, the C library's and operator new's wrappers
  # lies in our sources (a leak then is an allocation our code made).
  read -r ours theirs < <(awk -v ours_re='\\((source|rocket|include/zarn|main\\.cpp|example\\.cpp|rocket_tracks\\.cpp)' '
    function flush() {
      if (kind != "") {
        if (mine) o++; else t++
      }
      kind = ""; mine = 0; decided = 0
    }
    /^==[0-9]+== *$/ { flush(); next }
    /^==[0-9]+== (Invalid|Conditional jump|Use of uninitialised|Syscall param|Mismatched|Source and destination|Argument)/ { flush(); kind = "error"; next }
    /^==[0-9]+== [0-9,]+ (\(.*\) )?bytes in [0-9,]+ blocks are definitely lost/ { flush(); kind = "leak"; next }
    kind != "" && /^==[0-9]+== +(at|by) / {
      if (decided) next
      if ($0 ~ /vgpreload|libc\.so|libstdc\+\+|operator new|\(in \/usr\/lib\/x86_64-linux-gnu\/libc/) next
      decided = 1
      if ($0 ~ ours_re) mine = 1
    }
    END { flush(); print o + 0, t + 0 }' "$vg_log")
  vg_summary=$(grep -E "ERROR SUMMARY|definitely lost:" "$vg_log" | tr -s ' ' | sed 's/^==[0-9]*==//' | paste -sd ';' - || true)
  [ "$ours" -eq 0 ] || fail "valgrind: $ours error(s) in our code (see $vg_log)"
  note "valgrind: status $card_status, $ours error(s)/definite leak(s) in our code, $theirs in system libraries;$vg_summary"
fi

fi

# ---- 3. each asset missing or damaged ----------------------------------------
echo "== 3. damaged assets, ${damaged_seconds} s each"
damage() {
  local how=$1 path=$2
  case $how in
    missing) rm -f "$path" ;;
    truncated) truncate -s $(($(stat -c %s "$path") / 2)) "$path" ;;
    # Every 61st byte inverted, from the 40th on: headers, tables and data.
    flipped) perl -e '
      open(my $f, "+<", $ARGV[0]) or die; binmode $f; local $/; my $b = <$f>;
      for (my $i = 40; $i < length $b; $i += 61) { substr($b, $i, 1) = chr(ord(substr($b, $i, 1)) ^ 0xFF) }
      seek($f, 0, 0); print $f $b; close $f' "$path" ;;
  esac
}
for asset in pelko.png BDAY.ogg texture.png wrapped_present.fbx; do
  [[ $parts == *" 3 "* ]] || break
  for how in missing truncated flipped; do
    dir="$work/$asset-$how"
    mkdir -p "$dir"
    cp -r "$root/assets" "$dir/"
    damage "$how" "$dir/assets/$asset"
    log="$work/$asset-$how.log"
    if ! start_card "$log" "$dir" "$asan_env" "$root/build-asan/card"; then
      quit_card
      fail "$asset $how: the card did not reach its main loop (status $card_status, see $log)"
      continue
    fi
    sleep "$damaged_seconds"
    quit_card
    report=$(sanitizer_report "$log")
    said=$(grep -E "^Card: |Assert failed|[Ee]rror|Warning" "$log" | grep -v "^Input i" | head -n 3 | paste -sd '|' - || true)
    [ -n "$said" ] || said="(loaded anyway; nothing reported)"
    if [ "$card_status" -gt 128 ]; then
      fail "$asset $how: ended by signal $((card_status - 128)); $said"
    elif [ "$card_status" -ne 0 ]; then
      fail "$asset $how: exit status $card_status; $said"
    elif [ -n "$report" ]; then
      fail "$asset $how: sanitizer report: $report"
    else
      note "$asset $how: status 0; $said"
    fi
  done
done

echo
echo "== soak summary"
for line in "${summary[@]}"; do echo "  $line"; done
if [ "$failures" -eq 0 ]; then
  echo "soak passed (logs in $work)"
else
  echo "soak FAILED: $failures problem(s) (logs in $work)"
  exit 1
fi
