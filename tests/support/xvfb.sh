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
