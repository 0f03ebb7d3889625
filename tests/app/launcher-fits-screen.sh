#!/usr/bin/env bash
# The launcher on the X display it is given (tests/scripts/xvfb-run-test.sh makes one) at the
# toolkit scale SCALE: its whole window, frame included, lies inside the screen. Checked from
# the X server's side (xwininfo, the window manager's _NET_FRAME_EXTENTS), in device pixels.
#
#   launcher-fits-screen.sh HARBOR3 SCALE
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 HARBOR3 SCALE" >&2; exit 2; }
harbor3="$1" scale="$2"
for tool in xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null 2>&1 || { echo "launcher-fits-screen: $tool is missing" >&2; exit 1; }
done

log="$(mktemp -t harbor-fit-XXXXXX.log)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap cleanup EXIT

export QT_SCALE_FACTOR="$scale" HARBOR_PRINTER_BACKEND=none
unset HARBOR_VIRTUAL_PRINTERS
"$harbor3" >"$log" 2>&1 &
pid=$!
win="$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)"
[ -n "$win" ] || { cat "$log" >&2; echo "launcher-fits-screen: no launcher window within 20 s" >&2; exit 1; }
# With a window manager, wait until it has framed the window; then until the window stands
# still (the launcher answers the frame by fitting itself).
if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  for _ in $(seq 1 100); do
    xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && break
    sleep 0.1
  done
fi
last=""
for _ in $(seq 1 50); do
  now="$(xwininfo -id "$win" | grep -E 'Absolute|Width|Height' | tr -d ' \n')"
  [ "$now" = "$last" ] && break
  last="$now"
  sleep 0.2
done

read -r sw sh < <(xwininfo -root | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}')
info="$(xwininfo -id "$win")"
x="$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")"
y="$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")"
w="$(awk '/^  Width:/ {print $2}' <<<"$info")"
h="$(awk '/^  Height:/ {print $2}' <<<"$info")"
# The frame the window manager put around it: left, right, top, bottom (none without one).
extents="$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')"
IFS=, read -r fl fr ft fb <<<"${extents:-0,0,0,0}"
echo "launcher-fits-screen: scale $scale, screen ${sw}x${sh}, window ${w}x${h} at $x,$y, frame $fl,$fr,$ft,$fb"

fail=0
[ $((x - fl)) -ge 0 ] || { echo "launcher-fits-screen: the frame starts left of the screen" >&2; fail=1; }
[ $((y - ft)) -ge 0 ] || { echo "launcher-fits-screen: the title bar is above the screen" >&2; fail=1; }
[ $((x + w + fr)) -le "$sw" ] || { echo "launcher-fits-screen: the window reaches past the right edge" >&2; fail=1; }
[ $((y + h + fb)) -le "$sh" ] || { echo "launcher-fits-screen: the window's bottom is cut" >&2; fail=1; }
# Not a token window either: it keeps most of the screen it may have.
[ $((w * 2)) -ge "$sw" ] || { echo "launcher-fits-screen: the window is only $w pixels wide" >&2; fail=1; }
kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; echo "launcher-fits-screen: the launcher ended" >&2; fail=1; }
exit "$fail"
