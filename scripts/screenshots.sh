#!/usr/bin/env bash
# The README's pictures, taken from the running program: builds Pagewick against the demo sites
# (as scripts/run.sh does), serves them through a relay that slows their answers, and on a
# virtual desktop with a window manager (Xvfb and openbox) lets pagewick-tour carry out one
# search and download of a large book, which photographs the window, the question "是否下载" and
# the progress window of the download (when the program shows one). Run it again whenever the
# window changes:
#   bash scripts/screenshots.sh [FOLDER]     (default: docs/images)
# QT_SCALE_FACTOR passes through, to look at the window magnified:
#   QT_SCALE_FACTOR=2 bash scripts/screenshots.sh /tmp/pagewick-x2
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

out=${1:-docs/images}
build=build/demo
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release -B "$build" -DPAGEWICK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target pagewick-demo-sites

# shellcheck source=virtual-desktop.sh
source scripts/virtual-desktop.sh
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_virtual_desktop
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a server that prints "... on http://HOST" first (in the background) and echoes HOST.
first_host() {
  for _ in $(seq 100); do
    if grep -q ' on http://' "$1"; then
      sed -n 's|.* on http://||p' "$1" | head -n 1
      return 0
    fi
    sleep 0.1
  done
  cat "$1" >&2
  return 1
}

# The demo sites on any free port, and in front of them a relay that passes their answers on at
# 4 MiB/s, so that the download of the large book lasts a few seconds and its progress window
# shows. The program asks the relay.
"$build/demo/pagewick-demo-sites" 0 >"$work/sites.log" 2>&1 &
pids+=($!)
sites=$(first_host "$work/sites.log") || { echo "screenshots: the demo sites did not start" >&2; exit 1; }
python3 scripts/slow-relay.py "${sites##*:}" $((4 << 20)) >"$work/relay.log" 2>&1 &
pids+=($!)
host=$(first_host "$work/relay.log") || { echo "screenshots: the relay did not start" >&2; exit 1; }

cmake --preset release -B "$build" -DPAGEWICK_BUILD_TESTS=OFF \
  -DPAGEWICK_SITE_A_SEARCH_HOST="$host" -DPAGEWICK_SITE_A_DOWNLOAD_HOST="$host" \
  -DPAGEWICK_SITE_A_IMAGE_HOST="$host" -DPAGEWICK_SITE_A_BOOK_HOST="$host" \
  -DPAGEWICK_SITE_B_HOST="$host" >/dev/null
cmake --build "$build" -j "$jobs" --target pagewick pagewick-tour

start_virtual_desktop 640x360
# The large book of the demo catalogue, on a Chinese desktop as the program's readers have it
# (message boxes say 是 and 否).
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$build/demo/pagewick-tour" 长河万里 bxwx1 "$work"
rm -f "$build/demo/长河万里 - 测试者.txt"

mkdir -p "$out"
cp "$work/tour-1-window.png" "$out/window.png"
cp "$work/tour-2-question.png" "$out/confirmation.png"
if [ -f "$work/tour-progress.png" ]; then
  cp "$work/tour-progress.png" "$out/progress.png"
else
  echo "screenshots: the download showed no progress window; $out/progress.png is left as it was"
fi
ls -l "$out"/*.png
