#!/usr/bin/env bash
# The window layer against a real office on a real X server: starts Xvfb on a display it
# picks itself and, for "wm", openbox on it; runs the test program there; stops them on
# every path. Temporary files (the office's profile among them) go into a folder of its own.
#
#   xvfb-windows-test.sh wm|nowm TESTPROGRAM ARTEFACTS [gtest arguments]
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 wm|nowm TESTPROGRAM ARTEFACTS [gtest arguments]" >&2
  exit 2
fi
mode="$1" program="$2" out="$3"
shift 3
case "$mode" in wm | nowm) ;; *) echo "xvfb-windows-test: mode is wm or nowm" >&2; exit 2 ;; esac

missing=()
tools=(Xvfb xdotool)
[ "$mode" = wm ] && tools+=(openbox xprop)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "xvfb-windows-test: missing ${missing[*]} (Debian packages xvfb, xdotool, openbox, x11-utils)" >&2
  exit 1
fi

mkdir -p "$out"
rm -f "$out"/*.log
work="$(mktemp -d -t harbor-xwin-XXXXXX)"
xvfb_pid=""
wm_pid=""
test_pid=""

stop() {
  local pid="$1" i
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop "$test_pid"
  stop "$wm_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "xvfb-windows-test: $*" >&2
  for log in "$out/wm.log" "$out/xvfb.log"; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# Xvfb writes the display number it chose to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number within 10 s"
export DISPLAY=":$(head -n 1 "$work/display")"
echo "xvfb-windows-test: Xvfb on $DISPLAY ($mode)"

if [ "$mode" = wm ]; then
  # The manager's own Alt+F4 is taken out of its configuration: with it, the manager closes
  # the window with the keyboard before any program sees the key (the host forms then get
  # a close of their window instead of the key).
  sed '/<keybind key="A-F4">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$work/openbox-rc.xml"
  openbox --sm-disable --config-file "$work/openbox-rc.xml" >"$out/wm.log" 2>&1 &
  export HARBOR_TEST_WINDOW_MANAGER=openbox
  wm_pid=$!
  # The window manager is there once it names itself on the root window.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start"
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not take the display within 10 s"
fi

unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb TMPDIR="$work"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -m 0700 "$work/runtime"
mkdir -p "$work/cache" "$work/config"
status=0
"$program" "$@" 2>&1 | tee "$out/test.log" &
test_pid=$!
wait "$test_pid" || status=$?
test_pid=""
[ "$status" -eq 0 ] || fail "the window tests failed ($mode)"
echo "xvfb-windows-test: passed ($mode)"
