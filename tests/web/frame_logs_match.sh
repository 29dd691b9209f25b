#!/bin/sh
# frame_logs_match.sh NATIVE PACKVIEW_JS SOURCE_DIR WORK_DIR
# Runs the native packview and packview.js under Node on the same packs and
# key scripts and requires the two frame logs to be the same bytes. Exit 77
# (skipped) when there is no native build to compare with.
set -eu
native=$1 wasm=$2 source=$3 work=$4
if [ ! -x "$native" ]; then
  echo "no native packview at '$native' (build the debug preset first)" >&2
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
demo=$source/examples/demo

# name|decoder|key script, commands separated by ';'; a decoder of
# "modern" runs modern mode with its standard decoding, on the demo pack and
# on a folder with a sub-folder.
cases='menu|classic|wait 100;tap down;wait 8;tap down;wait 8;tap pgdn;wait 8;tap up;wait 8;tap esc;wait 300
scroll|classic|wait 100;tap down;wait 8;tap down;wait 8;tap enter;wait 60;press down;wait 200;release down;wait 100;press up;wait 120;release up;wait 80;tap esc;wait 40;tap esc;wait 300
scroll|standard|wait 100;tap down;wait 8;tap down;wait 8;tap enter;wait 60;press down;wait 200;release down;wait 100;press up;wait 120;release up;wait 80;tap esc;wait 40;tap esc;wait 300
colours|classic|wait 100;tap f6;wait 8;tap f6;wait 8;tap enter;wait 60;tap f6;wait 20;tap f6;wait 20;tap enter;wait 30;tap f6;wait 8;tap esc;wait 300
every_entry|standard|wait 100;tap enter;wait 50;tap esc;wait 30;tap down;wait 8;tap enter;wait 50;tap esc;wait 30;tap down;wait 8;tap enter;wait 50;tap esc;wait 30;tap down;wait 8;tap enter;wait 50;tap enter;wait 30;tap down;wait 8;tap enter;wait 50;tap esc;wait 30;tap esc;wait 300
menu|modern|wait 100;tap down;wait 8;tap down;wait 8;tap tab;wait 30;tap tab;wait 8;tap end;wait 8;tap enter;wait 60;press down;wait 120;release down;wait 40;tap esc;wait 40;tap esc;wait 300
slideshow|modern|wait 100;tap s;wait 700;tap esc;wait 40;tap esc;wait 300
tree|modern|wait 100;tap enter;wait 30;tap enter;wait 60;tap esc;wait 30;tap down;wait 8;tap enter;wait 60;tap esc;wait 30;tap backspace;wait 30;tap down;wait 8;tap enter;wait 60;tap esc;wait 30;tap esc;wait 300'

# The tree: a sub-folder beside a piece. (packview.js opens no zips: under
# Node it has no zip library; the page unpacks them itself.)
tree=$work/tree
mkdir -p "$tree/sub"
cp "$demo/SKYLINE.ANS" "$demo/SCREEN.BIN" "$tree/sub/"
cp "$demo/PACKLOGO.ANS" "$tree/"

failed=0
compared=0
while IFS='|' read -r name decoder script; do
  run=$work/$name-$decoder
  printf '%s\n' "$script" | tr ';' '\n' >"$run.keys"
  for side in native wasm; do
    if [ $side = native ]; then
      set -- "$native"
    else
      set -- node --no-experimental-fetch "$wasm"
    fi
    status=0
    mode="--decoder=$decoder" shown=$demo
    if [ "$decoder" = modern ]; then
      mode=--modern
      [ "$name" = tree ] && shown=$tree
    fi
    HOME=$work XDG_CONFIG_HOME=$work "$@" --backend=headless "$mode" \
      --keys "$run.keys" --frame-log "$run.$side.log" "$shown" \
      >"$run.$side.out" 2>&1 || status=$?
    echo "$status" >>"$run.$side.out"
  done
  compared=$((compared + 1))
  if ! cmp -s "$run.native.log" "$run.wasm.log" ||
     ! cmp -s "$run.native.out" "$run.wasm.out"; then
    echo "$name ($decoder): packview.js differs from the native build" >&2
    cmp "$run.native.log" "$run.wasm.log" >&2 || true
    diff "$run.native.out" "$run.wasm.out" >&2 || true
    failed=1
  elif [ ! -s "$run.native.log" ]; then
    echo "$name ($decoder): no frames were logged" >&2
    failed=1
  fi
done <<EOF_CASES
$cases
EOF_CASES
[ $failed -eq 0 ] && echo "frame logs of $compared runs are the same bytes"
exit $failed
