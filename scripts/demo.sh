#!/usr/bin/env bash
# The demo: packs examples/ into a stored archive, appends it to the POSIX module, runs the result silently into
# a fresh temporary folder and lists what it extracted.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/posix}
work=$(mktemp -d "${TMPDIR:-/tmp}/quz-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/quz" _store "$work/examples.quz" examples
echo "== archive of examples/ ($(stat -c %s "$work/examples.quz") bytes):"
"$build/quz" l "$work/examples.quz"

cat "$build/quzsfx" "$work/examples.quz" > "$work/examples-setup"
chmod +x "$work/examples-setup"
echo
echo "== $(stat -c %s "$build/quzsfx")-byte module + archive = $(stat -c %s "$work/examples-setup") bytes; running it silently:"
set +e
"$work/examples-setup" -s -d"$work/extracted"
code=$?
set -e
echo "exit code $code"
echo
echo "== extracted into $work/extracted:"
(cd "$work/extracted" && find . -mindepth 1 | sort | while read -r entry; do
  if [ -d "$entry" ]; then echo "  ${entry#./}/"; else echo "  ${entry#./}  ($(stat -c %s "$entry") bytes)"; fi
done)
diff -r examples "$work/extracted" >/dev/null && echo "== identical to examples/"
exit "$code"
