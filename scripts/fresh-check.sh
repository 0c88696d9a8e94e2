#!/usr/bin/env bash
# Runs the README's quick start as a new user would: builds a fresh Debian bookworm root (minbase plus git and
# make only), clones this repository's current commit into it and runs `make demo` and then `make test` there.
# Needs root (debootstrap, chroot, mounts). Keeps a log beside the root; exits non-zero when either command fails.
#   scripts/fresh-check.sh [ROOT_DIR]      default: build/fresh-root
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
root=$(realpath -m "${1:-build/fresh-root}")
log="$root.log"
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}

bash scripts/deps.sh fresh

mounted=()
unmount_all() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap unmount_all EXIT
bind() {
  mkdir -p "$root$2"
  mount "${@:3}" "$1" "$root$2"
  mounted+=("$root$2")
}

if [ -e "$root" ]; then
  echo "fresh-check: $root exists; remove it first for a truly fresh root" >&2
  exit 2
fi
: >"$log"
echo "fresh-check: debootstrap bookworm minbase into $root (log: $log)"
debootstrap --variant=minbase --include=git,make bookworm "$root" "$mirror" >>"$log" 2>&1

bind proc /proc -t proc
bind /dev /dev --rbind
bind /sys /sys --rbind
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The clone sits where CI puts it: a read-only copy of shared/ beside it when this machine has one.
git clone -q "$repo" "$root/work/project"
git -C "$root/work/project" checkout -q "$(git rev-parse HEAD)"
if [ -d "$repo/../shared" ]; then
  cp -r "$repo/../shared" "$root/work/shared"
  chmod -R a-w "$root/work/shared"
fi

run_in_root() {
  echo "fresh-check: $*"
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 bash -c "cd /work/project && $* </dev/null" >>"$log" 2>&1
}

status=0
if run_in_root make demo; then echo "fresh-check: make demo passed"; else echo "fresh-check: make demo FAILED"; status=1; fi
if run_in_root make test; then echo "fresh-check: make test passed"; else echo "fresh-check: make test FAILED"; status=1; fi
tail -n 30 "$log"
exit $status
