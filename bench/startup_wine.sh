#!/usr/bin/env bash
# Start-up of the Windows module under wine on a tiny stored archive. Windows' own unzip is not on this
# machine, so the scale comes from what is: wine starting a program that does nothing (cmd /c exit), the
# module on an archive with no entries, and, natively, the POSIX module and unzip -q -o of the same tree as a
# stored zip. Wall time per run, the best of a few rounds of RUNS runs each, with one wineserver kept alive.
# Usage: bench/startup_wine.sh build/win64/quzsfx.exe build/posix/quz build/posix/quzsfx
set -euo pipefail
module=$(realpath "$1")
quz=$(realpath "$2")
posix=$(realpath "$3")
runs=${RUNS:-10}
export WINEPREFIX="${WINEPREFIX:-$(pwd)/build/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d "${TMPDIR:-/tmp}/quz-startup-wine.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
cd "$work"
mkdir -p tree/data empty
head -c 1500 /dev/zero | tr '\0' a > tree/README
head -c 200 /dev/zero | tr '\0' k > tree/settings.ini
seq 1 1200 | head -c 6000 > tree/data/table.txt
"$quz" _store tree.quz tree >/dev/null
"$quz" _store empty.quz empty >/dev/null
cat "$module" tree.quz > setup.exe
cat "$module" empty.quz > empty.exe
cat "$posix" tree.quz > setup && chmod +x setup
zip -q -0 -r tree.zip tree
wineserver -p >/dev/null 2>&1 || true
wine cmd /c exit >/dev/null 2>&1 || true  # the prefix is set up before anything is timed

# Milliseconds per run of the command, the best of 3 rounds.
per_run() {
  local best=
  for round in 1 2 3; do
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do
      rm -rf out
      # An archive without entries ends with a warning code; the tree runs are checked once below.
      "$@" >/dev/null 2>&1 </dev/null || true
    done
    end=$(date +%s%N)
    local ms=$(((end - start) / runs / 1000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

for run in "wine setup.exe -s -dout" "./setup -s -dout" "unzip -q -o tree.zip -d out"; do
  rm -rf out
  $run >/dev/null 2>&1 </dev/null || true
  cmp -s out/tree/data/table.txt tree/data/table.txt || cmp -s out/data/table.txt tree/data/table.txt ||
    { echo "startup_wine: $run did not extract the tree" >&2; exit 1; }
done
wine_empty=$(per_run wine cmd /c exit)
module_empty=$(per_run wine empty.exe -s -dout)
module_tree=$(per_run wine setup.exe -s -dout)
posix_tree=$(per_run ./setup -s -dout)
unzip_tree=$(per_run unzip -q -o tree.zip -d out)
echo "startup_wine: tiny stored archive (3 files), wall time per run in microseconds, best of 3 rounds of $runs"
printf '  %-40s %8d\n' "wine cmd /c exit (wine's own start)" "$wine_empty" \
  "wine module, archive without entries" "$module_empty" "wine module -s, the tiny tree" "$module_tree" \
  "native POSIX module -s, the tiny tree" "$posix_tree" "native unzip -q -o, the same tree as zip" "$unzip_tree"
awk -v a="$module_tree" -v b="$module_empty" -v w="$wine_empty" 'BEGIN {
  printf "  module over wine'\''s own start %.3f; extraction over the empty archive %.3f\n", a / w, a / b }'
