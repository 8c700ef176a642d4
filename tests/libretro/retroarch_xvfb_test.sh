#!/usr/bin/env bash
# The core in the real RetroArch (Debian's) on a real X server (Xvfb), as
# installed by `cmake --install`:
#   1. with no content it plays the bundled set installed beside it, and its
#      frame after N frames (--max-frames-ss) is the headless shot of tick N;
#      with a back.pcx as content it plays that folder's files;
#   2. a folder that lacks an action file: the content is refused with the
#      game's own message in RetroArch's log;
#   3. the computer opponent chosen in a core options file: it plays both
#      fighters at the level and seed chosen, its frame N the headless
#      command's shot of tick N with the same --cpu, the log saying so;
#   4. netplay on loopback: one RetroArch hosts, one connects, RetroArch
#      compares their states every few frames (--check-frames); the host's
#      player 1 starts the match and walks, the client sees it, and neither
#      log reports a desync.
# Usage: retroarch_xvfb_test.sh CMAKE BUILD Z20 WORKDIR  (exit 77: a tool is missing)
set -euo pipefail
cmake=$1 build=$2 z20=$3 work=$4

source "$(dirname "$0")/../support/xvfb.sh"
z20_need_tools retroarch Xvfb xdotool compare convert identify timeout

rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() {
  echo "FAIL: $*"
  exit 1
}

"$cmake" --install "$build" --prefix "$work/prefix" >install.log
core=$work/prefix/lib/libretro/z20_libretro.so
[ -f "$core" ] || fail "cmake --install put no core in lib/libretro"
[ -f "$work/prefix/lib/libretro/z20_libretro.info" ] || fail "cmake --install put no core info file beside the core"
set_dir=$work/prefix/share/z20

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

z20_start_xvfb 1024x768x24
pids+=("$xvfb_pid")
# RetroArch's GameMode client aborts on D-Bus's warnings without this.
export DBUS_FATAL_WARNINGS=0

# RetroArch's log goes to standard error (unbuffered, so that a test can
# follow it as it goes), into NAME.log.
# A throwaway home and configuration for one RetroArch: no menu, no sound
# device, unthrottled, nothing saved on exit. RetroArch finds the core's info
# file (its states declared deterministic, which netplay needs) only for a
# core in its cores folder.
setup() {  # name
  local home=$work/$1
  mkdir -p "$home"/{config,saves,states,system,shots}
  cat >"$home/retroarch.cfg" <<CFG
video_driver = "gl"
video_vsync = "false"
video_gpu_screenshot = "false"
audio_driver = "null"
audio_sync = "false"
menu_driver = "null"
pause_nonactive = "false"
config_save_on_exit = "false"
history_list_enable = "false"
gamemode_enable = "false"
suspend_screensaver_enable = "false"
threaded_data_runloop_enable = "false"
savefile_directory = "$home/saves"
savestate_directory = "$home/states"
system_directory = "$home/system"
screenshot_directory = "$home/shots"
libretro_directory = "$work/prefix/lib/libretro"
libretro_info_path = "$work/prefix/lib/libretro"
CFG
}

retroarch_as() {  # name, then RetroArch's arguments
  local name=$1
  shift
  HOME=$work/$name XDG_CONFIG_HOME=$work/$name/config XDG_RUNTIME_DIR=$work/$name \
    timeout 60 retroarch --config "$work/$name/retroarch.cfg" -L "$core" -v "$@" >"$work/$name.log" 2>&1
}

# The headless command's screen at the end of tick $2 with the files in $1
# (and the command's options after).
headless_shot() {  # set, tick, file, options...
  local set=$1 tick=$2 file=$3
  shift 3
  "$z20" --headless --data "$set" --max-ticks $((tick + 1)) --trace tick.jsonl "$@" >/dev/null 2>&1 || true
  local pass
  pass=$(grep "\"tick\":$tick," tick.jsonl | tail -1 | sed 's/{"pass":\([0-9]*\).*/\1/')
  [ -n "$pass" ] || fail "no pass at tick $tick headless"
  "$z20" --headless --data "$set" --max-ticks $((tick + 1)) --shot "$pass:$file" "$@" >/dev/null 2>&1 || true
  [ -f "$file" ] || fail "no headless shot of tick $tick"
}

same_picture() {  # a, b
  [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]
}

# ---- 1. the bundled set, and a folder as content ---------------------------------
frames=300
setup alone
retroarch_as alone --max-frames=$frames --max-frames-ss --max-frames-ss-path="$work/alone.png" ||
  fail "RetroArch with the core and no content: status $? (alone.log)"
