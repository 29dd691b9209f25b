#!/bin/sh
# Fuzzes every target at once for SECONDS: new inputs go to
# WORK/TARGET/corpus, a crashing input to WORK/TARGET as crash-*, the seeds
# in SEEDS/TARGET are only read. Each target's report goes to
# WORK/TARGET/fuzz.log; a failing target's report is shown.
#   sh run_fuzzers.sh SECONDS WORK SEEDS FUZZER...
set -u
if [ $# -lt 4 ]; then
  echo "usage: $0 SECONDS WORK SEEDS FUZZER..." >&2
  exit 2
fi
seconds=$1 work=$2 seeds=$3
shift 3

jobs=
for fuzzer in "$@"; do
  name=$(basename "$fuzzer")
  mkdir -p "$work/$name/corpus" || exit 1
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$name/" \
    "$work/$name/corpus" "$seeds/$name" >"$work/$name/fuzz.log" 2>&1 &
  jobs="$jobs $!:$name"
done

failed=0
for job in $jobs; do
  pid=${job%%:*} name=${job#*:}
  if wait "$pid"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' \
             "$work/$name/fuzz.log")
    echo "fuzz_$name: ${runs:-?} runs in $seconds s, no fault"
  else
    status=$?
    failed=1
    echo "fuzz_$name failed ($status); inputs in $work/$name" >&2
    tail -n 60 "$work/$name/fuzz.log" >&2
  fi
done
exit $failed
