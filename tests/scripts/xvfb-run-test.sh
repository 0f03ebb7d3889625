#!/usr/bin/env bash
# Runs one command on a private X server: Xvfb on a display number it picks itself, optionally
# with a window manager, the toolkit on that display, a private runtime folder. Xvfb (and the
# window manager) are stopped on every path; the command's status is the script's.
#
#   xvfb-run-test.sh [--screen WxH] [--wm] -- COMMAND [ARGS...]
set -euo pipefail

screen=1280x800 wm=0
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen="$2"; shift 2 ;;
    --wm) wm=1; shift ;;
    --) shift; break ;;
    *) echo "usage: $0 [--screen WxH] [--wm] -- COMMAND [ARGS...]" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--screen WxH] [--wm] -- COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null 2>&1 || { echo "xvfb-run-test: Xvfb is missing (Debian package xvfb)" >&2; exit 1; }
if [ "$wm" = 1 ] && ! command -v openbox >/dev/null 2>&1; then
  echo "xvfb-run-test: openbox is missing (Debian package openbox)" >&2
  exit 1
fi

work="$(mktemp -d -t harbor-xvfb-run-XXXXXX)"
xvfb_pid="" wm_pid=""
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
  stop "$wm_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "xvfb-run-test: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "xvfb-run-test: Xvfb gave no display number within 10 s" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  # The window manager has taken the screen once it owns the WM_S0 selection.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
status=0
"$@" || status=$?
exit "$status"
