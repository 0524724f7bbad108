#!/usr/bin/env bash
# package_check.sh BUILD SOURCE: makes the Debian package of the build with CPack and checks it
# as a Debian user would meet it: named and versioned by Debian's conventions, dependencies from
# dpkg-shlibdeps, the manual page in English and in Chinese, no lintian errors, and the program
# taken out of it with dpkg-deb starts and shows its window on a virtual desktop (the window
# manager sees it viewable), then ends with 0 when the window is closed.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  stop_virtual_desktop
  rm -rf "$work"
}
# shellcheck source=../../scripts/virtual-desktop.sh
source "$source/scripts/virtual-desktop.sh"
trap cleanup EXIT
fail() {
  echo "package_check: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null) || fail "cpack failed"
deb="$work/out/pagewick_1.0.0.0-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work/out")"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libcurl4 libc6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# The manual page in both languages, each where man looks for it.
contents=$(dpkg-deb -c "$deb")
for page in usr/share/man/man1/pagewick.1.gz usr/share/man/zh_CN/man1/pagewick.1.gz; do
  [[ $contents == *"./$page"* ]] || fail "the package lacks $page"
done

echo "== lintian"
lintian_status=0
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"

dpkg-deb -x "$deb" "$work/root"
start_virtual_desktop 640x480 || fail "no virtual desktop"
# The window must reach the X display, whatever platform the caller's environment names (a
# developer may run the suite with QT_QPA_PLATFORM=offscreen for the window tests).
QT_QPA_PLATFORM=xcb timeout 60 "$work/root/usr/bin/pagewick" &
program=$!
shown=
for _ in $(seq 300); do
  if xwininfo -name Pagewick 2>/dev/null | grep -q "Map State: IsViewable"; then
    shown=yes
    break
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || fail "the program from the package showed no window"
echo "== the window is shown; closing it"
wmctrl -c Pagewick
status=0
wait "$program" || status=$?
program=
[ "$status" -eq 0 ] || fail "the program ended with $status after its window was closed"
echo "package_check: $(basename "$deb") is sound"
