#!/usr/bin/env bash
# Sets everything up and runs every test: once in the normal build, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, on a virtual display
# with OpenAL's null output; then the browser build and the Windows build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
source scripts/xvfb.sh

jobs=$(nproc)
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON -DZARN_BUILD_BENCH=OFF

zarn_start_xvfb
trap zarn_stop_xvfb EXIT

# The sanitizer options come with each test (tests/CMakeLists.txt).
export ALSOFT_DRIVERS=null

# Runs one build tree's tests. Everything but the tests that drive real X
# input runs once, in parallel. Those run alone afterwards; one that fails
# gets a single second run, since on a small shared machine an input event
# can still arrive late, and each test that needed it is named.
run_tests() {
  local dir=$1 rc=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE xinput || rc=1
  rm -f "$(failed_list "$dir")"
  if ! ctest --test-dir "$dir" --output-on-failure -L xinput; then
    rerun_input_tests "$dir" || rc=1
  fi
  return $rc
}

# ctest lists the failed tests ("number:name" lines) here only when some
# failed, and leaves an old list in place when none did.
failed_list() {
  echo "$1/Testing/Temporary/LastTestsFailed.log"
}

failed_names() {
  if [ -f "$(failed_list "$1")" ]; then
    cut -d: -f2- "$(failed_list "$1")"
  fi
}

rerun_input_tests() {
  local dir=$1 first again="" name
  first=$(failed_names "$dir")
  if [ -z "$first" ]; then
    echo "== the input tests failed without naming a failed test; nothing to run again"
    return 1
  fi
  echo "== running the failed input tests once more:" $first
  if ! ctest --test-dir "$dir" --output-on-failure -L xinput --rerun-failed; then
    again=$(failed_names "$dir")
    [ -n "$again" ] || again=$first
  fi
  for name in $first; do
    if grep -qxF "$name" <<< "$again"; then
      echo "== FAILED TWICE ($dir): $name"
    else
      echo "== PASSED ON A SECOND RUN ($dir): $name"
    fi
  done
  [ -z "$again" ]
}

status=0
echo "== tests (normal build)"
run_tests build || status=1
echo "== tests (address and undefined-behaviour sanitizers)"
run_tests build-asan || status=1

# The browser build of the card, opened from disk in headless Chromium, in
# Chromium as a phone, and in Firefox on the virtual display.
# ZARN_SKIP_WEB=1 leaves it out.
if [ -z "${ZARN_SKIP_WEB:-}" ]; then
  echo "== browser build and its tests in Chromium and Firefox"
  if bash scripts/build-web.sh; then
    bash tests/web/test_web_deps.sh || status=1
    node tests/web/test_card_web.mjs build-web/card.html assets || status=1
    node tests/web/test_phone.mjs build-web/card.html || status=1
    node tests/web/test_firefox.mjs build-web/card.html || status=1
    # Any program's page, from a project on the installed browser build.
    bash tests/web/test_page_build.sh || status=1
    if bash scripts/build-web.sh --project tests/web/page-project; then
      page=tests/web/page-project/build-web/page.html
      node tests/web/test_page_project.mjs "$page" || status=1
      node tests/web/test_phone.mjs "$page" || status=1
      node tests/web/test_firefox.mjs "$page" || status=1
    else
      status=1
    fi
    # A new demo from the starter, as a maker would make its page.
    starter=$(mktemp -d)/starter
    if bash scripts/new-demo.sh "$starter" > /dev/null && bash scripts/build-web.sh --project "$starter"; then
      node tests/web/test_phone.mjs "$starter/build-web/starter.html" || status=1
      node tests/web/test_firefox.mjs "$starter/build-web/starter.html" || status=1
    else
      status=1
    fi
    rm -rf "$(dirname "$starter")"
  else
    status=1
  fi
fi

# The Windows build (MinGW-w64) and its tests under Wine: the window-free
# tests, the card from its zip beside the Linux card, the editor link, and
# a starter project's zip. ZARN_SKIP_WINDOWS=1 leaves it out.
if [ -z "${ZARN_SKIP_WINDOWS:-}" ]; then
  echo "== Windows build and its tests under Wine"
  bash scripts/test-windows.sh || status=1
  bash tests/windows/test_project_windows.sh || status=1
fi

if [ -x scripts/fuzz.sh ] && [ -n "${CI:-}" ]; then
  echo "== fuzzing"
  bash scripts/fuzz.sh "${ZARN_FUZZ_SECONDS:-30}" || status=1
fi
exit $status
