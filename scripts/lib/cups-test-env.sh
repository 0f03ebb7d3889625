#!/usr/bin/env bash
# A private CUPS scheduler for the integration tests, in a folder of its own:
#   scripts/lib/cups-test-env.sh start <dir>   starts it and prints the environment to export
#   scripts/lib/cups-test-env.sh stop <dir>    stops it (safe to call when it is not running)
# Sourced, it defines harbor_cups_start and harbor_cups_stop with the same meaning.
#
# cupsd listens only on a Unix socket in <dir>; nothing reaches a system scheduler. Two printers:
#   PDF  cups-pdf (default printer), its files in <dir>/pdf/<user>/
#   PS   the generic PostScript printer writing to <dir>/out/ps.out (other papers, bins, duplex)
# cups-pdf reads its configuration from a fixed path, so cupsd runs in a private mount namespace
# with our copy of that file bound over it.

harbor_cups_stop() {
  local dir="$1" pid i
  [ -f "$dir/cupsd.pid" ] || return 0
  pid="$(cat "$dir/cupsd.pid")"
  rm -f "$dir/cupsd.pid"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

# The body runs in the caller's shell when the script is run, so that a signal to the script
# reaches its traps; sourced, harbor_cups_start runs it in a subshell to keep the caller's options.
_harbor_cups_start_body() {
  set -euo pipefail
  local dir="$1"
  local missing=()
  local tool
  for tool in cupsd lpadmin lpstat unshare; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || missing+=("$tool")
  done
  [ -e /usr/lib/cups/backend/cups-pdf ] || missing+=("cups-pdf backend (printer-driver-cups-pdf)")
  [ -e /etc/cups/cups-pdf.conf ] || missing+=("/etc/cups/cups-pdf.conf")
  if [ ${#missing[@]} -ne 0 ]; then
    echo "cups-test-env: missing: ${missing[*]}" >&2
    exit 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "cups-test-env: needs root (cupsd and the private mount namespace)" >&2
    exit 1
  fi

  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  harbor_cups_stop "$dir"
  rm -rf "$dir/etc" "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/tmp" "$dir/pdf" "$dir/out"
  mkdir -p "$dir/etc/ppd" "$dir/etc/ssl" "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/tmp" \
           "$dir/pdf" "$dir/out"
  # Filters run as lp: they must reach the spool and temporary folders.
  chmod 0755 "$dir"
  chmod 0777 "$dir/tmp" "$dir/out" "$dir/pdf"
  chgrp lp "$dir/spool" "$dir/cache" 2>/dev/null || true
  chmod 0770 "$dir/spool"

  local socket="$dir/cups.sock"
  cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
FileDevice Yes
CONF
  cat >"$dir/etc/cupsd.conf" <<CONF
Listen $socket
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
LogLevel warn
MaxLogSize 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  # Our copy of cups-pdf's configuration: its files go to our folder, one folder per user.
  grep -v -E '^[[:space:]]*(Out|AnonDirName|Spool)[[:space:]]' /etc/cups/cups-pdf.conf >"$dir/etc/cups-pdf.conf" || true
  cat >>"$dir/etc/cups-pdf.conf" <<CONF
Out $dir/pdf/\${USER}
AnonDirName $dir/pdf/anonymous
Spool $dir/tmp/cups-pdf-spool
CONF

  local cupsd
  cupsd="$(command -v cupsd || echo /usr/sbin/cupsd)"
  # From here on any failure, or an interrupt, takes the scheduler down again.
  trap "harbor_cups_stop '$dir'" EXIT
  trap 'exit 1' INT TERM HUP
  # exec keeps one process: the PID we record is cupsd's own.
  unshare -m --propagation private sh -c \
    "mount --bind '$dir/etc/cups-pdf.conf' /etc/cups/cups-pdf.conf && exec '$cupsd' -f -c '$dir/etc/cupsd.conf' -s '$dir/etc/cups-files.conf'" \
    >"$dir/log/cupsd.out" 2>&1 </dev/null &
  echo $! >"$dir/cupsd.pid"

  local i
  for i in $(seq 1 100); do
    [ -S "$socket" ] && break
    if ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
      echo "cups-test-env: cupsd did not start:" >&2
      cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
      harbor_cups_stop "$dir"
      exit 1
    fi
    sleep 0.1
  done
  if [ ! -S "$socket" ]; then
    echo "cups-test-env: no socket after 10 s" >&2
    harbor_cups_stop "$dir"
    exit 1
  fi

  export CUPS_SERVER="$socket"
  # lpadmin warns that drivers are deprecated on every call: keep that in the log.
  if ! { lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd &&
         lpadmin -p PS -E -v "file://$dir/out/ps.out" -m drv:///sample.drv/generic.ppd \
                 -o PageSize=A4 -o Option1=True &&
         lpadmin -d PDF &&
         lpstat -p PDF && lpstat -p PS; } >>"$dir/log/lpadmin.out" 2>&1; then
    echo "cups-test-env: the printers were not added:" >&2
    cat "$dir/log/lpadmin.out" "$dir/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi

  echo "export CUPS_SERVER='$socket'"
  echo "export HARBOR_CUPS_TEST_DIR='$dir'"
  echo "export HARBOR_CUPS_PDF_OUT='$dir/pdf'"
  echo "export HARBOR_CUPS_PS_OUT='$dir/out/ps.out'"
  trap - EXIT INT TERM HUP
}

harbor_cups_start() ( _harbor_cups_start_body "$@" )

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    start) [ $# -eq 2 ] || { echo "usage: $0 start <dir>" >&2; exit 2; }; _harbor_cups_start_body "$2" ;;
    stop) [ $# -eq 2 ] || { echo "usage: $0 stop <dir>" >&2; exit 2; }; harbor_cups_stop "$2" ;;
    *) echo "usage: $0 start|stop <dir>" >&2; exit 2 ;;
  esac
fi
