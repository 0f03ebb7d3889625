#!/usr/bin/env bash
# The layer check finds what it is for: each case plants one include against the layers into a
# temporary copy of the tree and expects scripts/check-layers to refuse it with the reason;
# the untouched copy passes. Usage: planted-includes.sh SOURCE_ROOT
set -euo pipefail
src="$1"
work="$(mktemp -d -t harbor-layers-XXXXXX)"
trap 'rm -rf "$work"' EXIT INT TERM

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts" "$work/tree/cmake"
  cp "$src/scripts/check-layers" "$work/tree/scripts/"
  cp "$src/cmake/Layers.txt" "$work/tree/cmake/"
  for d in platform printer preview app office; do
    if [ -d "$src/$d" ]; then cp -r "$src/$d" "$work/tree/$d"; fi
  done
}

failures=0
fresh_copy
if ! out="$("$work/tree/scripts/check-layers" "$work/tree" 2>&1)"; then
  echo "FAIL: the untouched copy is refused:"; echo "$out"; failures=$((failures + 1))
fi

# file | line appended to it | what the report must say
cases=(
  'platform/gdi/Planted.cpp|#include "preview/zxPrev.h"|layer platform_gdi may not use layer preview'
  'platform/base/Planted.h|#include "platform/gdi/Gdi.h"|layer platform_base may not use layer platform_gdi'
  'platform/spooler/Spooler.cpp|#include "platform/vcl/Printers.h"|layer platform_spooler may not use layer platform_vcl'
  'platform/vcl/Canvas.cpp|#include "platform/vcl/forms/Forms.h"|layer platform_vcl may not use layer platform_vcl_forms'
  'preview/zxPrevDrawing.cpp|#include "platform/vcl/forms/Forms.h"|layer preview may not use layer platform_vcl_forms'
  'preview/TextUtils.cpp|#include "preview/zxPrev.h"|layer preview_textutils may not use layer preview'
  'printer/zxSetPrinter.cpp|#include "preview/zxPrev.h"|layer printer may not use layer preview'
  'preview/zxPrevPrinting.cpp|#include <unistd.h>|#include <unistd.h>: the system'"'"'s folders'
  'printer/Planted.cpp|#include <cups/cups.h>|#include <cups/cups.h>: the system'"'"'s folders'
  'preview/ZXPREVFRM.cpp|#include <QWidget>|#include <QWidget>: the system'"'"'s folders'
  'app/Planted.cpp|  #  include <cairo.h>|#include <cairo.h>: the system'"'"'s folders'
  'app/Planted.cpp|#include "cairo.h"|#include "cairo.h": not a header of any layer'
  'platform/unlisted/Planted.cpp|#include "platform/base/String.h"|belongs to no layer'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line expect <<<"$c"
  fresh_copy
  mkdir -p "$(dirname "$work/tree/$file")"
  printf '%s\n' "$line" >>"$work/tree/$file"
  if out="$("$work/tree/scripts/check-layers" "$work/tree" 2>&1)"; then
    echo "FAIL: $file with '$line' passed"; failures=$((failures + 1))
  elif ! grep -qF -- "$file:" <<<"$out" || ! grep -qF -- "$expect" <<<"$out"; then
    echo "FAIL: $file with '$line': expected '$expect', got:"; echo "$out"; failures=$((failures + 1))
  fi
done
echo "planted-includes: ${#cases[@]} cases, $failures failures"
[ "$failures" -eq 0 ]
