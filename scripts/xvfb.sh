#!/usr/bin/env bash
# Sourced: starts a private virtual display (1920 x 1080) unless
# ZARN_USE_DISPLAY asks to keep the current one, and exports DISPLAY.
# The caller stops it with zarn_stop_xvfb.
zarn_start_xvfb() {
  if [ -n "${ZARN_USE_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      # -noreset: by default the server starts over whenever its last client
      # leaves, and a test that connects just then is refused ("failed to
      # open display") while the tests open and close windows one after another.
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset > "/tmp/zarn-xvfb-$n.log" 2>&1 &
      ZARN_XVFB_PID=$!
      export DISPLAY=":$n"
      local i
      for i in $(seq 1 100); do
        if xdpyinfo > /dev/null 2>&1; then
          return 0
        fi
        sleep 0.1
      done
      echo "Xvfb did not start on :$n" >&2
      return 1
    fi
  done
  echo "no free display number for Xvfb" >&2
  return 1
}

zarn_stop_xvfb() {
  if [ -n "${ZARN_XVFB_PID:-}" ]; then
    kill "$ZARN_XVFB_PID" 2> /dev/null || true
    wait "$ZARN_XVFB_PID" 2> /dev/null || true
  fi
}
