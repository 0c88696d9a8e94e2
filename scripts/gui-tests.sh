#!/usr/bin/env bash
# The GUI tests: the x86_64 Windows module and the dialog driver under wine, on a virtual display of their own.
#   scripts/gui-tests.sh WIN64_BUILD_DIR NATIVE_BUILD_DIR [gtest options]
# Screenshots of the dialogs are kept in build/gui-shots.
set -euo pipefail
if [ -z "${DISPLAY:-}" ] || [ -z "${QUZ_GUI_DISPLAY_OWNED:-}" ]; then
  QUZ_GUI_DISPLAY_OWNED=1 exec bash "$(dirname "$0")/with-display.sh" bash "$0" "$@"
fi
win64=$(realpath "$1")
native=$(realpath "$2")
export WINEPREFIX="$(pwd)/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export QUZ_WIN64_DIR="$win64" QUZ_SHOTS_DIR="$(pwd)/build/gui-shots"
mkdir -p "$QUZ_SHOTS_DIR"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: preparing a prefix in $WINEPREFIX"
  timeout 300 wineboot -i >/dev/null 2>&1 || true
fi
# One wine server for the whole run, started on this display, so that the module and the driver share it.
wineserver -k 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p60
# Wine's own desktop gives the dialogs their title bars, as the screenshots should show them.
timeout 120 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
timeout 120 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
# The caption buttons are drawn with fonts-wine's Marlett, which wine loads only when the prefix lists it.
if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
  timeout 120 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'Marlett (TrueType)' \
    /d 'Z:\usr\share\wine\fonts\marlett.ttf' /f >/dev/null 2>&1
fi
timeout 1800 "$native/gui_tests" --gtest_brief=1 "${@:3}"
