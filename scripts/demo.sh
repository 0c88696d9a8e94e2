#!/usr/bin/env bash
# The demo: the example installer of examples/installer. Its payload is packed with quz a (solid, best level) with
# the installation script as the archive comment, appended to the POSIX module, and run silently with a throw-away
# home and temporary folder, so that its shortcuts and remembered destination land there; then what the script
# did is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/posix}
example=examples/installer
work=$(mktemp -d "${TMPDIR:-/tmp}/quz-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== the installation script (the archive comment):"
sed 's/^/   | /' "$example/script.txt"
quz=$(cd "$build" && pwd)/quz
(cd "$example/payload" && "$quz" a -m5 -s -z ../script.txt "$work/hello.quz" *)
echo
echo "== archive of the payload ($(stat -c %s "$work/hello.quz") bytes):"
"$build/quz" l "$work/hello.quz"

cat "$build/quzsfx" "$work/hello.quz" > "$work/hello-setup"
chmod +x "$work/hello-setup"
mkdir -p "$work/home" "$work/tmp"
# A file the script's Delete=*.old removes from an earlier installation.
mkdir -p "$work/home/.local/opt/Hello Tools"
echo "left over" > "$work/home/.local/opt/Hello Tools/settings.old"
echo
echo "== $(stat -c %s "$build/quzsfx")-byte module + archive = $(stat -c %s "$work/hello-setup") bytes; running it" \
  "silently (-s, with --accept for its licence) with HOME=$work/home:"
set +e
(cd "$work" && HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_DESKTOP_DIR= \
  ./hello-setup -s --accept)
code=$?
set -e
echo "exit code $code"
installed="$work/home/.local/opt/Hello Tools"
echo
echo "== installed into ~/.local/opt/Hello Tools (the script's Path):"
(cd "$installed" && find . -mindepth 1 | sort | while read -r entry; do
  if [ -d "$entry" ]; then echo "  ${entry#./}/"; else echo "  ${entry#./}  ($(stat -c %s "$entry") bytes)"; fi
done)
echo
echo "== install.log written by the Setup program:"
sed "s|$work/home|~|g; s/^/   | /" "$installed/install.log"
echo
echo "== shortcuts (desktop entries):"
(cd "$work/home" && find . -name '*.desktop' | sort | while read -r link; do
  echo "  ~/${link#./}"
  sed "s|$work/home|~|g; s/^/   | /" "$link"
done)
echo
echo "== remembered destination (~/.config/tabrel-sfx/paths):"
sed "s|$work/home|~|g; s/^/   | /" "$work/home/.config/tabrel-sfx/paths"
diff -r "$example/payload" "$installed" -x install.log >/dev/null && echo "== installed files identical to the payload"
exit "$code"
