#!/usr/bin/env bash
# The z20 command in its window on a real X server (Xvfb), keys sent as real
# X events (XTEST, through xdotool):
#   1. the window's pixels (an X screenshot) equal the headless shot of the
#      same pass, scaled;
#   2. Space, fighter keys and Esc typed into the window act on the game, as
#      the trace shows; the hits sound as 1000 Hz tones that start and end
#      near zero (SDL's disk sound driver writes what would be played); and
#      the run recorded with --record replays headless with --keys to the same
#      trace and the same console text;
#   3. F2 shows the hit boxes over the picture, and the attack point in the
#      tick that tests it; F3 pauses (the title says so) and goes on;
#   4. Backspace held runs the match backwards (the title says so); the
#      record of the run replays headless to the passes finally played;
#   5. F9 pressed before the match of 2 and again after its hits records a
#      clip (the title says so) at the window's size with the hits' tone.
# Usage: xvfb_test.sh Z20 TESTSET XCHECK WORKDIR  (exit 77: a tool is missing)
set -euo pipefail
z20=$1 testset=$2 xcheck=$3 work=$4

source "$(dirname "$0")/../support/xvfb.sh"
z20_need_tools Xvfb xdotool import convert compare identify timeout

z20_window_test_start "$work" "$testset"


# Waits for the z20 started last; sets $status.
finish() {
  status=0
  wait "$z20_pid" || status=$?
  z20_pid=
}

# ---- 1. pixels -------------------------------------------------------------
# 40 ticks of the attract loop; the last screen stays up when the run stops.
# Square pixels at 3x, and the default: 4:3 at the largest scale that fits.
for look in square 4:3; do
  if [ "$look" = square ]; then
    options=(--square-pixels --scale 3) size=960x600
  else
    options=() size=960x720
  fi
  "$z20" --data set "${options[@]}" --max-ticks 40 --trace pixels.jsonl >pixels.out 2>pixels.err &
  z20_pid=$!
  id=$(z20_window '^z20 - ended')
  [ -n "$id" ] || fail "$look: the window of the pixel run did not come to its end"
  import -window "$id" window.png
  xdotool key --window "$id" space
  finish
  [ "$status" -eq 3 ] || fail "$look: pixel run: status $status, not 3 (--max-ticks)"
  last_pass=$(wc -l <pixels.jsonl)
  rm -f headless.png
  "$z20" --headless --data set --max-ticks 40 --shot "$last_pass:headless.png" >/dev/null 2>&1 || true
  [ -f headless.png ] || fail "no headless shot of pass $last_pass"
  # Nearest neighbour: each window pixel shows the frame pixel under its centre.
  convert headless.png -sample "$size!" expected.png
  [ "$(identify -format '%wx%h' window.png)" = "$size" ] ||
    fail "$look: the window is $(identify -format '%wx%h' window.png), not $size"
  differing=$(compare -metric AE window.png expected.png diff.png 2>&1 || true)
  [ "$differing" = 0 ] ||
    fail "$look: $differing pixels of the window differ from the headless shot (see $work/diff.png)"
  echo "pixels, $look: the window shows pass $last_pass as the headless shot, scaled to $size"
done

# ---- 2. keys, trace and replay ---------------------------------------------
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$PWD/window.f32" \
  "$z20" --data set --trace window.jsonl --record window.keys >window.out 2>window.err &
z20_pid=$!
id=$(z20_window '^z20$')
[ -n "$id" ] || fail "no window"
# The default window: 4:3 at the largest whole scale that fits 1280x1024.
[ "$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')" = 960x720 ] ||
  fail "the default window is $(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p'), not 960x720"
# Resized, the picture stays sharp (2x) and centred, black around it (once
# the attract loop shows the arena).
sleep 1
xdotool windowsize --sync "$id" 1000 700
sleep 0.5
import -window "$id" resized.png
placed=$(convert resized.png -trim -format '%wx%h%O' info:)
[ "$placed" = 640x480+180+110 ] || fail "in a 1000x700 window the picture stands at $placed, not 640x480+180+110"
z20_focus "$id"
if "$xcheck" clips; then
  xdotool key F9       # a clip starts
  [ -n "$(z20_window '^z20 - recording$' 10)" ] || fail "F9 does not start a clip"
fi
z20_hold space 0.3     # the match starts
sleep 0.5
z20_hold r 0.3         # A: action 2, which strikes B
sleep 1
# A walks right; the window loses the focus while V is still held, and V
# comes up only a second later (to the root window): the focus loss
# released it.
xdotool keydown v
sleep 0.5
xdotool mousemove 1279 1023   # off the window, or the root's keys go to it
xdotool windowfocus "$(xdotool search --maxdepth 0 --name '' | head -1)"
sleep 1
xdotool keyup v
z20_focus "$id"
z20_hold KP_End 0.4    # B walks left (keypad 1), NumLock off
xdotool key Num_Lock
z20_hold KP_1 0.4      # the same key with NumLock on
xdotool key Num_Lock
if "$xcheck" clips; then
  xdotool key F9       # the clip ends
  [ -n "$(z20_window '^z20$' 10)" ] || fail "F9 does not end the clip"
fi
sleep 0.3
z20_hold Escape 0.2    # the match ends: the fades, then the credits typed out
id=$(z20_window '^z20 - ended' 60)
[ -n "$id" ] || fail "the window of the match did not come to its end"
xdotool key --window "$id" space
finish
[ "$status" -eq 0 ] || fail "match run: status $status, not 0"

