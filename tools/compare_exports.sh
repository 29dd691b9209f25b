#!/usr/bin/env bash
# Exports every file listed on standard input (one path a line) with two
# packview binaries, in both decoding modes, and compares the pictures by
# their decoded pixels (tools/png_pixels.py), not their bytes, so that a
# change of PNG encoding can be checked to leave every picture as it was.
# Usage: tools/compare_exports.sh OLD_PACKVIEW NEW_PACKVIEW < LIST
# Prints PIXELS IDENTICAL, or each difference, and exits 1 on one.
set -euo pipefail
old=$1 new=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t files
export old new work
one() {  # one INDEX FILE: exports FILE with both, prints its verdict
  local i=$1 f=$2 mode a b
  for mode in classic standard; do
    a=0 b=0
    "$old" --decoder=$mode --export "$f" "$work/$i-$mode-old.png" \
      >/dev/null 2>&1 || a=$?
    "$new" --decoder=$mode --export "$f" "$work/$i-$mode-new.png" \
      >/dev/null 2>&1 || b=$?
    if [[ $a != "$b" ]]; then
      echo "status $a, now $b: $mode $f"
    elif [[ -f $work/$i-$mode-old.png ]]; then
      if [[ $(python3 "$here/png_pixels.py" "$work/$i-$mode-old.png" | cut -d' ' -f1,2) != \
            $(python3 "$here/png_pixels.py" "$work/$i-$mode-new.png" | cut -d' ' -f1,2) ]]; then
        echo "pixels differ: $mode $f"
      fi
      rm -f "$work/$i-$mode-old.png" "$work/$i-$mode-new.png"
    fi
  done
}
export -f one
export here
for i in "${!files[@]}"; do printf '%s\0%s\0' "$i" "${files[$i]}"; done |
  xargs -0 -n2 -P"$(( $(nproc) < 8 ? $(nproc) : 8 ))" bash -c 'one "$0" "$1"' \
  >"$work/report.txt"
echo "compared ${#files[@]} files in both modes"
if [[ -s $work/report.txt ]]; then
  sort "$work/report.txt"
  exit 1
fi
echo "PIXELS IDENTICAL"
