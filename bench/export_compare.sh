#!/usr/bin/env bash
# Export speed against a peer converter: converts every ANSI file of a folder
# to PNG, once with packview --export and once with ansilove (Debian's
# ansilove package), one process per file as a user's script would, and
# prints the wall time of each and their ratio.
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

run() {  # run NAME COMMAND...: times converting every file, prints seconds
  local name=$1 start end i=0
  shift
  mkdir -p "$work/$name"
  start=$(date +%s.%N)
  for f in "${files[@]}"; do
    i=$((i + 1))
    "$@" "$f" "$work/$name/$i.png" >/dev/null 2>&1 || true
  done
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' 
}
packview_export() { "$binary" --export "$1" "$2"; }
ansilove_export() { ansilove -q -o "$2" "$1"; }

ours=$(run packview packview_export)
peer=$(run ansilove ansilove_export)
printf 'figure export packview --export: %.2f s\n' "$ours"
printf 'figure export ansilove: %.2f s\n' "$peer"
printf 'figure export ansilove / packview: %.2fx\n' \
  "$(awk -v a="$peer" -v b="$ours" 'BEGIN { print a / b }')"
