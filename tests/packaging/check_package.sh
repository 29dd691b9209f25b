#!/bin/sh
# Installs a built tree into a temporary root, checks the files are in their
# places and that the installed binary runs a headless key script on the
# installed demo pack; then builds the .deb with CPack and checks its
# contents and dependencies (skipped when cpack or dpkg-deb is missing).
# Nothing is installed on this machine.
#
# usage: check_package.sh BUILD_DIR
set -eu

build=${1:?usage: check_package.sh BUILD_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/packview-package-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- cmake --install into a temporary root ---------------------------------
root=$work/root
if ! cmake --install "$build" --prefix "$root" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi

for f in bin/packview share/applications/packview.desktop; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
[ -x "$root/bin/packview" ] || fail "bin/packview is not executable"
if [ -f "$root/share/man/man1/packview.1.gz" ]; then
  gzip -t "$root/share/man/man1/packview.1.gz" || fail "man page is not gzip"
elif [ ! -f "$root/share/man/man1/packview.1" ]; then
  fail "share/man/man1/packview.1(.gz) is not installed"
fi
[ -d "$root/share/packview/demo" ] || fail "share/packview/demo is missing"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root/share/applications/packview.desktop" ||
    fail "the desktop entry does not validate"
fi

# The file manager's thumbnailer: its entry runs the installed packview on
# each type the MIME package defines (and the system's NFO type), and the
# command it gives draws a demo piece at the size asked.
thumbnailer=$root/share/thumbnailers/packview.thumbnailer
mime=$root/share/mime/packages/packview.xml
for f in "$thumbnailer" "$mime"; do
  [ -f "$f" ] || fail "${f#"$root"/} is not installed"
done
if [ -f "$thumbnailer" ] && [ -f "$mime" ]; then
  grep -qx '\[Thumbnailer Entry\]' "$thumbnailer" ||
    fail "the thumbnailer has no [Thumbnailer Entry] group"
  grep -qx 'TryExec=packview' "$thumbnailer" || fail "the thumbnailer's TryExec"
  exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
  case "$exec_line" in
    "packview --thumbnail %s %i %o") ;;
    *) fail "the thumbnailer's Exec is '$exec_line'" ;;
  esac
  types=$(sed -n 's/^MimeType=//p' "$thumbnailer")
  for type in $(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime") \
              text/x-nfo; do
    case ";$types" in
      *";$type;"*) ;;
      *) fail "the thumbnailer lacks $type" ;;
    esac
    # A type the system defines is not defined again.
    if [ "$type" != text/x-nfo ] && [ -f "/usr/share/mime/$type.xml" ]; then
      grep -q 'packview' "/usr/share/mime/$type.xml" ||
        fail "$type is already the system's"
    fi
  done
  if command -v update-mime-database >/dev/null 2>&1; then
    mkdir -p "$work/mime/packages"
    cp "$mime" "$work/mime/packages/packview.xml"
    update-mime-database "$work/mime" >"$work/mime.log" 2>&1 ||
      fail "update-mime-database refuses packview.xml: $(cat "$work/mime.log")"
    for type in text/x-ansi image/x-xbin; do
      [ -f "$work/mime/$type.xml" ] || fail "the MIME database lacks $type"
    done
  fi
  demo=$(find "$root/share/packview/demo" -iname '*.ans' | head -n 1)
  size=128
  command=$(printf '%s' "$exec_line" | sed "s|%s|$size|; s|%i|$demo|; s|%o|$work/thumb.png|")
  # shellcheck disable=SC2086
  PATH=$root/bin:$PATH $command </dev/null >/dev/null 2>"$work/thumb.err" ||
    fail "the thumbnailer's command failed: $(cat "$work/thumb.err")"
  if command -v file >/dev/null 2>&1; then
    file "$work/thumb.png" | grep -q "PNG image data, $size x" ||
      fail "the thumbnail is not $size wide: $(file "$work/thumb.png")"
  fi
  status=0
  printf 'no XBIN header' >"$work/bad.xb"
  "$root/bin/packview" --thumbnail 128 "$work/bad.xb" "$work/bad.png" \
    </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "the thumbnailer drew a file it cannot draw"
fi

# The installed binary runs the whole program: the menu comes up over the
# demo pack and Esc ends it with status 0.
printf 'wait 100\ntap esc\nwait 300\n' >"$work/keys"
status=0
"$root/bin/packview" --backend=headless --keys "$work/keys" \
  --frame-log "$work/frames.jsonl" "$root/share/packview/demo" \
  </dev/null >"$work/run.out" 2>"$work/run.err" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/run.err" >&2
  fail "installed packview exited with $status"
