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
set -euo pipefail
cd "$(dirname "$0")/.."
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
