#!/usr/bin/env bash
# Measures what the window costs: CPU time and peak memory of z20 playing a
# scripted match in a 960x600 window on Xvfb (SDL's dummy sound driver, and
# muted), and the X server's CPU time for it. Not a test: prints figures.
# Usage: measure_cost.sh Z20 TESTSET [TICKS]   (TICKS: 364, about 20 s)
set -euo pipefail
z20=$1 testset=$2 ticks=${3:-364}
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
"$testset" set
# Space, then fighter A walks right and back while B walks left.
printf '5 39\n8 b9\n40 2f\n100 af\n120 4f\n180 cf\n200 2d\n260 ad\n' >match.keys

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s display ] && break
  sleep 0.1
done
export DISPLAY=:$(cat display) SDL_AUDIODRIVER=dummy

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
for extra in "--mute" ""; do
  x0=$(cpu_ticks "$xvfb_pid")
  /usr/bin/time -f "%U %S %e %M" -o time.txt "$z20" --data set --square-pixels --scale 3 $extra \
    --keys match.keys --max-ticks "$ticks" >/dev/null 2>&1 || true
  x1=$(cpu_ticks "$xvfb_pid")
  read -r user sys wall rss < <(tail -1 time.txt)
  # The last 3 s are the final screen held up, the process idle.
  awk -v u="$user" -v s="$sys" -v w="$wall" -v r="$rss" -v x=$((x1 - x0)) -v hz="$hz" -v what="${extra:-sound on}" \
    'BEGIN { printf "%-9s z20 %.2f s CPU in %.1f s (%.1f%% of a core), peak RSS %.1f MB; Xvfb %.1f%%\n",
             what, u + s, w, 100 * (u + s) / w, r / 1024, 100 * x / hz / w }'
done
