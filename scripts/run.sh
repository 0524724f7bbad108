#!/usr/bin/env bash
# The demo: starts the demo sites on 127.0.0.1, builds Pagewick with its sites pointed at them
# and opens Pagewick. On a display the window is yours (try 青石巷, 星河夜航 or 山海小记); with no
# display, a virtual one (Xvfb) is used and one search and download is carried out by itself.
# The demo sites stop when the program ends.
#
# The sites take any free port, or the one in PAGEWICK_DEMO_PORT; when that port is taken by
# another program, the demo stops and says so rather than talk to a server that is not its own.
set -euo pipefail
cd "$(dirname "$0")/.."

port=${PAGEWICK_DEMO_PORT:-0}
port_taken() {
  echo "run: port $1 of 127.0.0.1 is taken by another program, so the demo sites cannot use it;" \
    "set PAGEWICK_DEMO_PORT to a free port, or leave it unset to take any free one." >&2
  exit 1
}
# Before anything is installed or built: a port that something answers on is taken.
if [ "$port" != 0 ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  port_taken "$port"
fi

bash scripts/install-deps.sh
build=build/demo
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release -B "$build" -DPAGEWICK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target pagewick-demo-sites

# Start the sites and learn the address they listen on from their first line.
log=$(mktemp)
"$build/demo/pagewick-demo-sites" "$port" >"$log" 2>&1 &
sites=$!
trap 'kill "$sites" 2>/dev/null; wait "$sites" 2>/dev/null || true; rm -f "$log"' EXIT
host=
for _ in $(seq 100); do
  host=$(sed -n 's|^demo sites on http://||p' "$log")
  [ -n "$host" ] && break
  if ! kill -0 "$sites" 2>/dev/null; then
    cat "$log" >&2
    [ "$port" != 0 ] && grep -q 'cannot listen' "$log" && port_taken "$port"
    echo "run: the demo sites did not start." >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$host" ] || ! curl -s -o /dev/null "http://$host/"; then
  echo "run: the demo sites do not answer on ${host:-their port}." >&2
  exit 1
fi
echo "run: demo sites on http://$host (飞库网 and 笔下文学 both answer there)"

# The host names are built into the program.
cmake --preset release -B "$build" -DPAGEWICK_BUILD_TESTS=OFF \
  -DPAGEWICK_SITE_A_SEARCH_HOST="$host" -DPAGEWICK_SITE_A_DOWNLOAD_HOST="$host" \
  -DPAGEWICK_SITE_A_IMAGE_HOST="$host" -DPAGEWICK_SITE_A_BOOK_HOST="$host" \
  -DPAGEWICK_SITE_B_HOST="$host" >/dev/null
cmake --build "$build" -j "$jobs" --target pagewick pagewick-tour

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: Pagewick is open; books are saved in $(pwd)/$build/app"
  "$build/app/qt/pagewick"
  exit 0
fi
echo "run: no display here, so Pagewick runs on a virtual one and searches by itself"
xvfb-run -a -s "-screen 0 640x360x24" "$build/demo/pagewick-tour" 青石巷 bxwx1 "$(pwd)/$build"
