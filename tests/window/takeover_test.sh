#!/usr/bin/env bash
# A replay taken over in the window on a real X server (Xvfb), keys sent as
# real X events (XTEST, through xdotool): z20 --keys FILE --take-over TICK
# plays the schedule's keys up to TICK (a key typed before it reaches no
# fighter, and the schedule's keys after it none), lets go of the keys the
# schedule holds there at the next tick, and then takes the players' keys;
# the run's record is the schedule's keys up to TICK and then those, and
# replays headless to the window's trace.
# Usage: takeover_test.sh Z20 TESTSET WORKDIR  (exit 77: a tool is missing)
set -euo pipefail
z20=$1 testset=$2 work=$3

source "$(dirname "$0")/../support/xvfb.sh"
z20_need_tools Xvfb xdotool timeout

z20_window_test_start "$work" "$testset"

# Space at tick 5; V (A walks right) from tick 20, let go with Esc at tick 130.
printf '5 39\n7 b9\n20 2f\n130 af 01\n' >schedule.keys
tick=100
"$z20" --data set --keys schedule.keys --take-over "$tick" --record taken.keys --trace taken.jsonl \
  --max-ticks 220 >taken.out 2>taken.err &
z20_pid=$!
id=$(z20_window '^z20$')
[ -n "$id" ] || fail "no window"
z20_focus "$id"
z20_hold x 0.3       # before the tick (about 5.5 s in): dropped
sleep 5.5
z20_hold x 1         # after it: A walks left
id=$(z20_window '^z20 - ended' 30)
[ -n "$id" ] || fail "the run did not come to its end"
xdotool key --window "$id" space
status=0
wait "$z20_pid" || status=$?
z20_pid=
[ "$status" -eq 3 ] || fail "status $status, not 3 (--max-ticks): $(cat taken.err)"

# The record: the schedule's lines up to the tick, the release of V at the
# next one, then only the players' X (the keyboard repeats its make code).
awk -v t="$tick" '$1 ~ /^[0-9]+$/ && $1 <= t' taken.keys >before.keys
printf '5 39\n7 b9\n20 2f\n' | cmp -s - before.keys || fail "the record up to tick $tick is not the schedule's: $(cat before.keys)"
grep -q "^$((tick + 1)) af\$" taken.keys || fail "V is not let go at tick $((tick + 1)): $(cat taken.keys)"
after=$(awk -v t="$((tick + 1))" '$1 ~ /^[0-9]+$/ && $1 > t { $1 = ""; print }' taken.keys | tr -s ' \n' '  ')
[[ "$after" =~ ^(\ 2d)+\ ad\ $ ]] || fail "after the tick the record holds '$after', not X down (and its repeats) and up"
"$z20" --headless --data set --keys taken.keys --trace replay.jsonl --max-ticks 220 >/dev/null 2>&1 || true
cmp -s taken.jsonl replay.jsonl || fail "the record replays to another trace (taken.jsonl, replay.jsonl)"
echo "take-over: the schedule up to tick $tick, V let go, then X from the window; replayed alike headless"
