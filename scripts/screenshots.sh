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
port=${PAGEWICK_DEMO_PORT:-18931}
host="127.0.0.1:$port"
build=build/demo
cmake --preset release -B "$build" -DPAGEWICK_BUILD_TESTS=OFF \
  -DPAGEWICK_SITE_A_SEARCH_HOST="$host" -DPAGEWICK_SITE_A_DOWNLOAD_HOST="$host" \
  -DPAGEWICK_SITE_A_IMAGE_HOST="$host" -DPAGEWICK_SITE_A_BOOK_HOST="$host" \
  -DPAGEWICK_SITE_B_HOST="$host" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target pagewick pagewick-demo-sites pagewick-tour

# shellcheck source=virtual-desktop.sh
source scripts/virtual-desktop.sh
shots=$(mktemp -d)
sites=
relay=
cleanup() {
  local pid
  for pid in $relay $sites; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_virtual_desktop
  rm -rf "$shots"
}
trap cleanup EXIT
# The program asks 127.0.0.1:PORT, where a relay passes the demo sites' answers on at 4 MiB/s,
# so that the download of the large book lasts a few seconds and its progress window shows.
# The demo sites listen next door, on a port with as many digits.
inner=$((port + 1))
[ ${#inner} -eq ${#port} ] || inner=$((port - 1))
"$build/demo/pagewick-demo-sites" "$inner" >/dev/null &
sites=$!
python3 scripts/slow-relay.py "$port" "$inner" $((4 << 20)) &
relay=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://$host/" && break
  sleep 0.1
done
start_virtual_desktop 640x360

# The large book of the demo catalogue, so that the download takes a moment; on a Chinese
# desktop, as the program's readers have it (message boxes say 是 and 否).
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$build/app/pagewick-tour" 长河万里 bxwx1 "$shots"
rm -f "$build/app/长河万里 - 测试者.txt"

mkdir -p "$out"
cp "$shots/tour-1-window.png" "$out/window.png"
cp "$shots/tour-2-question.png" "$out/confirmation.png"
if [ -f "$shots/tour-progress.png" ]; then
  cp "$shots/tour-progress.png" "$out/progress.png"
else
  echo "screenshots: the download showed no progress window; $out/progress.png is left as it was"
fi
ls -l "$out"/*.png