grep -q "z20: playing the game files in $set_dir" alone.log || fail "the core did not find the bundled set beside it (alone.log)"
[ -f alone.png ] || fail "RetroArch saved no screenshot"
[ "$(identify -format '%wx%h' alone.png)" = 320x200 ] || fail "the screenshot is $(identify -format '%wx%h' alone.png), not 320x200"
headless_shot "$set_dir" $frames expected.png
same_picture alone.png expected.png || fail "RetroArch's frame $frames is not the headless shot of tick $frames"
echo "alone: RetroArch's frame $frames of the bundled set is the headless shot of tick $frames"

cp -r "$set_dir" myset
setup content
retroarch_as content "$work/myset/back.pcx" --max-frames=$frames --max-frames-ss --max-frames-ss-path="$work/content.png" ||
  fail "RetroArch with a back.pcx as content: status $? (content.log)"
grep -q "z20: playing the game files in $work/myset" content.log || fail "the core did not play the content's folder"
same_picture content.png expected.png || fail "the content's folder plays otherwise than the same files bundled"
echo "content: myset/back.pcx plays its folder's files"

# ---- 2. a missing file ---------------------------------------------------------------
cp -r "$set_dir" broken
rm broken/b41.act
setup broken
status=0
retroarch_as broken "$work/broken/back.pcx" --max-frames=10 || status=$?
[ "$status" -ne 0 ] || fail "RetroArch played a set without b41.act"
grep -q "libretro ERROR" broken.log || fail "no message of the game's in RetroArch's log (broken.log)"
echo "broken: refused with: $(grep -m1 'libretro ERROR' broken.log)"

# ---- 3. the computer opponent from the core options -------------------------------
setup cpu
cat >>"$work/cpu/retroarch.cfg" <<CFG
global_core_options = "true"
core_options_path = "$work/cpu/core.opt"
CFG
printf 'z20_cpu = "both"\nz20_cpu_level = "5"\nz20_cpu_seed = "7"\n' >"$work/cpu/core.opt"
retroarch_as cpu --max-frames=$frames --max-frames-ss --max-frames-ss-path="$work/cpu.png" ||
  fail "RetroArch with the computer in the core options: status $? (cpu.log)"
grep -q "z20: the computer plays both fighters (z20_cpu=both z20_cpu_level=5 z20_cpu_seed=7)" cpu.log ||
  fail "the core's log does not say that the computer plays (cpu.log)"
headless_shot "$set_dir" $frames cpu_expected.png --cpu a:5 --cpu b:5 --cpu-seed 7
same_picture cpu.png cpu_expected.png || fail "RetroArch's frame $frames is not the headless --cpu run's tick $frames"
! same_picture cpu.png expected.png || fail "the computer's match looks like the untouched title screen"
echo "cpu: the core options' computer (both, level 5, seed 7) plays RetroArch's frame $frames as --cpu does"

# ---- 4. netplay ---------------------------------------------------------------------------
# Waits up to 10 s for the line $2 in the log $1.
await() {
  for _ in $(seq 100); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

port=$((20000 + $$ % 20000))
setup host
setup client
retroarch_as host -H --port=$port --check-frames=-10 --max-frames=100000 &
host_pid=$!
pids+=($host_pid)
await host.log "You have joined as player 1" || fail "the netplay host did not start (host.log)"
netplay_frames=400
retroarch_as client -C 127.0.0.1 --port=$port --check-frames=-10 --max-frames=$netplay_frames --max-frames-ss \
  --max-frames-ss-path="$work/client.png" &
client_pid=$!
pids+=($client_pid)
await host.log "has joined as player 2" || fail "the client did not join the host (host.log, client.log)"
# The host's player 1 (the keyboard: Enter is Start, the arrows the d-pad)
# starts the match and walks fighter A right.
window=$(timeout 10 xdotool search --sync --pid "$host_pid" --name RetroArch 2>/dev/null | head -1 || true)
[ -n "$window" ] && xdotool windowfocus "$window" 2>/dev/null || true
xdotool keydown Return
sleep 0.3
xdotool keyup Return keydown Right
status=0
wait "$client_pid" || status=$?
xdotool keyup Right
[ "$status" -eq 0 ] || fail "the netplay client: status $status (client.log)"
kill "$host_pid" 2>/dev/null || true
wait "$host_pid" 2>/dev/null || true
for side in host client; do
  if grep -i "mismatch\|desync\|savestate loading failed" "$side.log"; then
    fail "the $side reports a desync ($side.log)"
  fi
done
grep -q "You have joined as player 2" client.log || fail "the client did not play as player 2"
# The match's power bars (red) on the client's last frame: the host's Start
# reached it; fighter A, who walked right, stands at the far right.
colour_at() {  # picture, x, y: #RRGGBB
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}
[ "$(colour_at client.png 50 10)" = "#E31C24" ] || fail "the client's last frame shows no match (client.png)"
echo "netplay: $netplay_frames frames on loopback, states compared every 10 frames (a mismatch reported, not mended), no desync"
