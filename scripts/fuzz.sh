#!/usr/bin/env bash
# Builds every libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given seconds, starting
# from its seed corpus. Prints, per target, executions, coverage and findings.
#   scripts/fuzz.sh [seconds per target] [target name ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true

bash scripts/setup.sh
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do
    [ -e "$f" ] || continue
    targets+=("$(basename "$f" .cpp)")
  done
fi

# Only the targets are built: the card and the tools are not needed here.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZARN_SANITIZE=ON -DZARN_BUILD_FUZZ=ON -DZARN_BUILD_TESTS=OFF -DZARN_BUILD_BENCH=OFF > build-fuzz.configure.log 2>&1 ||
  { cat build-fuzz.configure.log; exit 1; }
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

source scripts/xvfb.sh
zarn_start_xvfb
trap zarn_stop_xvfb EXIT
export ALSOFT_DRIVERS=null
# The file-reading targets rewrite a scratch file for every input: keep it
# in memory rather than on disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
# Mesa unloads its driver at exit, before the leak check, which then sees
# the driver's buffers as leaks from an unknown module. Preloading it keeps
# it mapped so the suppressions can name it (as the tests do).
preload=()
for d in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so; do
  if [ -f "$d" ]; then
    preload=(LD_PRELOAD="$d" ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}")
    break
  fi
done

# One target: runs it, then prints its line of the summary; fails on a finding.
fuzz_one() {
  local t=$1
  local corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus" "build-fuzz/findings/$t"
  # fuzz/TARGET.seeds lists seed folders or file patterns, one a line,
  # relative to the project root. The matching files are gathered into one
  # folder so that a pattern can leave out what is not an input (the FBX
  # fixtures' large JSON dumps would otherwise set the longest input).
  local seeds="build-fuzz/seeds/$t" line f
  rm -rf "$seeds"
  mkdir -p "$seeds"
  if [ -f "fuzz/$t.seeds" ]; then
    while IFS= read -r line; do
      [ -n "$line" ] || continue
      [ -d "$line" ] && line="$line/*"
      for f in $line; do
        [ -f "$f" ] && cp "$f" "$seeds/$(echo "$f" | tr '/' '_')"
      done
    done < "fuzz/$t.seeds"
  fi
  # fuzz/TARGET.options holds extra libFuzzer flags, e.g. -max_len.
  local options=()
  [ -f "fuzz/$t.options" ] && read -r -a options < "fuzz/$t.options"
  local log="build-fuzz/$t.log" result code=0
  # Targets that may reach the assertion prompt answer "i" on standard input.
  if env "${preload[@]}" ./build-fuzz/fuzz/"$t" -max_total_time="$seconds" -print_final_stats=1 \
       "${options[@]}" -artifact_prefix="build-fuzz/findings/$t/" "$corpus" "$seeds" > "$log" 2>&1 < <(yes i); then
    result="no finding"
  else
    result="FINDING (see $log and build-fuzz/findings/$t/)"
    code=1
  fi
  local execs cov
  # A finding in the seeds leaves no coverage line; that must not end the run.
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || true)
  echo "$t: ${execs:-?} executions, coverage ${cov:-?} edges, $result"
  return $code
}

# As many targets at once as there are cores (ZARN_FUZZ_JOBS overrides).
jobs=${ZARN_FUZZ_JOBS:-$(nproc)}
status=0
running=()
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running+=($!)
  if [ ${#running[@]} -ge "$jobs" ]; then
    wait "${running[0]}" || status=1
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do
  wait "$pid" || status=1
done
exit $status
