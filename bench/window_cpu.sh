#!/usr/bin/env bash
# What the window process costs under a virtual X server, for each way of
# presenting (PACKVIEW_PRESENT=surface or renderer) at scale 1 and 2: peak
# resident memory, most threads seen, CPU time over 10 s idle in the menu and
# over 10 s of continuous scrolling in the viewer. CPU time is the scheduler's
# own count (/proc/PID/task/*/schedstat, nanoseconds), not clock ticks: a
# tick is a tenth of a percent of 10 s, too coarse for the idle figure. For
# scale, the last column is what a process that does nothing but sleep to 70
# deadlines a second (a perl loop) costs over the same 10 s idle.
# Needs Xvfb and xdotool. Usage: bench/window_cpu.sh [PACKVIEW_BINARY [PATH...]]
# where each PATH is surface or renderer (default: both).
# Under Xvfb there is no GPU: on the renderer path Mesa draws the window on
# the CPU (llvmpipe threads), so its figures include that work; the main
# thread's share is packview's own.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/release/packview}
shift || true
paths=("$@")
[[ ${#paths[@]} -gt 0 ]] || paths=(surface renderer)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window_cpu: $tool is missing" >&2; exit 1; }
done
[[ -x $binary ]] || { echo "window_cpu: no $binary (build it first)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
packview_pid=
sleeper_pid=
cleanup() {
  [[ -n $packview_pid ]] && kill "$packview_pid" 2>/dev/null || true
  [[ -n $sleeper_pid ]] && kill "$sleeper_pid" 2>/dev/null || true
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

# Nanoseconds on a CPU: of every thread of a process (packview's unless
# named), and of packview's main thread.
cpu_ns() {
  cat /proc/"${1:-$packview_pid}"/task/*/schedstat | awk '{t += $1} END {printf "%d\n", t}'
}
main_cpu_ns() { awk '{print $1}' "/proc/$packview_pid/task/$packview_pid/schedstat"; }
start_sleeper() {
  perl -MTime::HiRes=clock_gettime,clock_nanosleep,CLOCK_MONOTONIC,TIMER_ABSTIME -e '
    my $next = clock_gettime(CLOCK_MONOTONIC);
    while (1) { $next += 1 / 70; clock_nanosleep(CLOCK_MONOTONIC, $next * 1e9, TIMER_ABSTIME) }' &
  sleeper_pid=$!
}
threads() { awk '/^Threads:/ {print $2}' "/proc/$packview_pid/status"; }
most_threads=0
# Sleeps `1` seconds in steps of a quarter, noting the most threads seen.
watch_for() {
  local steps=$(($1 * 4))
  for ((i = 0; i < steps; i++)); do
    local n
    n=$(threads)
    ((n > most_threads)) && most_threads=$n
    sleep 0.25
  done
}
percent() { awk -v t="$1" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / 1e9 / s }'; }

start_xvfb() {  # screen size
  rm -f "$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  export DISPLAY=:$(head -n1 "$work/display")
}
stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}

printf '%-9s %-5s %9s %7s %22s %22s %14s\n' path scale "peak RSS" threads \
  "idle (main thread)" "scrolling (main)" "70 Hz sleep"
# A 1280x1024 screen gives a window at scale 1, 1600x1200 one at scale 2.
for screen in 1280x1024 1600x1200; do
  start_xvfb "$screen"
  for path in "${paths[@]}"; do
    PACKVIEW_PRESENT=$path "$binary" --backend=window "$work/art" \
      >"$work/packview.log" 2>&1 &
    packview_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^packview' | head -n1)
    xdotool windowfocus --sync "$window"
    width=$(xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH/ {print $2}')
    most_threads=0
    start_sleeper
    watch_for 2  # the menu slides in

    t0=$(cpu_ns); m0=$(main_cpu_ns); s0=$(cpu_ns "$sleeper_pid")
    watch_for 10
    t1=$(cpu_ns); m1=$(main_cpu_ns); s1=$(cpu_ns "$sleeper_pid")
    idle="$(percent $((t1 - t0)) 10)% ($(percent $((m1 - m0)) 10)%)"
    floor="$(percent $((s1 - s0)) 10)%"
    kill "$sleeper_pid"
    wait "$sleeper_pid" 2>/dev/null || true
    sleeper_pid=

    xdotool key Return
    watch_for 1
    t0=$(cpu_ns); m0=$(main_cpu_ns)
    for _ in 1 2 3 4; do
      xdotool keydown Down; watch_for 1; sleep 0.25; xdotool keyup Down
      xdotool keydown Up; watch_for 1; sleep 0.25; xdotool keyup Up
    done
    t1=$(cpu_ns); m1=$(main_cpu_ns)
    scrolling="$(percent $((t1 - t0)) 10)% ($(percent $((m1 - m0)) 10)%)"
    rss=$(awk '/^VmHWM:/ {printf "%.1f MB", $2 / 1024}' "/proc/$packview_pid/status")
    printf '%-9s %-5s %9s %7s %22s %22s %14s\n' "$path" $((width / 640)) "$rss" \
      "$most_threads" "$idle" "$scrolling" "$floor"

    xdotool key Escape
    sleep 0.5
    xdotool key Escape
    for _ in $(seq 100); do kill -0 "$packview_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$packview_pid" 2>/dev/null; then
      echo "window_cpu: packview did not end on Esc" >&2
      exit 1
    fi
    wait "$packview_pid" && packview_pid=
  done
  stop_xvfb
done

