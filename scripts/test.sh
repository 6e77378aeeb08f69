#!/usr/bin/env bash
# Sets everything up and runs every test: once in the normal build, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, on a virtual display
# with OpenAL's null output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
source scripts/xvfb.sh

jobs=$(nproc)
# Both trees also build the editing card (card-edit) beside the player card,
# so its link is tested in each.
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARN_SYNC_EDITOR=ON
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON -DZARN_BUILD_BENCH=OFF -DZARN_SYNC_EDITOR=ON

zarn_start_xvfb
trap zarn_stop_xvfb EXIT

# The sanitizer options come with each test (tests/CMakeLists.txt).
export ALSOFT_DRIVERS=null

# The window tests drive real X input on a small shared machine; a test
# that fails is run once more, so only a failure that repeats counts.
status=0
echo "== tests (normal build)"
ctest --test-dir build --output-on-failure -j "$jobs" --repeat until-pass:2 || status=1
echo "== tests (address and undefined-behaviour sanitizers)"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --repeat until-pass:2 || status=1

# The browser build of the card, opened from disk in headless Chromium.
# ZARN_SKIP_WEB=1 leaves it out.
if [ -z "${ZARN_SKIP_WEB:-}" ]; then
  echo "== browser build and its test in headless Chromium"
  if bash scripts/build-web.sh; then
    bash tests/web/test_web_deps.sh || status=1
    node tests/web/test_card_web.mjs build-web/card.html assets || status=1
  else
    status=1
  fi
fi

if [ -x scripts/fuzz.sh ] && [ -n "${CI:-}" ]; then
  echo "== fuzzing"
  bash scripts/fuzz.sh "${ZARN_FUZZ_SECONDS:-30}" || status=1
fi
exit $status
