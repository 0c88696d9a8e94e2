#!/usr/bin/env bash
# Installs the Debian packages a profile needs on a fresh machine; quiet when all are present.
#   deps.sh demo    the native build of the two programs `make demo` runs
#   deps.sh fuzz    the native build plus clang and its fuzzing and sanitizer runtimes
#   deps.sh fresh   what scripts/fresh-check.sh and scripts/portable-check.sh need to build a new Debian root
#   deps.sh portable the native build with the static POSIX modules: musl for x86_64 and aarch64, the aarch64
#                   cross compiler, and qemu to run the aarch64 module
#   deps.sh [test]  everything the builds and the tests call (the default)
# Every external program the Makefile and scripts/ call must come from a package named here
# (scripts/check-deps.sh verifies that).
set -euo pipefail
profile=${1:-test}

demo_packages=(g++ cmake make coreutils findutils diffutils)
fuzz_packages=(clang libclang-rt-14-dev)
# wine64 holds the loader; the `wine` package puts wine, wineboot and wineserver on PATH. The GUI tests take
# their screenshots with imagemagick; caption buttons need fonts-wine.
windows_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-win32 binutils-mingw-w64-x86-64
                  binutils-mingw-w64-i686 wine64 wine xvfb xdotool imagemagick fonts-wine)
# zstd, xz and 7zip are the packing benchmark's peers; osslsigncode signs and verifies the Windows installers;
# libtsan2 is the thread sanitizer's runtime for the packer's thread tests.
test_packages=(libgtest-dev googletest zlib1g-dev openssl zstd xz-utils 7zip osslsigncode libtsan2)
fresh_packages=(debootstrap git util-linux mount)
# musl-dev:arm64 is the arm64 architecture's package (multiarch): the architecture is added when it is missing.
portable_packages=(musl-dev musl-dev:arm64 g++-aarch64-linux-gnu qemu-user-static)

case "$profile" in
  demo)  packages=("${demo_packages[@]}") ;;
  fuzz)  packages=("${demo_packages[@]}" "${fuzz_packages[@]}") ;;
  fresh) packages=("${fresh_packages[@]}") ;;
  portable) packages=("${demo_packages[@]}" "${portable_packages[@]}") ;;
  test)  packages=("${demo_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}" "${windows_packages[@]}"
                   "${portable_packages[@]}") ;;
  *) echo "deps: unknown profile '$profile' (demo, fuzz, fresh, portable or test)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps ($profile): installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package lock for a while: wait for it rather than fail.
lock_wait=(-o DPkg::Lock::Timeout=900)
for p in "${missing[@]}"; do
  case "$p" in
    *:*) architecture=${p#*:}
         dpkg --print-foreign-architectures | grep -qx "$architecture" || $SUDO dpkg --add-architecture "$architecture" ;;
  esac
done
$SUDO apt-get "${lock_wait[@]}" update -qq
$SUDO apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
