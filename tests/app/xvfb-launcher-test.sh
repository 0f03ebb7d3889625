#!/usr/bin/env bash
# The launcher on a real X server. Starts Xvfb on a display it picks itself, starts the
# launcher there (no printer, so the page is the one stored with the sample form), takes a
# screenshot, clicks "印刷プレビュー", takes another, compares both loosely with the reference
# pictures in DATA, then clicks "終　了" and expects the launcher to end by itself with status 0.
# The screenshots and logs stay in ARTEFACTS. Xvfb and the launcher are stopped on every path.
#
#   xvfb-launcher-test.sh HARBOR3 XSHOT DATA ARTEFACTS
#
# To renew a reference after a deliberate change of the look: look at ARTEFACTS/before.png
# (or after.png), then  xshot thumb ARTEFACTS/before.png DATA/launcher-before.png 8
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 HARBOR3 XSHOT DATA ARTEFACTS" >&2
  exit 2
fi
harbor3="$1" xshot="$2" data="$3" out="$4"

missing=()
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "xvfb-launcher-test: missing ${missing[*]} (Debian packages xvfb and xdotool)" >&2
  exit 1
fi

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
work="$(mktemp -d -t harbor-xvfb-XXXXXX)"
xvfb_pid=""
launcher_pid=""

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
  stop "$launcher_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "xvfb-launcher-test: $*" >&2
  for log in "$out/launcher.log" "$out/xvfb.log"; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# Xvfb writes the display number it chose to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number within 10 s"
export DISPLAY=":$(head -n 1 "$work/display")"
echo "xvfb-launcher-test: Xvfb on $DISPLAY"

unset WAYLAND_DISPLAY HARBOR_VIRTUAL_PRINTERS
export QT_QPA_PLATFORM=xcb HARBOR_PRINTER_BACKEND=none
export XDG_RUNTIME_DIR="$work/runtime"
# Sanitizer builds: the launcher's exit status must not hang on a system library's leak.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -m 0700 "$work/runtime"
"$harbor3" >"$out/launcher.log" 2>&1 &
launcher_pid=$!

win="$(timeout 20 xdotool search --sync --onlyvisible --pid "$launcher_pid" 2>/dev/null | head -n 1 || true)"
[ -n "$win" ] || fail "no launcher window within 20 s"
geometry="$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')"
echo "xvfb-launcher-test: launcher window $win, $geometry"

# Probes (window pixels) sit in flat areas: the command column, the empty right panel, the
# banner; after the click the page, the grey around it and the tool bar.
"$xshot" grab "$win" "$out/before.png" || fail "no screenshot before the click"
"$xshot" check "$out/before.png" "$data/launcher-before.png" 8 12 \
  40,300 160,560 500,400 850,500 300,90 750,90 300,130 || fail "the window at start-up does not look as expected"

xdotool mousemove --window "$win" 89 63 click 1
"$xshot" grab "$win" "$out/after.png" || fail "no screenshot after the click"
"$xshot" check "$out/after.png" "$data/launcher-after.png" 8 12 \
  40,300 160,560 300,300 800,300 545,90 545,400 545,520 790,25 || fail "the window after the click does not look as expected"

xdotool mousemove --window "$win" 89 150 click 1
for _ in $(seq 1 100); do
  kill -0 "$launcher_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$launcher_pid" 2>/dev/null && fail "the launcher did not end within 10 s of the exit command"
status=0
wait "$launcher_pid" || status=$?
launcher_pid=""
[ "$status" -eq 0 ] || fail "the launcher ended with status $status"
echo "xvfb-launcher-test: passed; screenshots in $out"