"$xcheck" keys window.jsonl window.keys || fail "the trace does not show the keys acting"

"$xcheck" sound window.jsonl window.f32 || fail "the speaker's sound is not right"

if "$xcheck" clips; then
  [ -f z20-0001.mp4 ] || fail "F9 wrote no z20-0001.mp4 where z20 was started"
  "$xcheck" clip window.jsonl z20-0001.mp4 || fail "F9's clip is not right"
fi

"$z20" --headless --data set --keys window.keys --trace replay.jsonl >replay.out 2>replay.err ||
  fail "the headless replay failed: $(cat replay.err)"
cmp -s window.jsonl replay.jsonl || fail "the headless replay's trace differs from the window's (window.jsonl, replay.jsonl)"
cmp -s window.out replay.out || fail "the headless replay's console text differs from the window's"
echo "replay: $(wc -l <replay.jsonl) passes traced alike in the window and headless"

# ---- 3. hit boxes and pause --------------------------------------------------
# A's strike (R) lands on B; the run stops at the tick of the hit, whose last
# screen stays up with the boxes and the point over it.
printf '40 39\n42 b9\n45 13\n48 93\n' >strike.keys
"$z20" --headless --data set --keys strike.keys --max-ticks 80 --trace strike.jsonl >/dev/null 2>&1 || true
hit_tick=$(grep -m1 '"B":{[^}]*"uk":1' strike.jsonl | sed 's/.*"tick":\([0-9]*\).*/\1/')
[ -n "$hit_tick" ] || fail "the strike does not land headless"
"$z20" --data set --square-pixels --scale 3 --keys strike.keys --max-ticks "$hit_tick" >boxes.out 2>boxes.err &
z20_pid=$!
id=$(z20_window '^z20$')
[ -n "$id" ] || fail "no window for the boxes"
xdotool windowfocus --sync "$id"
xdotool key F3
[ -n "$(z20_window '^z20 - paused$' 10)" ] || fail "F3 does not pause"
xdotool key F2
xdotool key F3
[ -n "$(z20_window '^z20$' 10)" ] || fail "F3 does not go on"
id=$(z20_window '^z20 - ended' 30)
[ -n "$id" ] || fail "the boxes run did not come to its end"
import -window "$id" boxes.png
xdotool key --window "$id" space
finish
[ "$status" -eq 3 ] || fail "boxes run: status $status, not 3"
colour_at() {  # the colour of pixel ($2, $3) of picture $1, as #RRGGBB
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}
# At 3x: A's box (20,90)-(44,138) green, B's (250,90)-(274,138) yellow, A's
# attack point (255,110) a magenta cross; inside the boxes the picture.
for spot in "A's box corner:60:270:#40FF40" "A's box right edge:133:350:#40FF40" \
            "B's box corner:750:270:#FFFF40" "B's box bottom edge:800:415:#FFFF40" \
            "the point:766:331:#FF40FF" "the point's left arm:760:331:#FF40FF"; do
  IFS=: read -r name x y expected <<<"$spot"
  got=$(colour_at boxes.png "$x" "$y")
  [ "${got^^}" = "$expected" ] || fail "$name at ($x, $y) is $got, not $expected"
done
[ "$(colour_at boxes.png 90 330 | tr a-f A-F)" != "#40FF40" ] || fail "A's box is filled, not outlined"
echo "boxes: the hit of tick $hit_tick shows both fighters' boxes and A's attack point"

# ---- 4. rewind ---------------------------------------------------------------
"$z20" --data set --mute --trace rewind.jsonl --record rewind.keys >rewind.out 2>rewind.err &
z20_pid=$!
id=$(z20_window '^z20$')
[ -n "$id" ] || fail "no window for the rewind"
z20_focus "$id"
z20_hold space 0.3
sleep 0.3
z20_hold r 0.3
sleep 0.4
z20_hold v 0.6
sleep 0.3
xdotool keydown BackSpace
[ -n "$(z20_window '^z20 - rewinding$' 10)" ] || fail "Backspace does not rewind"
sleep 0.8
xdotool keyup BackSpace
sleep 0.3
z20_hold x 0.5
sleep 0.3
z20_hold Escape 0.2
id=$(z20_window '^z20 - ended' 60)
[ -n "$id" ] || fail "the rewound match did not come to its end"
xdotool key --window "$id" space 2>/dev/null || true  # it may have closed after its 3 s
finish
[ "$status" -eq 0 ] || fail "rewind run: status $status, not 0"
# The passes finally played: a pass traced again stands for itself and for
# those after it.
awk '{ match($0, /"pass":[0-9]+/); p = substr($0, RSTART + 7, RLENGTH - 7) + 0
       if (p <= last) back = 1; line[p] = $0; last = p }
     END { if (!back) exit 1; for (i = 1; i <= last; i++) print line[i] }' rewind.jsonl >played.jsonl ||
  fail "the trace shows no pass played twice: nothing was rewound"
"$z20" --headless --data set --keys rewind.keys --trace rewound.jsonl >/dev/null 2>rewound.err ||
  fail "the headless replay of the rewound run failed: $(cat rewound.err)"
cmp -s played.jsonl rewound.jsonl || fail "the rewound run's record replays to other passes (played.jsonl, rewound.jsonl)"
echo "rewind: $(($(wc -l <rewind.jsonl) - $(wc -l <played.jsonl))) passes run backwards; the record replays the $(wc -l <played.jsonl) played"
