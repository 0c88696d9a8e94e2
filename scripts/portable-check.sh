#!/usr/bin/env bash
# Runs an installer made on this machine on an older Linux, as its users would: builds a Debian 11 (bullseye)
# root (minbase: an older C library, none of this machine's), makes the example installer of examples/installer
# with this tree's quz and static POSIX module, and runs it there silently with the root's own home folder.
# Passes when the installer ends 0, installed the payload exactly, its Setup program ran (install.log) and its
# shortcuts and remembered destination were written. Needs root (debootstrap, chroot, mounts); takes minutes.
# Run it before closing a change to the module's build, like scripts/fresh-check.sh.
#   scripts/portable-check.sh [ROOT_DIR]   default: build/bullseye-root (kept, and reused by later runs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build/bullseye-root}")
log="$root.log"
mirror=${PORTABLE_MIRROR:-http://deb.debian.org/debian}
build=build/posix

bash scripts/deps.sh fresh
bash scripts/deps.sh portable

echo "portable-check: building quz and the static module in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUZ_STATIC_MODULE=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target quz quzsfx >/dev/null

if [ ! -x "$root/bin/sh" ]; then
  rm -rf "$root"
  echo "portable-check: debootstrap bullseye minbase into $root (log: $log)"
  debootstrap --variant=minbase bullseye "$root" "$mirror" >"$log" 2>&1
else
  echo "portable-check: reusing the bullseye root $root"
fi

mounted=()
unmount_all() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap unmount_all EXIT
mkdir -p "$root/proc"
mount -t proc proc "$root/proc"
mounted+=("$root/proc")

# The installer, made as an author would: quz a -sfx with the script as the archive comment.
check=/tmp/portable-check
rm -rf "$root$check"
mkdir -p "$root$check/home"
quz=$(realpath "$build/quz")
(cd examples/installer/payload && "$quz" a -m5 -s -z ../script.txt -sfx "$root$check/hello-setup" ./* >/dev/null)

in_root() {
  chroot "$root" /usr/bin/env -i HOME="$check/home" PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
}
echo "portable-check: the root's C library: $(in_root ldd --version | head -n 1)"
# A silent run takes the licence with --accept where the module asks for that.
accept=""
if in_root "$check/hello-setup" --help 2>&1 | grep -q -- --accept; then accept=--accept; fi
set +e
in_root sh -c "cd $check && ./hello-setup -s $accept" >>"$log" 2>&1
code=$?
set -e
installed="$root$check/home/.local/opt/Hello Tools"
# A module that does not wait for its Setup program gets a moment for it to write its log.
for _ in $(seq 50); do [ -s "$installed/install.log" ] && break; sleep 0.1; done

status=0
fail() { echo "portable-check: FAILED: $*"; status=1; }
[ "$code" -eq 0 ] || fail "the installer ended with $code (see $log)"
diff -r examples/installer/payload "$installed" -x install.log >/dev/null || fail "installed files differ from the payload"
grep -q "Hello Tools installed in" "$installed/install.log" 2>/dev/null || fail "its Setup program left no install.log"
[ -n "$(find "$root$check/home" -name '*.desktop')" ] || fail "no shortcut (.desktop file) was written"
[ -s "$root$check/home/.config/tabrel-sfx/paths" ] || fail "the destination was not remembered"
if [ $status -eq 0 ]; then
  echo "portable-check: passed: the installer extracted exactly, ran its Setup and ended 0 on Debian 11"
fi
exit $status
