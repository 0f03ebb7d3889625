#!/usr/bin/env bash
# scripts/setup-deps against a package manager of our own making (dpkg-query, apt-get and sudo
# first in PATH): what it asks to install, that an optional tool alone asks for nothing, and
# that it waits for a lock another run holds, up to its limit, with a message that says so.
#
#   setup-deps-test.sh SETUP_DEPS
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 SETUP_DEPS" >&2; exit 2; }
setup="$1"
work="$(mktemp -d -t harbor-setup-deps-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# dpkg-query: every package is installed except those listed in $work/absent.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
pkg="${@: -1}"
if grep -qx "$pkg" "$FAKE_WORK/absent" 2>/dev/null; then exit 1; fi
printf 'install ok installed'
FAKE
# apt-get: logs its arguments; refuses with apt's lock message while $work/locked counts down.
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_WORK/apt.log"
n="$(cat "$FAKE_WORK/locked" 2>/dev/null || echo 0)"
if [ "$n" != forever ] && [ "$n" -le 0 ]; then exit 0; fi
[ "$n" = forever ] || echo $((n - 1)) >"$FAKE_WORK/locked"
echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
exit 100
FAKE
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" FAKE_WORK="$work" HARBOR_APT_LOCK_POLL=0

fail() { echo "setup-deps-test: $*" >&2; exit 1; }
run() {  # ABSENT LOCKED TIMEOUT -> status; output in $work/out
  printf '%s\n' $1 >"$work/absent"
  echo "$2" >"$work/locked"
  rm -f "$work/apt.log"
  local status=0
  HARBOR_APT_LOCK_TIMEOUT="$3" "$setup" >"$work/out" 2>&1 || status=$?
  return "$status"
}

# Everything there: apt is not asked.
run "" 0 600 || fail "nothing missing: failed: $(cat "$work/out")"
[ ! -e "$work/apt.log" ] || fail "nothing missing, yet apt-get ran: $(cat "$work/apt.log")"

# Only the optional tool missing: apt is not asked, and the output says what is left out.
run "ccache" 0 600 || fail "ccache missing: failed: $(cat "$work/out")"
[ ! -e "$work/apt.log" ] || fail "ccache alone made apt-get run: $(cat "$work/apt.log")"
grep -q "optional.*ccache" "$work/out" || fail "ccache missing: not mentioned: $(cat "$work/out")"

# A needed package missing: it is installed, and the optional tool with it.
run "cmake ccache" 0 600 || fail "cmake missing: failed: $(cat "$work/out")"
grep -q '^install .*cmake' "$work/apt.log" || fail "cmake was not installed: $(cat "$work/apt.log")"
grep -q '^install .*ccache' "$work/apt.log" || fail "ccache did not come along: $(cat "$work/apt.log")"
grep -q '^update' "$work/apt.log" || fail "the package lists were not updated: $(cat "$work/apt.log")"

# The lock is held for three tries: the script waits, says so, and then installs.
run "cmake" 3 600 || fail "held lock: gave up: $(cat "$work/out")"
grep -q "holds apt's lock; waiting" "$work/out" || fail "held lock: no waiting message: $(cat "$work/out")"
[ "$(grep -c '' "$work/apt.log")" -eq 5 ] || fail "held lock: expected 3 refused and 2 good runs: $(cat "$work/apt.log")"
grep -q '^install .*cmake' "$work/apt.log" || fail "held lock: cmake was not installed"

# The lock is never given up: at the time limit the script stops with a clear message.
status=0
run "cmake" forever 0 || status=$?
[ "$status" -ne 0 ] || fail "a lock held for ever was reported as success"
grep -q "still holds apt's lock after 0 s" "$work/out" || fail "no clear message at the limit: $(cat "$work/out")"

# Any other apt failure is not mistaken for the lock.
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_WORK/apt.log"
echo "E: Unable to locate package cmake" >&2
exit 100
FAKE
status=0
run "cmake" 0 600 || status=$?
[ "$status" -ne 0 ] || fail "a failed install was reported as success"
[ "$(grep -c '' "$work/apt.log")" -eq 1 ] || fail "a failure that is not the lock was retried: $(cat "$work/apt.log")"
echo "setup-deps-test: passed"
