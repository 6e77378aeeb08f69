# The tally of the shell tests of the browser build: source it, call
# `check STATUS WHAT` for each case and `finish NAME` at the end.
passes=0
failures=0
check() {
  if [ "$1" = 0 ]; then
    echo "ok   $2"
    passes=$((passes + 1))
  else
    echo "FAIL $2"
    failures=$((failures + 1))
  fi
}

finish() {
  echo "$1: $passes passed, $failures failed"
  [ $failures -eq 0 ]
}
