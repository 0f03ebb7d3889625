#!/usr/bin/env bash
# The launcher on a real X server. Starts Xvfb on a display it picks itself, starts the
# launcher there (no printer, so the page is the one stored with the sample form), takes a
# screenshot, clicks "印刷プレビュー", takes another, compares both loosely with the reference
# pictures in DATA, zooms in one step and compares again, then clicks "終　了" and expects the
# launcher to end by itself with status 0. A second run with a virtual printer opens the print
# dialog from the preview window, compares it, confirms it and checks the printed PDF.
# Last, SETUPDIALOG opens the printer set-up dialog on the same virtual printer (the preview
# window offers it only for on-demand documents); it is compared, cancelled with its button,
# and the program must end by itself with status 0, reporting the cancel.
# Before that, under openbox, the two office commands: the spreadsheet form, the Word form on
# top of it, the spreadsheet form on top again, each compared with its reference once the
# office has painted; changes typed into both documents; the exit command must end the
# launcher without a question and leave no office process; so must closing the main window
# with the window manager (Alt+F4).
# The screenshots and logs stay in a folder of this run's own under ARTEFACTS (printed at the
# start; two runs at once do not share one); a run removes the folders of earlier runs that
# have finished, so the last one's are kept. Xvfb and the programs are stopped on every path.
#
#   xvfb-launcher-test.sh HARBOR3 XSHOT SETUPDIALOG DATA ARTEFACTS
#
# To renew a reference after a deliberate change of the look: look at RUN/before.png (or
# after.png, excel.png, word.png) in the run's folder, then
#   xshot thumb RUN/before.png DATA/launcher-before.png 8
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 HARBOR3 XSHOT SETUPDIALOG DATA ARTEFACTS" >&2
  exit 2
fi
harbor3="$1" xshot="$2" setupdialog="$3" data="$4" artefacts="$5"

missing=()
for tool in Xvfb xdotool openbox xprop pgrep; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "xvfb-launcher-test: missing ${missing[*]} (Debian packages xvfb, xdotool, openbox, x11-utils, procps)" >&2
  exit 1
fi

mkdir -p "$artefacts"
# A run's lock, held while it lasts: a folder whose lock is free belongs to a run that has
# ended. It is taken before it is put into the run's folder, so no run ever sees it free early.
lock="$(mktemp "$artefacts/.lock-XXXXXX")"
exec 9>"$lock"
flock 9
out="$(mktemp -d "$artefacts/run-XXXXXX")"
mv "$lock" "$out/.running"
for old in "$artefacts"/run-*; do
  [ "$old" != "$out" ] && [ -e "$old/.running" ] || continue
  ( flock -n 8 && rm -rf "$old" ) 8<"$old/.running" || true
done
echo "xvfb-launcher-test: screenshots and logs in $out"
work="$(mktemp -d -t harbor-xvfb-XXXXXX)"
xvfb_pid=""
wm_pid=""
launcher_pid=""
setup_pid=""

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
  stop "$setup_pid"
  stop "$launcher_pid"
  stop "$wm_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "xvfb-launcher-test: $*" >&2
  for log in "$out/launcher.log" "$out/setup-dialog.log" "$out/xvfb.log"; do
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

# One zoom step up: the page grows past the panel, the grey around it gives way to paper.
xdotool mousemove --window "$win" 548 25 click 1
sleep 0.5
"$xshot" grab "$win" "$out/zoomed.png" || fail "no screenshot of the zoomed page"
"$xshot" check "$out/zoomed.png" "$data/launcher-zoomed.png" 8 12 \
  40,300 160,560 300,300 545,400 545,520 790,25 || fail "the zoomed page does not look as expected"

# The launcher ends by itself within 10 s of WHAT, with status 0.
await_end() {
  local what="$1"
  for _ in $(seq 1 100); do
    kill -0 "$launcher_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$launcher_pid" 2>/dev/null && fail "the launcher did not end within 10 s of $what"
  status=0
  wait "$launcher_pid" || status=$?
  launcher_pid=""
  [ "$status" -eq 0 ] || fail "the launcher ended with status $status after $what"
}
exit_launcher() {
  xdotool mousemove --window "$win" 89 150 click 1
  await_end "the exit command"
}
exit_launcher

