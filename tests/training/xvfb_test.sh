#!/usr/bin/env bash
# Training mode in the z20 command's window on a real X server (Xvfb), keys
# sent as real X events (XTEST, through xdotool): after a strike that lands,
# paused, the window shows the meter over the picture: an X screenshot
# differs from F12's frame (scaled) in the panel's rows, where the strike's
# active cell stands, and equals it everywhere above them; F1 takes the
# panel away (the window then equals the frame everywhere); F10 goes back to
# the match's start, and the trace shows the passes from there again.
# Usage: xvfb_test.sh Z20 TESTSET XCHECK WORKDIR  (exit 77: a tool is missing)
set -euo pipefail
z20=$1 testset=$2 work=$4

source "$(dirname "$0")/../support/xvfb.sh"
z20_need_tools Xvfb xdotool import convert compare identify timeout

z20_window_test_start "$work" "$testset"

panel_top=$((158 * 3))  # the panel's first row at 3x
# Pixels that differ between two pictures in a band of rows: compare's count.
differing() {  # picture, picture, first row, rows
  convert "$1" -crop "960x$4+0+$3" +repage band1.png
  convert "$2" -crop "960x$4+0+$3" +repage band2.png
  compare -metric AE band1.png band2.png null: 2>&1 || true
}
# Pixels of colour $2 (#RRGGBB) in rows $3.. ($4 rows) of picture $1.
count_colour() {
  convert "$1" -crop "960x$4+0+$3" +repage -depth 8 txt:- | grep -ci "$2" || true
}

"$z20" --data set --training --square-pixels --scale 3 --mute --trace training.jsonl >run.out 2>run.err &
z20_pid=$!
id=$(z20_window '^z20$')
[ -n "$id" ] || fail "no window"
z20_focus "$id"
z20_hold space 0.3   # the match starts
sleep 0.5
z20_hold r 0.2       # A's strike lands on B
sleep 1
xdotool key F3
[ -n "$(z20_window '^z20 - paused$' 10)" ] || fail "F3 does not pause"
xdotool key F12
for _ in $(seq 50); do [ -s z20-0001.png ] && break; sleep 0.1; done
[ -s z20-0001.png ] || fail "F12 saved no z20-0001.png"
import -window "$id" window.png
convert z20-0001.png -sample '960x600!' frame.png
above=$(differing window.png frame.png 0 "$panel_top")
[ "$above" = 0 ] || fail "$above pixels above the panel differ from F12's frame"
below=$(differing window.png frame.png "$panel_top" $((600 - panel_top)))
[ "$below" -gt 1000 ] || fail "the panel's rows differ from the frame in $below pixels only"
# A's row of the meter (rows 180-185): the strike's active cell (red), its
# startup (green) and B's hit reaction in B's row (rows 189-194, yellow).
[ "$(count_colour window.png '#FF3030' 540 18)" -gt 0 ] || fail "no active cell in A's row"
[ "$(count_colour window.png '#30C050' 540 18)" -gt 0 ] || fail "no startup cell in A's row"
[ "$(count_colour window.png '#FFE030' 567 18)" -gt 0 ] || fail "no hit cell in B's row"
echo "panel: the window differs from F12's frame in $below pixels of the panel's rows, nowhere above"

xdotool key F1       # training off: the panel goes
sleep 0.5
import -window "$id" off.png
all=$(differing off.png frame.png 0 600)
[ "$all" = 0 ] || fail "with training off, $all pixels differ from F12's frame"
xdotool key F1       # and on again
xdotool key F3
[ -n "$(z20_window '^z20 - training$' 10)" ] || fail "F1 does not say training"
sleep 0.5
xdotool key F10      # back to the match's start
[ -n "$(z20_window "^z20 - back to the match's start$" 10)" ] || fail "F10 does not go back to the start"
sleep 0.5
# The dummy recorded from the keyboard: A's walk-left key (X) walks B, then
# B plays it back in a loop and walks on by itself.
xdotool key shift+F1
[ -n "$(z20_window '^z20 - recording the dummy: your keys play B$' 10)" ] || fail "Shift+F1 does not record"
z20_hold x 0.4
sleep 0.2
xdotool key shift+F1
[ -n "$(z20_window '^z20 - the dummy plays its recording .2 key bytes.$' 10)" ] ||
  fail "Shift+F1 does not end the recording of two key bytes: $(xdotool getwindowname "$id")"
sleep 2
z20_hold Escape 0.2
id=$(z20_window '^z20 - ended' 60)
[ -n "$id" ] || fail "the match did not come to its end"
xdotool key --window "$id" space 2>/dev/null || true
status=0
wait "$z20_pid" || status=$?
z20_pid=
[ "$status" -eq 0 ] || fail "status $status, not 0: $(cat run.err)"
first=$(grep -m1 '"loop":"match"' training.jsonl | sed 's/.*"pass":\([0-9]*\).*/\1/')
again=$(grep -c "\"pass\":$((first + 1)),\"loop\":\"match\"" training.jsonl)
[ "$again" -ge 2 ] || fail "the trace shows the pass after the match's first ($((first + 1))) once: F10 went nowhere"
echo "F1 takes the panel away; F10 goes back to pass $first, the match's first"
# After the reset A never walked; B walked by the recording and again by its loops.
last_a=$(grep '"loop":"match"' training.jsonl | tail -1 | sed 's/.*"A":{"x":\(-*[0-9]*\).*/\1/')
min_b=$(grep '"loop":"match"' training.jsonl | sed 's/.*"B":{"x":\(-*[0-9]*\).*/\1/' | sort -n | head -1)
[ "$last_a" = 20 ] || fail "A stands at $last_a, not 20: A's key reached A while recording the dummy"
[ "$min_b" -lt 150 ] || fail "B came no further left than $min_b: the recording did not play again"
echo "the dummy: recorded from A's keys, played back by B down to x $min_b"
