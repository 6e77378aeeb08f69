#!/usr/bin/env bash
# build-web.sh's answers to what a user may get wrong: bad arguments (one
# line, status 2, before anything is installed or built), and a project
# whose assets folder is missing or holds a link to nothing (one line
# naming it, a failed build, no page). Needs the browser build of zarn that
# `bash scripts/build-web.sh` made; the projects are copies of
# tests/web/page-project in a scratch folder.
#   bash tests/web/test_page_build.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/scripts/build-web.sh"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

scratch=$(mktemp -d /tmp/zarn-page-build-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/no-cmake"

# Arguments: status 2 and a single line on standard error saying what is wrong.
while IFS='|' read -r args want what; do
  # shellcheck disable=SC2086
  bash "$build" $args > "$scratch/out" 2> "$scratch/err"
  status=$?
  lines=$(wc -l < "$scratch/err")
  [ $status -eq 2 ] && [ "$lines" -eq 1 ] && grep -q -F -- "$want" "$scratch/err" && [ ! -s "$scratch/out" ]
  check $? "arguments: $what (status $status, $lines line(s): $(head -c 160 "$scratch/err"))"
done << CASES
--bogus|unknown argument '--bogus'|an unknown option
--project|--project needs a folder|--project without a folder
--project $scratch/nowhere|the project folder $scratch/nowhere does not exist|a project folder that is not there
--project $scratch/no-cmake|$scratch/no-cmake has no CMakeLists.txt|a folder without CMakeLists.txt
CASES

# Assets: each broken copy fails with the one line that names what is wrong.
fresh_project() {
  rm -rf "$scratch/p"
  cp -r "$root/tests/web/page-project" "$scratch/p"
  rm -rf "$scratch/p/build-web"
}
while IFS='|' read -r fault want what; do
  fresh_project
  case $fault in
    no-folder) rm -rf "$scratch/p/assets" ;;
    dangling) ln -s "$scratch/p/assets/gone.png" "$scratch/p/assets/ring-old.png" ;;
  esac
  bash "$build" --project "$scratch/p" > "$scratch/out" 2>&1
  status=$?
  named=$(grep -c -F -- "$want" "$scratch/out")
  noise=$(grep -c -E "^CMake Error|^Call Stack" "$scratch/out")
  [ $status -ne 0 ] && [ "$named" -eq 1 ] && [ "$noise" -eq 0 ] && [ ! -e "$scratch/p/build-web/page.html" ]
  check $? "assets: $what (status $status; the line ${named}x, CMake's own lines ${noise}x)"
  [ "$named" -eq 1 ] || tail -5 "$scratch/out"
done << CASES
no-folder|zarn_web_page(page): the assets folder $scratch/p/assets does not exist|a missing assets folder
dangling|zarn_web_page(page): the asset $scratch/p/assets/ring-old.png is a link to nothing|a link to nothing in the folder
CASES

finish "page build"
