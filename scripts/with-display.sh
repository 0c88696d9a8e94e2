#!/usr/bin/env bash
# Runs a command with a virtual display of its own (Xvfb on a free number), which ends with the command.
#   scripts/with-display.sh COMMAND [ARGUMENTS...]
set -uo pipefail
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "with-display: no free display number"; exit 1; }
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "with-display: Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
"$@"
