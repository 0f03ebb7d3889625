#!/usr/bin/env bash
# Runs PROGRAM from a folder of its own that also holds copies of the sample documents, as
# the launcher finds them beside itself: two runs at once never open the same file, and the
# office's lock files and any change stay in that folder. The folder goes on every path.
#
#   run-beside-samples.sh SAMPLESDIR PROGRAM [ARGS...]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 SAMPLESDIR PROGRAM [ARGS...]" >&2
  exit 2
fi
samples="$1" program="$2"
shift 2
dir="$(mktemp -d -t harbor-beside-XXXXXX)"
trap 'rm -rf "$dir"' EXIT
for f in AWordTest.doc AExcelTest.xls; do
  [ -f "$samples/$f" ] || { echo "run-beside-samples: $samples/$f is missing" >&2; exit 1; }
  cp "$samples/$f" "$dir/"
done
cp "$program" "$dir/"
status=0
"$dir/$(basename "$program")" "$@" || status=$?
exit "$status"
