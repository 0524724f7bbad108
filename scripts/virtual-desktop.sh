# Sourced by scripts that show the program on a virtual display with a window manager:
#   start_virtual_desktop [WIDTHxHEIGHT]  starts Xvfb on a display number the server picks for
#                                         itself (no race with other servers), puts openbox on
#                                         it, waits until both answer and exports DISPLAY
#   stop_virtual_desktop                  ends both
# Needs xvfb, openbox and wmctrl (scripts/install-deps.sh).

start_virtual_desktop() {
  local size=${1:-800x600} ready
  ready=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
  virtual_desktop_server=$!
  for _ in $(seq 100); do
    [ -s "$ready" ] && break
    sleep 0.1
  done
  if [ ! -s "$ready" ]; then
    rm -f "$ready"
    echo "virtual-desktop: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$ready")"
  rm -f "$ready"
  # A window manager that cannot reach the display yet is started again, a few times.
  local log="${TMPDIR:-/tmp}/virtual-desktop-openbox.$$.log"
  for _ in 1 2 3; do
    openbox >"$log" 2>&1 &
    virtual_desktop_manager=$!
    for _ in $(seq 100); do
      if wmctrl -m >/dev/null 2>&1; then
        rm -f "$log"
        return 0
      fi
      kill -0 "$virtual_desktop_manager" 2>/dev/null || break
      sleep 0.1
    done
    kill "$virtual_desktop_manager" 2>/dev/null || true
    wait "$virtual_desktop_manager" 2>/dev/null || true
    kill -0 "$virtual_desktop_server" 2>/dev/null || break
  done
  echo "virtual-desktop: openbox did not start on $DISPLAY:" >&2
  cat "$log" >&2
  rm -f "$log"
  kill -0 "$virtual_desktop_server" 2>/dev/null || echo "virtual-desktop: Xvfb has ended" >&2
  return 1
}

stop_virtual_desktop() {
  local pid
  for pid in ${virtual_desktop_manager:-} ${virtual_desktop_server:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  virtual_desktop_manager=
  virtual_desktop_server=
}
