#!/usr/bin/env bash
# Start-up figures of the program, measured from outside it on a virtual desktop (Xvfb with
# openbox): the time from launching the process until the window manager sees its window
# viewable, and the resident memory of the process once it has idled half a second with the
# window open. The program is then closed the normal way. Each figure is the median of RUNS runs
# (10 by default); the time includes up to 10 ms of polling.
#
#   bash bench/startup.sh                      # builds the bench preset's program first
#   bash bench/startup.sh path/to/pagewick     # measures that program
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-}
if [ -z "$program" ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j 2 --target pagewick >/dev/null
  program=build/bench/app/qt/pagewick
fi
runs=${RUNS:-10}

pid=
# shellcheck source=../scripts/virtual-desktop.sh
source scripts/virtual-desktop.sh
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  stop_virtual_desktop
}
trap cleanup EXIT
start_virtual_desktop 640x480

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

times=() rss=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$program" >/dev/null 2>&1 &
  pid=$!
  shown=
  for _ in $(seq 3000); do
    if xwininfo -name Pagewick 2>/dev/null | grep -q "Map State: IsViewable"; then
      shown=$(date +%s%N)
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  [ -n "$shown" ] || { echo "startup: the program showed no window" >&2; exit 1; }
  times+=("$(((shown - start) / 1000))")
  sleep 0.5
  rss+=("$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")")
  wmctrl -c Pagewick
  wait "$pid"
  pid=
done

echo "program: $program"
printf 'start-up to window viewable: %6.1f ms   resident memory when idle: %6d kB   (median of %d)\n' \
  "$(printf '%s\n' "${times[@]}" | median | awk '{ print $1 / 1000 }')" \
  "$(printf '%s\n' "${rss[@]}" | median)" "$runs"
