#!/usr/bin/env bash
# The window back-end's whole-process CPU time under a virtual X server:
# 10 s idle in the menu, then 10 s of continuous scrolling in the viewer.
# Needs Xvfb and xdotool. Usage: bench/window_cpu.sh [PACKVIEW_BINARY]
# Under Xvfb there is no GPU: Mesa draws the window on the CPU (llvmpipe
# threads), so the figures include that work; the main thread's share is
# packview's own.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/release/packview}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window_cpu: $tool is missing" >&2; exit 1; }
done
[[ -x $binary ]] || { echo "window_cpu: no $binary (build it first)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
packview_pid=
cleanup() {
  [[ -n $packview_pid ]] && kill "$packview_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A tall piece to scroll through: 200 rows of colours and shades.
mkdir "$work/art"
for ((row = 0; row < 200; row++)); do
  printf '\033[%d;%dm row %03d \333\262\261\260\333\262\261\260\333\262\261\260\033[0m\r\n' \
    $((30 + row % 8)) $((40 + row / 8 % 8)) "$row"
done >"$work/art/TALL.ANS"

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

"$binary" --backend=window "$work/art" >"$work/packview.log" 2>&1 &
packview_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^packview' | head -n1)
xdotool windowfocus --sync "$window"
sleep 2  # the menu slides in

ticks() { awk '{print $14 + $15}' "/proc/$packview_pid/stat"; }
main_ticks() { awk '{print $14 + $15}' "/proc/$packview_pid/task/$packview_pid/stat"; }
hz=$(getconf CLK_TCK)
report() {  # label, ticks over the run, main-thread ticks, seconds
  awk -v l="$1" -v t="$2" -v m="$3" -v s="$4" -v hz="$hz" 'BEGIN {
    printf "%-22s %5.2f%% of a core (main thread %5.2f%%)\n", l,
           100 * t / hz / s, 100 * m / hz / s }'
}

t0=$(ticks); m0=$(main_ticks)
sleep 10
t1=$(ticks); m1=$(main_ticks)
report "idle in the menu:" $((t1 - t0)) $((m1 - m0)) 10

xdotool key Return
sleep 1
t0=$(ticks); m0=$(main_ticks)
for _ in 1 2 3 4; do
  xdotool keydown Down; sleep 1.25; xdotool keyup Down
  xdotool keydown Up; sleep 1.25; xdotool keyup Up
done
t1=$(ticks); m1=$(main_ticks)
report "scrolling the viewer:" $((t1 - t0)) $((m1 - m0)) 10

xdotool key Escape
sleep 0.5
xdotool key Escape
for _ in $(seq 100); do kill -0 "$packview_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$packview_pid" 2>/dev/null; then
  echo "window_cpu: packview did not end on Esc" >&2
  exit 1
fi
wait "$packview_pid" && packview_pid=
