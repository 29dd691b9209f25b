#!/usr/bin/env bash
# Export speed and size against a peer converter, ansilove (Debian's
# package), over every ANSI file of a folder, both drawing whole files
# (packview --decoder=standard). In one run, each measure taken in both
# orders (packview, ansilove, ansilove, packview) and summed:
# - one process per file, as a user's script would run them;
# - the total size of the pictures, and against what optipng -o2 makes of
#   packview's (when optipng is installed);
# - packview's batch export of all the files at once, on 1, 2, 4, 8 and
#   all cores, against the loop of ansilove processes;
# - thumbnails (--thumbnail 160) against full pictures, one thread;
# - start-up: packview --version and an export of a one-line file, against
#   /bin/true, and --version against a static program (start-up to main);
# - peak resident memory of one export of a 2000-row piece, and of a batch
#   of such pieces.
# Usage: bench/export_compare.sh [PACKVIEW_BINARY] [FOLDER]
#
# bench/export_compare.sh --batch-500 [PACKVIEW_BINARY] [FOLDER] [BASELINE]
# measures how the batch export scales instead: a batch of 500 real files
# (every file under FOLDER that packview exports, all formats, repeated
# under other names up to 500) on 1, 2, 4, 8 and 15 threads (--jobs, each
# run pinned to the cores that were the least busy just before it when
# taskset is there), best of three rounds taken in turns with the BASELINE
# build when one is named, the 15-thread / 1-thread speed-up (aim >= 10x),
# whether the pictures are the same bytes on every thread count, and the
# loop of ansilove processes over the same files against the 15-thread
# batch (aim >= 40x).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --batch-500 ]]; then
  shift
  binary=${1:-build/release/packview}
  folder=${2:-${PACKVIEW_CORPUS:-../shared/corpus}}
  baseline=${3:-}
  [[ -x $binary ]] || { echo "export_compare: no $binary (build it first)" >&2; exit 1; }
  [[ -d $folder ]] || { echo "export_compare: no folder $folder" >&2; exit 1; }
  [[ -z $baseline || -x $baseline ]] || { echo "export_compare: no $baseline" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mapfile -d '' found < <(find "$folder" -type f -print0 | sort -z)
  exported=()
  for f in "${found[@]}"; do
    if "$binary" --decoder=standard --export "$f" "$work/one.png" >/dev/null 2>&1; then
      exported+=("$f")
    fi
  done
  [[ ${#exported[@]} -gt 0 ]] || { echo "export_compare: nothing under $folder exports" >&2; exit 1; }
  mkdir "$work/in"
  files=()
  for i in $(seq 0 499); do
    f=${exported[$((i % ${#exported[@]}))]}
    files+=("$work/in/$(printf %03d "$i")-$(basename "$f")")
    cp "$f" "${files[-1]}"
  done
  echo "files: 500, the ${#exported[@]} files under $folder that export, repeated under other names ($(du -sb "$work/in" | cut -f1) bytes)"
  idlest() {  # idlest N: the N cores the least busy over the last 0.3 s
    local before after
    before=$(grep '^cpu[0-9]' /proc/stat)
    sleep 0.3
    after=$(grep '^cpu[0-9]' /proc/stat)
    paste <(echo "$before") <(echo "$after") |
      awk '{ n = NF / 2; busy = 0; all = 0
             for (i = 2; i <= n; ++i) { d = $(i + n) - $i; all += d; if (i != 5 && i != 6) busy += d }
             print (all ? busy / all : 0), substr($1, 4) }' |
      sort -g | head -"$1" | awk '{ print $2 }' | paste -sd,
  }
  pin=()
  run_batch() {  # run_batch BINARY JOBS OUT: seconds of one batch
    local start
    rm -rf "$3"
    start=$(date +%s.%N)
    "${pin[@]}" "$1" --decoder=standard --jobs "$2" --export "${files[@]}" "$3/" >/dev/null 2>&1 || true
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }'
  }
  least() { printf '%s\n' "$@" | sort -g | head -1; }
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  builds=("$binary")
  [[ -z $baseline ]] || builds+=("$baseline")
  declare -A best
  identical=yes
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for jobs in 1 2 4 8 15; do
    for b in "${!builds[@]}"; do best[$b,$jobs]=; done
    for round in 1 2 3; do
      pin=()
      if command -v taskset >/dev/null; then
        pin=(taskset -c "$(idlest "$jobs")")
      fi
      for b in "${!builds[@]}"; do
        t=$(run_batch "${builds[$b]}" "$jobs" "$work/out-$b-$jobs")
        best[$b,$jobs]=$(least "$t" ${best[$b,$jobs]})
      done
    done
    [[ $jobs == 1 ]] || diff -r -q "$work/out-0-1" "$work/out-0-$jobs" >/dev/null || identical=no
    line="figure export batch of 500, $jobs threads: $(printf %.3f "${best[0,$jobs]}") s, speed-up over 1 thread $(ratio "${best[0,1]}" "${best[0,$jobs]}")x"
    [[ -z $baseline ]] || line+="; $baseline: $(printf %.3f "${best[1,$jobs]}") s, $(ratio "${best[1,1]}" "${best[1,$jobs]}")x"
    echo "$line"
  done
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  r=$(ratio "${best[0,1]}" "${best[0,15]}")
  echo "figure export batch of 500, 15 threads / 1 thread: ${r}x (aim >= 10x: $(awk -v r="$r" 'BEGIN { print (r >= 10 ? "met" : "NOT MET") }'))"
  if [[ -n $baseline ]]; then
    echo "figure export batch of 500, $baseline 15 threads / 1 thread: $(ratio "${best[1,1]}" "${best[1,15]}")x"
    [[ $(diff -r -q "$work/out-0-1" "$work/out-1-1" >/dev/null && echo same) == same ]] ||
      echo "figure export batch of 500: the pictures differ from $baseline's"
  fi
  echo "figure export batch of 500, pictures the same bytes on 1 to 15 threads: $identical"
  if command -v ansilove >/dev/null; then
    start=$(date +%s.%N)
    mkdir -p "$work/ansilove"
    i=0
    for f in "${files[@]}"; do
      i=$((i + 1))
      ansilove -q -o "$work/ansilove/$i.png" "$f" >/dev/null 2>&1 || true
    done
    peer=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    r=$(ratio "$peer" "${best[0,15]}")
    echo "figure export batch of 500, ansilove loop $(printf %.2f "$peer") s / 15-thread batch: ${r}x (aim >= 40x: $(awk -v r="$r" 'BEGIN { print (r >= 40 ? "met" : "NOT MET") }'))"
  fi
  exit 0
fi
binary=${1:-build/release/packview}
folder=${2:-${PACKVIEW_CORPUS:-../shared/corpus}}
[[ -x $binary ]] || { echo "export_compare: no $binary (build it first)" >&2; exit 1; }
[[ -d $folder ]] || { echo "export_compare: no folder $folder" >&2; exit 1; }
if ! command -v ansilove >/dev/null; then
  echo "export_compare: ansilove is not installed (apt-get install ansilove)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -d '' files < <(find "$folder" -type f -iname '*.ans' -print0 | sort -z)
echo "files: ${#files[@]} ANSI files under $folder"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

loop() {  # loop NAME COMMAND...: converts every file, one process each
  local name=$1 start i=0
  shift
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name"
  start=$(now)
  for f in "${files[@]}"; do
    i=$((i + 1))
    "$@" "$f" "$work/$name/$i.png" >/dev/null 2>&1 || true
  done
  seconds "$start" "$(now)"
}
packview_export() { "$binary" --decoder=standard --export "$1" "$2"; }
ansilove_export() { ansilove -q -o "$2" "$1"; }
batch() {  # batch NAME OPTION...: one packview over every file
  local name=$1 start
  shift
  rm -rf "${work:?}/$name"
  start=$(now)
  "$binary" --decoder=standard "$@" --export "${files[@]}" "$work/$name/" \
    >/dev/null 2>&1 || true
  seconds "$start" "$(now)"
}

ours1=$(loop packview packview_export)
peer1=$(loop ansilove ansilove_export)
peer2=$(loop ansilove ansilove_export)
ours2=$(loop packview packview_export)
ours=$(sum "$ours1" "$ours2")
peer=$(sum "$peer1" "$peer2")
n=${#files[@]}
printf 'figure export one process a file, packview: %.2f ms a file\n' \
  "$(awk -v t="$ours" -v n="$n" 'BEGIN { print 1000 * t / (2 * n) }')"
printf 'figure export one process a file, ansilove: %.2f ms a file\n' \
  "$(awk -v t="$peer" -v n="$n" 'BEGIN { print 1000 * t / (2 * n) }')"
r=$(ratio "$peer" "$ours")
echo "figure export ansilove / packview, one process a file: ${r}x (aim >= 6x: $(awk -v r="$r" 'BEGIN { print (r >= 6 ? "met" : "NOT MET") }'))"

ours_bytes=$(du -sb "$work/packview" | cut -f1)
peer_bytes=$(du -sb "$work/ansilove" | cut -f1)
echo "figure export PNG bytes, packview: $ours_bytes"
echo "figure export PNG bytes, ansilove: $peer_bytes"
echo "figure export PNG bytes packview / ansilove: $(ratio "$ours_bytes" "$peer_bytes") (aim <= 0.95: $(awk -v a="$ours_bytes" -v b="$peer_bytes" 'BEGIN { print (a <= 0.95 * b ? "met" : "NOT MET") }'))"
if command -v optipng >/dev/null; then
  # optipng keeps a picture it cannot make smaller, so this is at most 1.
  mkdir -p "$work/optipng"
  find "$work/packview" -name '*.png' -print0 |
    xargs -0 -P "$(nproc)" -I{} optipng -quiet -o2 -dir "$work/optipng" {} \
      >/dev/null 2>&1 || true
  opt_bytes=$(du -sb "$work/optipng" | cut -f1)
  echo "figure export PNG bytes, optipng -o2 of packview's: $opt_bytes"
  echo "figure export PNG bytes packview / optipng -o2: $(ratio "$ours_bytes" "$opt_bytes") (aim <= 1.05: $(awk -v a="$ours_bytes" -v b="$opt_bytes" 'BEGIN { print (a <= 1.05 * b ? "met" : "NOT MET") }'))"
fi

all=$(batch batch-all)
peer3=$(loop ansilove ansilove_export)
all=$(sum "$all" "$(batch batch-all)")
peer_loop=$(sum "$peer3" "$peer1")
cores=$(nproc)
r=$(ratio "$peer_loop" "$all")
echo "figure export batch, all $cores cores: $(ratio "$all" 2) s; ansilove loop / batch: ${r}x (aim >= 30x with 8 or more cores: $(awk -v r="$r" -v c="$cores" 'BEGIN { print (c < 8 ? "not applicable" : r >= 30 ? "met" : "NOT MET") }'))"
one=""
for jobs in 1 2 4 8; do
  t=$(batch "batch-$jobs" --jobs "$jobs")
  [[ -n $one ]] || one=$t
  echo "figure export batch, $jobs threads: $t s, speed-up over 1 thread $(ratio "$one" "$t")x"
done

full=$(batch full --jobs 1)
thumb=$(batch thumb --jobs 1 --thumbnail 160)
thumb=$(sum "$thumb" "$(batch thumb --jobs 1 --thumbnail 160)")
full=$(sum "$full" "$(batch full --jobs 1)")
r=$(ratio "$thumb" "$full")
echo "figure export thumbnails / full pictures, one thread: ${r}x (aim <= 1.5x: $(awk -v r="$r" 'BEGIN { print (r <= 1.5 ? "met" : "NOT MET") }'))"

printf 'x\r\n' >"$work/one.ans"
per_run() {  # per_run COMMAND...: mean ms of 200 runs
  local start i
  start=$(now)
  for i in $(seq 200); do "$@" >/dev/null 2>&1 || true; done
  awk -v t="$(seconds "$start" "$(now)")" 'BEGIN { printf "%.2f", t * 1000 / 200 }'
}
echo "figure export start-up, /bin/true: $(per_run /bin/true) ms"
echo "figure export start-up, packview --version: $(per_run "$binary" --version) ms"
# Start-up to main: --version less a statically linked program that prints a
# line, which the loader has nothing to do for (both pay fork and exec). A
# mean takes every burst of load from other processes; the medians of runs
# spawned directly, taken in turns, are steadier.
cat >"$work/line.c" <<'C'
#include <stdio.h>
int main(void) { puts("x"); return 0; }
C
cat >"$work/median.c" <<'C'
/* median N PROGRAM ARGS...: median wall ms of N runs, spawn to exit */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
extern char **environ;
static int less(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}
int main(int argc, char **argv) {
  int n = atoi(argv[1]), status;
  double *ms = malloc(sizeof *ms * n);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (int i = 0; i < n; ++i) {
    struct timespec a, b;
    pid_t pid;
    clock_gettime(CLOCK_MONOTONIC, &a);
    if (posix_spawn(&pid, argv[2], &quiet, NULL, argv + 2, environ)) return 1;
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &b);
    ms[i] = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
  }
  qsort(ms, n, sizeof *ms, less);
  printf("%.3f\n", ms[n / 2]);
  return 0;
}
C
if cc -O2 -static -o "$work/line" "$work/line.c" 2>/dev/null &&
   cc -O2 -o "$work/median" "$work/median.c" 2>/dev/null; then
  ours=() floor=()
  for turn in 1 2 3; do
    ours+=("$("$work/median" 201 "$binary" --version)")
    floor+=("$("$work/median" 201 "$work/line")")
  done
  least() { printf '%s\n' "$@" | sort -g | head -1; }
  a=$(least "${ours[@]}") b=$(least "${floor[@]}")
  to_main=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a - b }')
  echo "figure export start-up to main (median packview --version $a ms less a static program's $b ms): $to_main ms (aim < 1 ms: $(awk -v t="$to_main" 'BEGIN { print (t < 1 ? "met" : "NOT MET") }'))"
fi
echo "figure export start-up, packview --export of one line: $(per_run "$binary" --export "$work/one.ans" "$work/one.png") ms"
echo "figure export start-up, ansilove of one line: $(per_run ansilove -q -o "$work/one-peer.png" "$work/one.ans") ms"

# A 2000-row piece as wide as the standard decoding draws (255 columns).
LC_ALL=C awk 'BEGIN { for (r = 0; r < 2100; ++r) { printf "\033[%d;%dm", 30 + r % 8, 40 + (r / 8) % 8; for (c = 0; c < 255; ++c) printf "%c", 176 + (r + c) % 3; printf "\r\n" } }' \
  >"$work/tall.ans"
tall_record() {  # a SAUCE record saying 255 columns
  printf '\032SAUCE00'
  head -c 87 /dev/zero
  printf '\001\001\377\000'
  head -c 30 /dev/zero
}
tall_record >>"$work/tall.ans"
kib=$(/usr/bin/time -f %M "$binary" --decoder=standard --export "$work/tall.ans" "$work/tall.png" 2>&1 >/dev/null | tail -1)
size=$(python3 -c 'import struct, sys; w, h = struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24]); print(f"{w}x{h}")' "$work/tall.png" 2>/dev/null || echo "not written")
echo "figure export peak memory, one 2000-row piece ($size): $((kib / 1024)) MiB (aim < 32 MiB: $([[ $kib -lt 32768 ]] && echo met || echo NOT MET))"
mkdir -p "$work/talls"
for i in $(seq 32); do cp "$work/tall.ans" "$work/talls/T$i.ANS"; done
for jobs in 1 8; do
  kib=$(/usr/bin/time -f %M "$binary" --decoder=standard --jobs $jobs --export "$work/talls" "$work/talls-out-$jobs/" 2>&1 >/dev/null | tail -1)
  echo "figure export peak memory, batch of 32 such pieces on $jobs threads: $((kib / 1024)) MiB"
done
