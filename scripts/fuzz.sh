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
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZARN_SANITIZE=ON -DZARN_BUILD_FUZZ=ON -DZARN_BUILD_TESTS=OFF -DZARN_BUILD_BENCH=OFF

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do
    [ -e "$f" ] || continue
    targets+=("$(basename "$f" .cpp)")
  done
fi

source scripts/xvfb.sh
zarn_start_xvfb
trap zarn_stop_xvfb EXIT
export ALSOFT_DRIVERS=null
# Mesa unloads its driver at exit, before the leak check, which then sees
# the driver's buffers as leaks from an unknown module. Preloading it keeps
# it mapped so the suppressions can name it (as the tests do).
mesa_driver=""
for d in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so; do
  [ -f "$d" ] && mesa_driver=$d && break
done

status=0
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus" "build-fuzz/findings/$t"
  # fuzz/TARGET.seeds lists seed folders, one a line, relative to the project root.
  seeds=()
  if [ -f "fuzz/$t.seeds" ]; then
    while IFS= read -r dir; do
      [ -n "$dir" ] && [ -d "$dir" ] && seeds+=("$dir")
    done < "fuzz/$t.seeds"
  fi
  log="build-fuzz/$t.log"
  # The tests' leak suppressions, plus fuzz/TARGET.supp for leaks inside a
  # system library that only this target reaches.
  supp="build-fuzz/$t.supp"
  cat tests/lsan.supp > "$supp"
  [ -f "fuzz/$t.supp" ] && cat "fuzz/$t.supp" >> "$supp"
  export LSAN_OPTIONS="suppressions=$root/$supp:print_suppressions=0"
  # Targets that may reach the assertion prompt answer "i" on standard input.
  if env ${mesa_driver:+LD_PRELOAD="$mesa_driver" ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"} \
       ./build-fuzz/fuzz/"$t" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="build-fuzz/findings/$t/" "$corpus" "${seeds[@]}" > "$log" 2>&1 < <(yes i); then
    result="no finding"
  else
    result="FINDING (see $log and build-fuzz/findings/$t/)"
    status=1
  fi
  # A finding in the seeds leaves no coverage line; that must not end the loop.
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || true)
  echo "$t: ${execs:-?} executions, coverage ${cov:-?} edges, $result"
done
exit $status
