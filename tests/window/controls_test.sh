#!/usr/bin/env bash
# The players' bindings in the window on a real X server (Xvfb), keys sent
# as real X events (XTEST, through xdotool):
#   1. controls.conf in $XDG_CONFIG_HOME/z20 binds A's walk right to L: V no
#      longer walks, L does; the record holds the game's own key (V's code)
#      let go once, L's own never, and replays headless to the same trace;
#   2. --controls FILE wins over it: there J walks right, and L is no
#      game's key (the file's touch lines, the page's, are read and ignored);
#   3. a bad line in the file: one line naming the file and the line, status
#      2, no window.
# Usage: controls_test.sh Z20 TESTSET WORKDIR  (exit 77: a tool is missing)
set -euo pipefail
z20=$1 testset=$2 work=$3

source "$(dirname "$0")/../support/xvfb.sh"
z20_need_tools Xvfb xdotool timeout

rm -rf "$work"
mkdir -p "$work/config/z20"
cd "$work"
"$testset" set

xvfb_pid=
z20_pid=
cleanup() {
  [ -n "$z20_pid" ] && kill "$z20_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

z20_start_xvfb 1280x1024x24
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$PWD/config"
printf '# A walks right with L\na walk-right key KeyL\n' >config/z20/controls.conf
# As the page exports it: touch buttons too, which the window reads and leaves alone.
printf 'a walk-right key KeyJ   # J instead\na walk-right touch button-1\nb kick touch none\n' >mine.conf

# Plays a match in the window: Space, then $1 held, then $2 held; Esc.
# Extra arguments go to z20. Leaves $name.jsonl and $name.keys.
play() {
  local first=$1 second=$2 name=$3
  shift 3
  "$z20" --data set --trace "$name.jsonl" --record "$name.keys" "$@" >"$name.out" 2>"$name.err" &
  z20_pid=$!
  local id
  id=$(z20_window '^z20$')
  [ -n "$id" ] || fail "$name: no window"
  z20_focus "$id"
  sleep 0.5
  z20_hold space 0.3
  sleep 0.5
  z20_hold "$first" 0.6
  sleep 0.3
  z20_hold "$second" 0.6
  sleep 0.3
  z20_hold Escape 0.2
  id=$(z20_window '^z20 - ended' 60)
  [ -n "$id" ] || fail "$name: the match did not come to its end"
  xdotool key --window "$id" space
  local status=0
  wait "$z20_pid" || status=$?
  z20_pid=
  [ "$status" -eq 0 ] || fail "$name: status $status: $(cat "$name.err")"
}

# The fighter A's x in the match's passes: its first and its largest.
walked() {
  grep '"loop":"match"' "$1" | sed 's/.*"A":{"x":\([0-9-]*\).*/\1/' | sort -n | sed -n '1p;$p' | tr '\n' ' '
}

# How many lines of a record hold byte $2.
presses() { grep -c -E "^[0-9]+ (.* )?$2( |\$)" "$1" || true; }

# A's walk right by $2 alone, whose own bytes ($3, $4) never reach the game.
check() {
  local name=$1 walker=$2 make=$3 break=$4
  read -r least most <<<"$(walked "$name.jsonl")"
  [ "$most" -gt "$least" ] || fail "$name: A did not walk ($least .. $most)"
  [ "$(presses "$name.keys" af)" = 1 ] || fail "$name: A's walk right let go $(presses "$name.keys" af) times, not once (by $walker alone)"
  for own in "$make" "$break"; do
    [ "$(presses "$name.keys" "$own")" = 0 ] || fail "$name: the record has the bound key's own byte $own"
  done
  "$z20" --headless --data set --keys "$name.keys" --trace "$name.replay.jsonl" >/dev/null 2>&1 ||
    fail "$name: the headless replay failed"
  cmp -s "$name.jsonl" "$name.replay.jsonl" || fail "$name: the replay's trace differs"
  echo "$name: A walked from $least to $most with $walker; replayed alike headless"
}

play v l xdg
check xdg L 26 a6
play l j given --controls mine.conf
check given J 24 a4

printf 'a walk-right key KeyL\na walk-right key KeyJ\n' >bad.conf
status=0
"$z20" --data set --controls bad.conf >bad.out 2>bad.err || status=$?
[ "$status" -eq 2 ] || fail "a bad controls file: status $status, not 2"
[ "$(cat bad.err)" = "z20: bad.conf:2: a walk-right has a key already (line 1)" ] || fail "a bad controls file says: $(cat bad.err)"
[ -z "$(timeout 1 xdotool search --name '^z20' 2>/dev/null || true)" ] || fail "a bad controls file opened a window"
echo "bad file: $(cat bad.err), status 2, no window"
