#!/usr/bin/env bash
# Runs every Windows unit-test program of a build folder under wine64, headless.
set -euo pipefail
dir=$1
export WINEPREFIX="$(pwd)/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: preparing a prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
status=0
shopt -s nullglob
for t in "$dir"/unit_*.exe; do
  echo "wine64 $t"
  if ! wine "$t" --gtest_brief=1 </dev/null; then status=1; fi
done
exit $status
