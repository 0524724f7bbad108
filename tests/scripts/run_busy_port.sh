#!/usr/bin/env bash
# scripts/run.sh with PAGEWICK_DEMO_PORT set to a port that another program holds stops with a
# sentence that names the port, instead of going on with a server that is not its own.
set -uo pipefail
source_dir=$1
holder=$2  # a program that listens on a free port of 127.0.0.1 and prints it
"$holder" >"${TMPDIR:-/tmp}/run-busy-port.$$" 2>&1 &
held=$!
trap 'kill "$held" 2>/dev/null; wait "$held" 2>/dev/null; rm -f "${TMPDIR:-/tmp}/run-busy-port.$$"' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's|^demo sites on http://127.0.0.1:||p' "${TMPDIR:-/tmp}/run-busy-port.$$")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the holder did not start"; exit 1; }
output=$(PAGEWICK_DEMO_PORT=$port timeout 60 bash "$source_dir/scripts/run.sh" 2>&1)
status=$?
echo "$output"
[ "$status" -eq 1 ] || { echo "run.sh ended with $status, not 1"; exit 1; }
grep -q "port $port of 127.0.0.1 is taken by another program" <<<"$output" || exit 1
