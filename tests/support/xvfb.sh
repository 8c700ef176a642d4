# Shared by the tests that run in a real X server (Xvfb).
# shellcheck shell=bash

# Exits with 77, which CTest counts as skipped, when a tool named is missing.
z20_need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed"
      exit 77
    fi
  done
}

# Starts Xvfb with a screen of $1 (WxHxDEPTH), its log in the current folder;
# sets DISPLAY and xvfb_pid.
z20_start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>display 2>xvfb.log &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s display ] && break
    sleep 0.1
  done
  [ -s display ] || { echo "Xvfb did not start"; cat xvfb.log; exit 1; }
  export DISPLAY=:$(cat display)
}

# Waits for the window whose title matches $1 (at most $2 seconds, 20 by
# default); prints its id, or nothing.
z20_window() {
  timeout "${2:-20}" xdotool search --sync --name "$1" | head -1 || true
}

# Gives window $1 the keyboard, the pointer resting on it (or the root
# window's keys would go to where the pointer is).
z20_focus() {
  xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" 100 100
}

# Holds key $1 down for $2 seconds, as real X key events.
z20_hold() {
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

# The start of a window test: a fresh work folder $1 made the current one,
# the window tests' small set made in it by $2 (as "set"), Xvfb started on
# a 1280x1024 screen, SDL's sound on its dummy driver, and the z20 started
# last ($z20_pid) and Xvfb stopped at the end whatever happens; fail() says
# what went wrong and ends the test.
z20_window_test_start() {
  rm -rf "$1"
  mkdir -p "$1"
  cd "$1"
  "$2" set
  xvfb_pid=
  z20_pid=
  trap 'z20_window_test_cleanup' EXIT
  z20_start_xvfb 1280x1024x24
  export SDL_AUDIODRIVER=dummy
}

z20_window_test_cleanup() {
  [ -n "$z20_pid" ] && kill "$z20_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}

fail() {
  echo "FAIL: $*"
  exit 1
}
