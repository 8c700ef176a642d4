#!/usr/bin/env bash
# Netplay between two z20 windows on a real X server (Xvfb), on loopback, the
# keys typed into each window as real X events (XTEST, through xdotool): the
# host's window plays fighter A, the joiner's fighter B. Both machines end
# with status 0 and write the same trace and the same record, each key acted
# on both, and the record replays headless to that trace. F9 in the host's
# window records what it shows: the match with its hits' tones.
# Usage: xvfb_test.sh Z20 TESTSET XCHECK WORKDIR  (exit 77: a tool is missing)
set -euo pipefail
z20=$1 testset=$2 xcheck=$3 work=$4

source "$(dirname "$0")/../support/xvfb.sh"
z20_need_tools Xvfb xdotool timeout cmp

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$testset" set

xvfb_pid= host_pid= join_pid=
cleanup() {
  for pid in "$host_pid" "$join_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for side in host join; do
    [ -s "$side.err" ] && { echo "--- $side's standard error"; cat "$side.err"; }
  done
  exit 1
}

z20_start_xvfb 1280x1024x24
export SDL_AUDIODRIVER=dummy




port=$((20000 + $$ % 20000))
"$z20" --host "127.0.0.1:$port" --data set --scale 1 --trace host.jsonl --record host.keys >host.out 2>host.err &
host_pid=$!
host=$(z20_window '^z20 - waiting for the other player')
[ -n "$host" ] || fail "the host's window did not open to wait for the other player"
"$z20" --join "127.0.0.1:$port" --data set --scale 1 --trace join.jsonl --record join.keys >join.out 2>join.err &
join_pid=$!
join=$(z20_window '^z20 - fighter B, connected')
[ -n "$join" ] || fail "the joiner did not connect"
[ -n "$(z20_window '^z20 - fighter A, connected' 5)" ] || fail "the host's title does not say it is connected"

z20_focus "$host"
if "$xcheck" clips; then
  xdotool key F9       # the host's window records a clip
  [ -n "$(z20_window '^z20 - fighter A, .* - recording$' 10)" ] || fail "F9 does not say it records in netplay"
fi
z20_hold space 0.3     # the match starts on both machines
sleep 0.5
z20_hold r 0.3         # A: action 2, which strikes B
sleep 1.2
z20_hold v 0.4         # A walks right
z20_focus "$join"
z20_hold KP_Left 0.3   # B: action 1
sleep 1
z20_hold KP_End 0.4    # B walks left
if "$xcheck" clips; then
  z20_focus "$host"
  xdotool key F9       # the clip ends
  z20_focus "$join"
fi
sleep 0.3
z20_hold Escape 0.2    # from the joiner's window: the match ends for both

# Each window comes to its end after the fades and the credits; a key closes it.
for side in host join; do
  id=$(z20_window "^z20 - ended" 60)
  [ -n "$id" ] || fail "a window did not come to its end"
  xdotool key --window "$id" space
  sleep 0.5
done
host_status=0 join_status=0
wait "$host_pid" || host_status=$?
host_pid=
wait "$join_pid" || join_status=$?
join_pid=
[ "$host_status" -eq 0 ] || fail "the host ended with status $host_status, not 0"
[ "$join_status" -eq 0 ] || fail "the joiner ended with status $join_status, not 0"

cmp -s host.jsonl join.jsonl || fail "the two machines wrote different traces"
cmp -s host.keys join.keys || fail "the two machines wrote different records"
"$xcheck" sides host.jsonl || fail "the trace does not show each window's keys acting"
"$z20" --headless --data set --keys host.keys --trace replay.jsonl >replay.out 2>&1 ||
  fail "the record did not replay headless"
cmp -s host.jsonl replay.jsonl || fail "the record replayed headless to another trace"
if "$xcheck" clips; then
  [ -f z20-0001.mp4 ] || fail "F9 wrote no clip in the host's window"
  "$xcheck" clip host.jsonl z20-0001.mp4 || fail "the host's clip is not right"
fi
echo "ok: two windows played one match over loopback; the record replays headless"
