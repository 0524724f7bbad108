#!/usr/bin/env bash
# Start-up figures of the program beside its floor, a bare Qt window with the same four controls
# (bench/minimal_window.cpp), measured from outside on a virtual desktop (Xvfb with openbox), the
# two started in turn in one run so that both meet the same load:
#   - the time from launching the process until the window manager sees its window viewable
#     (it includes up to 10 ms of polling);
#   - the resident memory once the process has idled IDLE seconds (1.5 by default) with the
#     window open;
#   - the processor time its threads have used by then.
# Each process is then closed the normal way. Each figure is the median of RUNS runs (16 by
# default); the last line gives the program's medians over the floor's.
#
#   bash bench/startup.sh                                 # builds the bench preset's two first
#   bash bench/startup.sh path/to/pagewick [path/to/minimal_window]
#
# Environment: RUNS, IDLE, and STARTUP_ENV, extra NAME=VALUE settings for both processes (for
# instance STARTUP_ENV="LANG=zh_CN.UTF-8" for a Chinese desktop).
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-}
floor=${2:-}
if [ -z "$program" ] || [ -z "$floor" ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j 2 --target pagewick minimal_window >/dev/null
  program=${program:-build/bench/app/qt/pagewick}
  floor=${floor:-build/bench/bench/minimal_window}
fi
runs=${RUNS:-16}
idle=${IDLE:-1.5}
read -r -a extra_env <<<"${STARTUP_ENV:-}"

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

# measure PROGRAM TITLE: prints "microseconds-to-viewable resident-kB cpu-ms".
measure() {
  local program=$1 title=$2 start shown resident cpu
  start=$(date +%s%N)
  env ${extra_env[@]+"${extra_env[@]}"} "$program" >/dev/null 2>&1 &
  pid=$!
  shown=
  for _ in $(seq 3000); do
    if xwininfo -name "$title" 2>/dev/null | grep -q "Map State: IsViewable"; then
      shown=$(date +%s%N)
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  [ -n "$shown" ] || { echo "startup: $program showed no window" >&2; exit 1; }
  sleep "$idle"
  resident=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  # The time on a processor of each of its threads, in nanoseconds (finer than the clock ticks
  # of /proc/PID/stat).
  cpu=$(cat "/proc/$pid/task/"*/schedstat | awk '{ ns += $1 } END { printf "%.1f", ns / 1e6 }')
  wmctrl -c "$title"
  wait "$pid" || true
  pid=
  echo "$(((shown - start) / 1000)) $resident $cpu"
}

declare -A times rss cpu
for run in $(seq "$runs"); do
  # Alternate which one goes first, so neither always follows the other.
  if ((run % 2)); then order="program floor"; else order="floor program"; fi
  for who in $order; do
    if [ "$who" = program ]; then
      read -r t r c < <(measure "$program" Pagewick)
    else
      read -r t r c < <(measure "$floor" "Minimal window")
    fi
    times[$who]+="$t "
    rss[$who]+="$r "
    cpu[$who]+="$c "
  done
done

med() { tr ' ' '\n' | grep . | median; }
declare -A mt mr mc
for who in program floor; do
  mt[$who]=$(echo "${times[$who]}" | med | awk '{ print $1 / 1000 }')
  mr[$who]=$(echo "${rss[$who]}" | med)
  mc[$who]=$(echo "${cpu[$who]}" | med)
done

echo "program: $program   floor: $floor   (medians of $runs runs each, alternating)"
printf '%-8s start-up to window viewable: %6.1f ms   resident after %ss idle: %7.0f kB   processor time: %5.1f ms\n' \
  program "${mt[program]}" "$idle" "${mr[program]}" "${mc[program]}" \
  floor "${mt[floor]}" "$idle" "${mr[floor]}" "${mc[floor]}"
awk -v t1="${mt[program]}" -v t0="${mt[floor]}" -v r1="${mr[program]}" -v r0="${mr[floor]}" \
  -v c1="${mc[program]}" -v c0="${mc[floor]}" 'BEGIN {
    printf "program / floor: time %.2fx   memory %.2fx   processor time %.2fx\n",
      t1 / t0, r1 / r0, (c0 > 0 ? c1 / c0 : 0)
  }'