fi
grep -q '"exit":0' "$work/frames.jsonl" 2>/dev/null ||
  fail "the frame log has no final line with exit 0"
"$root/bin/packview" --help >/dev/null 2>&1 || fail "packview --help"

# The window back-end is a module loaded only when a window is wanted: the
# binary itself does not need SDL2, and the installed binary finds the
# installed module (here the prefix is not the configured one). A video
# driver that does not exist makes SDL2 refuse at once, after the module
# loaded; a module directory without the module is reported by the loader.
module=lib/packview/packview-window.so
if readelf -d "$root/bin/packview" 2>/dev/null | grep -q 'libSDL2'; then
  fail "bin/packview itself needs libSDL2"
fi
if [ -f "$build/packview-window.so" ]; then
  [ -f "$root/$module" ] || fail "$module is not installed"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u PACKVIEW_MODULE_DIR \
    SDL_VIDEODRIVER=packview-none "$root/bin/packview" --backend=window \
    "$root/share/packview/demo" </dev/null >"$work/window.out" \
    2>"$work/window.err" || status=$?
  if [ "$status" -ne 1 ] || ! grep -q 'cannot open a window' "$work/window.err"
  then
    cat "$work/window.err" >&2
    fail "installed packview --backend=window did not load $module"
  fi
  mkdir "$work/no-module"
  status=0
  PACKVIEW_MODULE_DIR=$work/no-module "$root/bin/packview" --backend=window \
    "$root/share/packview/demo" </dev/null >"$work/window.out" \
    2>"$work/window.err" || status=$?
  if [ "$status" -ne 1 ] ||
     ! grep -q "cannot load the window back-end: .*no-module" "$work/window.err"
  then
    cat "$work/window.err" >&2
    fail "a missing window module is not reported with the loader's error"
  fi
fi

# --- the .deb ---------------------------------------------------------------
if ! command -v cpack >/dev/null 2>&1 || ! command -v dpkg-deb >/dev/null 2>&1
then
  echo "SKIP: cpack or dpkg-deb is missing; the .deb is not checked"
elif [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "SKIP: $build has no CPack configuration; the .deb is not checked"
else
  if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" \
        -B "$work/deb") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB"
  else
    deb=$(find "$work/deb" -maxdepth 1 -name '*.deb' | head -n 1)
    if [ -z "$deb" ]; then
      fail "cpack made no .deb"
    else
      dpkg-deb -I "$deb" >"$work/info"
      dpkg-deb -c "$deb" >"$work/contents"
      depends=$(sed -n 's/^ *Depends: //p' "$work/info")
      echo "Depends: $depends"
      case "$depends" in
        *fonts-pc*) ;;
        *) fail "Depends lacks fonts-pc: $depends" ;;
      esac
      # Every shared library the binary and the window module need comes
      # from a package that Depends names (SDL2 only when the window
      # back-end was built).
      needed=$(readelf -d "$root/bin/packview" 2>/dev/null |
               sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
      if [ -f "$root/$module" ]; then
        needed="$needed $(readelf -d "$root/$module" 2>/dev/null |
                          sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')"
        case "$needed" in
          *libSDL2*) ;;
          *) fail "$module does not need libSDL2" ;;
        esac
      fi
      [ -n "$needed" ] || fail "readelf shows no shared library of packview"
      for pair in libSDL2:libsdl2 libarchive:libarchive libpng:libpng \
                  libfreetype:libfreetype libstdc++:libstdc++ libc.so:libc6; do
        lib=${pair%%:*}
        package=${pair#*:}
        case "$needed" in
          *"$lib"*)
            case "$depends" in
              *"$package"*) ;;
              *) fail "packview needs $lib but Depends lacks $package" ;;
            esac ;;
        esac
      done
      grep -q '^ *Section: graphics' "$work/info" || fail "Section is not graphics"
      grep -q '^ *Maintainer: .' "$work/info" || fail "no Maintainer"
      for f in ./usr/bin/packview ./usr/share/man/man1/packview.1 \
               ./usr/share/applications/packview.desktop \
               ./usr/share/thumbnailers/packview.thumbnailer \
               ./usr/share/mime/packages/packview.xml \
               ./usr/share/packview/demo/; do
        grep -q " $f" "$work/contents" || fail "the .deb lacks $f"
      done
      if [ -f "$root/$module" ]; then
        grep -q " ./usr/$module" "$work/contents" ||
          fail "the .deb lacks ./usr/$module"
      fi
    fi
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
