#!/usr/bin/env bash
# The GUI tests: the x86_64 Windows module and the dialog driver under wine, on a virtual display of their own.
#   scripts/gui-tests.sh WIN64_BUILD_DIR NATIVE_BUILD_DIR [gtest options]
# Screenshots of the dialogs are kept in build/gui-shots.
set -euo pipefail
win64=$(realpath "$1")
native=$(realpath "$2")
export WINEPREFIX="$(pwd)/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export QUZ_WIN64_DIR="$win64" QUZ_SHOTS_DIR="$(pwd)/build/gui-shots"
mkdir -p "$QUZ_SHOTS_DIR"

# A display number nobody uses: no lock file and no socket.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "gui tests: no free display"; exit 1; }
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
export DISPLAY=":$display"
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "gui tests: Xvfb did not start"; exit 1; }

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: preparing a prefix in $WINEPREFIX"
  timeout 300 wineboot -i >/dev/null 2>&1 || true
fi
# One wine server for the whole run, started on this display, so that the module and the driver share it.
wineserver -k 2>/dev/null || true
wineserver -p60
timeout 1800 "$native/gui_tests" --gtest_brief=1 "${@:3}"
