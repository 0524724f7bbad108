#!/usr/bin/env bash
# The Windows test run: installs mingw-w64 and Wine, builds the 32-bit Windows program and its
# test programs (preset windows), and runs them under Wine with LANG=zh_CN.UTF-8, so that the
# ANSI code page is 936, on a virtual display (xvfb-run) in a fresh Wine prefix under build/.
# The Linux demo sites and the loopback recorder run beside them as Linux processes, on
# 127.0.0.1. Fails when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

bash scripts/install-windows-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

# The Linux programs the Windows tests talk to, from the dev build.
echo "== linux: the demo sites and the recorder"
[ -f build/dev/build.ninja ] || cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs" --target pagewick-demo-sites pagewick-echo-recorder

echo "== windows: configure and build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$PWD/build/windows/wineprefix"
rm -rf "$WINEPREFIX"
echo "== wine: a fresh prefix"
wineboot -i >/dev/null 2>&1
# Windows of their own, not left to a window manager: there is none on the virtual display,
# and Wine would wait for one each time a window goes.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

# Starts a Linux server in the background of this shell (so the clean-up can stop it); its log
# is build/windows/NAME.log.
start_server() {
  local name=$1
  shift
  : >"build/windows/$name.log"  # no address from an earlier run
  "$@" >>"build/windows/$name.log" 2>&1 &
  pids+=($!)
}

# Waits until server NAME has printed "... http://127.0.0.1:PORT"; echoes 127.0.0.1:PORT.
server_address() {
  local log="build/windows/$1.log"
  for _ in $(seq 100); do
    if grep -qo 'http://127\.0\.0\.1:[0-9]*' "$log"; then
      grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | head -1 | sed 's|http://||'
      return 0
    fi
    sleep 0.1
  done
  echo "test-windows: $1 did not start" >&2
  return 1
}

start_server demo-sites build/dev/demo/pagewick-demo-sites
PAGEWICK_DEMO_HOST=$(server_address demo-sites)
PAGEWICK_DEMO_BOOKS="$PWD/build/windows/demo-books"
mkdir -p "$PAGEWICK_DEMO_BOOKS"
for id in 1001 1002 1003; do
  curl -sf "http://$PAGEWICK_DEMO_HOST/down/$id.txt" -o "$PAGEWICK_DEMO_BOOKS/$id.txt"
done
# The Windows zip as readers get it, only with its sites pointed at the demo sites (as the demo
# builds the Qt program): the package test unpacks it into a fresh folder and searches with the
# program found there.
echo "== windows: the zip, with its sites pointed at the demo sites"
cmake --preset windows -B build/windows-demo -DPAGEWICK_BUILD_TESTS=OFF \
  -DPAGEWICK_SITE_A_SEARCH_HOST="$PAGEWICK_DEMO_HOST" -DPAGEWICK_SITE_A_DOWNLOAD_HOST="$PAGEWICK_DEMO_HOST" \
  -DPAGEWICK_SITE_A_IMAGE_HOST="$PAGEWICK_DEMO_HOST" -DPAGEWICK_SITE_A_BOOK_HOST="$PAGEWICK_DEMO_HOST" \
  -DPAGEWICK_SITE_B_HOST="$PAGEWICK_DEMO_HOST" >/dev/null
rm -f build/windows-demo/pagewick-*-win32.zip
cmake --build build/windows-demo -j "$jobs" --target package >/dev/null
PAGEWICK_DEMO_PACKAGE=$(echo "$PWD"/build/windows-demo/pagewick-*-win32.zip)
export PAGEWICK_DEMO_PACKAGE

start_server recorder build/dev/tests/support/pagewick-echo-recorder
PAGEWICK_RECORDER_HOST=$(server_address recorder)
export PAGEWICK_DEMO_HOST PAGEWICK_DEMO_BOOKS PAGEWICK_RECORDER_HOST

echo "== windows: tests under Wine"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows
echo "== windows: done in $(($(date +%s) - started)) s"