# Again with a printer: the print dialog, and a print through it.
jobs="$work/jobs"
mkdir -p "$jobs"
sed "s|^jobs = .*|jobs = $jobs|" "$(dirname "$0")/../../app/demo-printers.conf" >"$work/printers.conf"
export HARBOR_VIRTUAL_PRINTERS="$work/printers.conf"
unset HARBOR_PRINTER_BACKEND
"$harbor3" >>"$out/launcher.log" 2>&1 &
launcher_pid=$!
win="$(timeout 20 xdotool search --sync --onlyvisible --pid "$launcher_pid" 2>/dev/null | head -n 1 || true)"
[ -n "$win" ] || fail "no launcher window within 20 s (with a printer)"
xdotool mousemove --window "$win" 89 63 click 1
sleep 0.5
xdotool mousemove --window "$win" 216 25 click 1
dialog=""
for _ in $(seq 1 100); do
  dialog="$(xdotool search --onlyvisible --pid "$launcher_pid" 2>/dev/null | grep -v -x "$win" | tail -n 1 || true)"
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "the print dialog did not open"
sleep 0.5
"$xshot" grab "$dialog" "$out/print-dialog.png" || fail "no screenshot of the print dialog"
"$xshot" check "$out/print-dialog.png" "$data/print-dialog.png" 8 12 20,20 100,45 200,140 || fail "the print dialog does not look as expected"
# Confirm it with its OK button: one page of the sample report comes out of the printer.
xdotool mousemove --window "$dialog" 90 227 click 1
for _ in $(seq 1 100); do
  ls "$jobs"/*.pdf >/dev/null 2>&1 && break
  sleep 0.1
done
pdf="$(ls "$jobs"/*.pdf 2>/dev/null | head -n 1 || true)"
[ -n "$pdf" ] || fail "printing from the preview window produced no PDF"
cp "$pdf" "$out/printed.pdf"
if command -v pdfinfo >/dev/null 2>&1; then
  pages="$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')"
  [ "$pages" = 1 ] || fail "the printed PDF has $pages pages, not 1"
fi
exit_launcher

# The printer set-up dialog on the same printer, as its own program: the launcher's sample
# never offers it.
"$setupdialog" >"$out/setup-dialog.out" 2>"$out/setup-dialog.log" &
setup_pid=$!
setup_win="$(timeout 20 xdotool search --sync --onlyvisible --pid "$setup_pid" 2>/dev/null | head -n 1 || true)"
[ -n "$setup_win" ] || fail "no printer set-up dialog within 20 s"
sleep 0.5
geometry="$(xdotool getwindowgeometry "$setup_win" | sed -n 's/.*Geometry: //p')"
echo "xvfb-launcher-test: set-up dialog $setup_win, $geometry"
"$xshot" grab "$setup_win" "$out/setup-dialog.png" || fail "no screenshot of the printer set-up dialog"
# Probes: the three combo boxes right of their text, the dialog's ground, the orientation box.
"$xshot" check "$out/setup-dialog.png" "$data/setup-dialog.png" 8 12 \
  200,20 200,48 200,76 200,100 110,133 || fail "the printer set-up dialog does not look as expected"
# Its cancel button ("キャンセル", right of OK; the check above has fixed the layout): the
# dialog goes, nothing is confirmed, the program ends by itself.
xdotool mousemove --window "$setup_win" 225 173 click 1
for _ in $(seq 1 100); do
  kill -0 "$setup_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$setup_pid" 2>/dev/null && fail "the set-up dialog program did not end within 10 s of the cancel click"
status=0
wait "$setup_pid" || status=$?
setup_pid=""
[ "$status" -eq 0 ] || fail "the set-up dialog program ended with status $status"
answer="$(cat "$out/setup-dialog.out")"
[ "$answer" = cancelled ] || fail "the set-up dialog answered '$answer', not 'cancelled'"
# The office commands under a window manager, the launcher run from a folder of its own
# beside copies of the sample documents (the office's lock files and changes stay there), the
# office with a profile in this run's folder.
unset HARBOR_VIRTUAL_PRINTERS
export HARBOR_PRINTER_BACKEND=none XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$work/app" "$work/cache" "$work/config"
cp "$harbor3" "$(dirname "$harbor3")/AWordTest.doc" "$(dirname "$harbor3")/AExcelTest.xls" "$work/app/"
openbox --sm-disable >"$out/wm.log" 2>&1 &
wm_pid=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start"
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not take the display within 10 s"

# Processes of the office this run started (its profile lies in this run's folder).
office_left() { pgrep -f -- "$work/cache" >/dev/null 2>&1; }
start_office_launcher() {
  "$work/app/$(basename "$harbor3")" >>"$out/launcher.log" 2>&1 &
  launcher_pid=$!
  win="$(timeout 20 xdotool search --sync --onlyvisible --pid "$launcher_pid" 2>/dev/null | head -n 1 || true)"
  [ -n "$win" ] || fail "no launcher window within 20 s (under the window manager)"
}
# Grabs NAME.png until it matches the reference REF at the probes (the office paints for a
# while after a command), at most about 60 s.
shot_until() {
  local name="$1" ref="$2" what="$3" i
  shift 3
  for i in $(seq 1 30); do
    "$xshot" grab "$win" "$out/$name.png" 2>/dev/null || fail "no screenshot $name"
    "$xshot" check "$out/$name.png" "$data/launcher-$ref.png" 8 16 "$@" 2>"$out/$name.check" && return 0
    sleep 1
  done
  cat "$out/$name.check" >&2
  fail "$what"
}
# Probes: the command column; the form's tool bar; for the spreadsheet form its column of
# sheet buttons (two of the buttons: covered by another form's office window they differ)
# and empty cells; for the Word form the grey beside the page and the page.
excel_probes=(40,300 160,560 700,25 870,400 868,198 868,225 500,450 600,470)
word_probes=(40,300 160,560 700,25 186,400 450,300 700,300)

start_office_launcher
xdotool mousemove --window "$win" 89 121 click 1
shot_until excel excel "the spreadsheet form does not show its workbook" "${excel_probes[@]}"
xdotool mousemove --window "$win" 89 92 click 1
shot_until word word "the Word form does not show its document on top" "${word_probes[@]}"
xdotool mousemove --window "$win" 89 121 click 1
# Back on top, the whole form shows: the Word form's office window under it stays hidden.
shot_until excel-again excel "the spreadsheet form does not come back on top" "${excel_probes[@]}"
# The preview form over both office forms: neither office window shows through.
xdotool mousemove --window "$win" 89 63 click 1
shot_until preview-over-office after "the preview form does not come back over the office forms" \
  40,300 160,560 300,300 800,300 545,90 545,400 545,520 790,25
xdotool mousemove --window "$win" 89 121 click 1
shot_until excel-after-preview excel "the spreadsheet form does not come back after the preview" "${excel_probes[@]}"
# Changes in both documents, typed where a user types them.
xdotool mousemove --window "$win" 500 300 click 1
xdotool type --delay 50 4711
xdotool key Return
xdotool mousemove --window "$win" 89 92 click 1
sleep 1
xdotool mousemove --window "$win" 500 300 click 1
xdotool type --delay 50 "harbor"
sleep 0.5
"$xshot" grab "$win" "$out/word-changed.png" || true
# The exit command asks nothing, ends the launcher and its office.
exit_launcher
for _ in $(seq 1 100); do office_left || break; sleep 0.1; done
office_left && fail "an office process is left after the exit command"

# The same with the main window's close button (the window manager's close of it).
start_office_launcher
xdotool mousemove --window "$win" 89 121 click 1
shot_until excel-frame excel "the spreadsheet form does not show its workbook (second run)" "${excel_probes[@]}"
xdotool mousemove --window "$win" 89 92 click 1
shot_until word-frame word "the Word form does not show its document (second run)" "${word_probes[@]}"
xdotool mousemove --window "$win" 500 300 click 1
xdotool type --delay 50 "harbor"
xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
await_end "closing its window"
for _ in $(seq 1 100); do office_left || break; sleep 0.1; done
office_left && fail "an office process is left after closing the main window"
stop "$wm_pid"
wm_pid=""

echo "xvfb-launcher-test: passed; screenshots in $out"
