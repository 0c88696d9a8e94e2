#!/usr/bin/env bash
# Windows installers with their author's icon and version information, and signed installers. quz s and quz a -sfx
# (the POSIX quz and the Windows quz.exe) write them from the 64-bit and the 32-bit module; the resource reader
# reads them back against the icon file and the texts given; the 64-bit ones install under wine. A throw-away
# certificate signs installers made by quz s, the signature verifies, a signed installer installs, and one
# changed archive byte breaks the signature. Bad icons, bad pairs and Linux targets are refused with nothing
# written.
#   scripts/wine-installer-resources.sh QUZ READ_RESOURCES QUZ_EXE WIN64_MODULE WIN32_MODULE LINUX_MODULE
set -uo pipefail
quz=$(realpath "$1")
reader=$(realpath "$2")
quzexe=$(realpath "$3")
win64=$(realpath "$4")
win32=$(realpath "$5")
linux=$(realpath "$6")
export WINEPREFIX="$(pwd)/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/quz-wine-resources.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
checks=0
check() {  # label, expected, actual
  checks=$((checks + 1))
  if [ "$2" != "$3" ]; then
    echo "FAIL installer resources: $1"
    diff <(echo "$2") <(echo "$3") | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}
win() { winepath -w "$1" 2>/dev/null; }
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }

# What is installed: a text, a binary and a file with a non-ASCII name in a folder.
mkdir -p "$work/payload/docs"
printf 'read me\r\n' > "$work/payload/readme.txt"
head -c 200000 /dev/urandom > "$work/payload/data.bin"
printf 'note\n' > "$work/payload/docs/Ünïcødé note.txt"
(cd "$work" && "$quz" a -m3 app.quz -C payload . >/dev/null 2>&1) || { echo "FAIL: quz a app.quz"; exit 1; }

# An icon of four sizes, the 256-pixel one stored as PNG, drawn by ImageMagick (called by its Debian name, which
# the imagemagick package brings), and the version texts. Some releases of ImageMagick write an icon's 256-pixel
# image as a bitmap (270 KB, which no module copy takes): the icon is put together here from a PNG of that size
# and the bitmaps of the three small sizes.
convert-im6.q16 -size 256x256 xc:'#2050a0' -fill '#f0c020' -draw 'circle 128,128 128,40' "$work/app256.png"
convert-im6.q16 "$work/app256.png" -define icon:auto-resize=48,32,16 "$work/small.ico"
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
le32_at() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
small_count=$(($(byte_at "$work/small.ico" 4) + 256 * $(byte_at "$work/small.ico" 5)))
png_size=$(stat -c %s "$work/app256.png")
small_data=$((6 + 16 * small_count))         # where the small icon's images start
data_at=$((6 + 16 * (small_count + 1)))       # where the whole icon's images start
{
  printf '\0\0'; le16 1; le16 $((small_count + 1))
  # 0 by 0 stands for 256; one plane, 32 bits.
  printf '\0\0\0\0'; le16 1; le16 32; le32 "$png_size"; le32 "$data_at"
  for ((i = 0; i < small_count; i++)); do
    head -c $((6 + 16 * i + 12)) "$work/small.ico" | tail -c 12
    le32 $(($(le32_at "$work/small.ico" $((6 + 16 * i + 12))) - small_data + data_at + png_size))
  done
  cat "$work/app256.png"
  tail -c +$((small_data + 1)) "$work/small.ico"
} > "$work/app.ico"
icon_images=$("$reader" --ico "$work/app.ico" | tail -n +2)
version=(--version-info 'ProductName=Ünïcødé App' --version-info ProductVersion=2.3
         --version-info FileVersion=2.3.1-beta --version-info 'CompanyName=Example Ltd.'
         --version-info 'FileDescription=Example App installer' --version-info 'LegalCopyright=© 2026 Example Ltd.')
version_read='version file=2.3.1.0 product=2.3.0.0
text ProductName=Ünïcødé App
text ProductVersion=2.3
text FileVersion=2.3.1-beta
text CompanyName=Example Ltd.
text FileDescription=Example App installer
text LegalCopyright=© 2026 Example Ltd.'
icons_of() { "$reader" "$1" | sed -n '/^image /p'; }
version_of() { "$reader" "$1" | sed -n '/^version \|^text /p'; }
checksum_of() { "$reader" "$1" | sed -n 's/^checksum //p'; }

# Runs an installer silently under wine into a new folder: exit code 0 and exactly the payload.
installs() {  # label, installer
  local dest="$work/dest-$RANDOM$RANDOM"
  mkdir -p "$dest"
  wine "$2" -s "-d$(win "$dest")" </dev/null >"$work/log" 2>&1
  check "$1: exit code under wine" 0 "$?"
  check "$1: files installed" "" "$(diff -r "$work/payload" "$dest" 2>&1)"
}

# 1. Icon and version from each module, through quz s, quz a -sfx and the Windows quz.exe.
"$quz" s --icon "$work/app.ico" "${version[@]}" -sfx="$win64" "$work/s64.exe" "$work/app.quz" 2>"$work/err"
check "quz s win64: exit" 0 "$?"
check "quz s win64: icon" "$icon_images" "$(icons_of "$work/s64.exe")"
check "quz s win64: version" "$version_read" "$(version_of "$work/s64.exe")"
check "quz s win64: checksum" right "$(checksum_of "$work/s64.exe")"
installs "quz s win64" "$work/s64.exe"

"$quz" s --icon="$work/app.ico" --version-info=ProductName=Thirty-two -sfx="$win32" "$work/s32.exe" "$work/app.quz" 2>"$work/err"
check "quz s win32: exit" 0 "$?"
check "quz s win32: icon" "$icon_images" "$(icons_of "$work/s32.exe")"
check "quz s win32: version" "version file=0.0.0.0 product=0.0.0.0
text ProductName=Thirty-two" "$(version_of "$work/s32.exe")"
check "quz s win32: checksum" right "$(checksum_of "$work/s32.exe")"

"$quz" a -m3 -sfx="$win32" "${version[@]}" "$work/a32.exe" -C "$work/payload" . >/dev/null 2>&1
check "quz a -sfx win32: exit" 0 "$?"
check "quz a -sfx win32: version" "$version_read" "$(version_of "$work/a32.exe")"
check "quz a -sfx win32: module's own icon kept" "$(icons_of "$win32")" "$(icons_of "$work/a32.exe")"

"$quz" a -m3 -sfx="$win64" --icon "$work/app.ico" "$work/a64.exe" -C "$work/payload" . >/dev/null 2>&1
check "quz a -sfx win64: exit" 0 "$?"
check "quz a -sfx win64: icon" "$icon_images" "$(icons_of "$work/a64.exe")"
check "quz a -sfx win64: no version given, none written" "" "$(version_of "$work/a64.exe")"
installs "quz a -sfx win64" "$work/a64.exe"

(cd "$work" && wine "$quzexe" s --icon app.ico "${version[@]}" "-sfx=$(win "$win64")" wexe.exe app.quz \
  </dev/null >"$work/log" 2>&1)
check "quz.exe s win64: exit" 0 "$?"
check "quz.exe s win64: icon" "$icon_images" "$(icons_of "$work/wexe.exe")"
# quz.exe reads its arguments in the ANSI code page, which holds every character of these texts.
check "quz.exe s win64: version" "$version_read" "$(version_of "$work/wexe.exe")"
installs "quz.exe s win64" "$work/wexe.exe"

# 2. Refused with a message and a non-zero exit, nothing written.
printf 'not an icon at all\n' > "$work/text.ico"
head -c 30 "$work/app.ico" > "$work/cut.ico"
printf '\0\0\1\0\0\0' > "$work/empty.ico"
{ printf '\0\0\1\0\1\0\20\20\0\0\1\0\40\0'; le32 1000; le32 22; printf '\50\0\0\0'; } > "$work/outside.ico"
big=$((600 * 1024))
{ printf '\0\0\1\0\1\0\0\0\0\0\1\0\40\0'; le32 $big; le32 22; printf '\50\0\0\0'; head -c $((big - 4)) /dev/zero; } \
  > "$work/huge.ico"
refused() {  # label, words of the message, quz arguments...
  local label=$1 words=$2
  shift 2
  rm -f "$work/out.exe"
  "$quz" "$@" >"$work/log" 2>&1
  local code=$?
  check "$label: exit code" 2 "$code"
  check "$label: nothing written" "" "$(ls "$work" | grep '^out\.exe')"
  grep -q -- "$words" "$work/log" || { echo "FAIL installer resources: $label: message lacks '$words':"; \
    sed 's/^/    /' "$work/log"; failures=$((failures + 1)); }
}
refused "not an icon" "not an icon file" s --icon "$work/text.ico" -sfx="$win64" "$work/out.exe" "$work/app.quz"
refused "cut icon" "cut short" s --icon "$work/cut.ico" -sfx="$win64" "$work/out.exe" "$work/app.quz"
refused "icon of no image" "holds no image" s --icon "$work/empty.ico" -sfx="$win64" "$work/out.exe" "$work/app.quz"
refused "image outside" "lies outside the file" s --icon "$work/outside.ico" -sfx="$win32" "$work/out.exe" "$work/app.quz"
refused "missing icon" "cannot read the icon file" s --icon "$work/none.ico" -sfx="$win64" "$work/out.exe" "$work/app.quz"
refused "icon too large" "finds its archive only within" s --icon "$work/huge.ico" -sfx="$win64" "$work/out.exe" "$work/app.quz"
refused "pair without =" "KEY=VALUE wanted" s --version-info ProductName -sfx="$win64" "$work/out.exe" "$work/app.quz"
refused "unknown key" "unknown key" s --version-info Comments=x -sfx="$win64" "$work/out.exe" "$work/app.quz"
refused "key twice" "given twice" s --version-info ProductName=a --version-info productname=b -sfx="$win64" \
  "$work/out.exe" "$work/app.quz"
refused "version number too large" "at most 65535" s --version-info FileVersion=1.70000 -sfx="$win64" \
  "$work/out.exe" "$work/app.quz"
refused "Linux module" "do not apply" s --icon "$work/app.ico" -sfx="$linux" "$work/out.exe" "$work/app.quz"
refused "quz a, bad icon" "not an icon file" a -sfx="$win64" --icon "$work/text.ico" "$work/out.exe" "$work/payload"
refused "quz a, Linux module" "do not apply" a -sfx="$linux" --version-info ProductName=x "$work/out.exe" "$work/payload"
refused "quz a without -sfx" "give them with -sfx" a --icon "$work/app.ico" "$work/out.exe" "$work/payload"
check "quz a: no archive left behind" "" "$(ls "$work" | grep 'out\.exe')"

# 3. Signing: a throw-away certificate signs installers made by quz s (plain and with icon and version).
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Quz test signer" >/dev/null 2>&1
"$quz" s -sfx="$win64" "$work/plain.exe" "$work/app.quz" 2>/dev/null
for name in plain s64; do
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Example App" -h sha256 \
    -in "$work/$name.exe" -out "$work/$name-signed.exe" >"$work/log" 2>&1
  check "$name: signed" 0 "$?"
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/$name-signed.exe" >"$work/log" 2>&1
  code=$?
  check "$name: signature verifies" 0 "$code"
  [ "$code" = 0 ] || sed 's/^/    /' "$work/log"
  installs "$name signed" "$work/$name-signed.exe"
  # One byte in the middle of the archive changed after signing.
  module_size=$(stat -c %s "$work/$name.exe")
  archive_size=$(stat -c %s "$work/app.quz")
  at=$((module_size - archive_size / 2))
  cp "$work/$name-signed.exe" "$work/$name-tampered.exe"
  byte=$(od -An -tu1 -j "$at" -N1 "$work/$name-tampered.exe" | tr -d ' ')
  printf "\\x$(printf %02x $(((byte + 1) & 255)))" | dd of="$work/$name-tampered.exe" bs=1 seek="$at" conv=notrunc 2>/dev/null
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/$name-tampered.exe" >"$work/log" 2>&1
  check "$name: a changed archive byte breaks the signature" 1 "$([ $? -ne 0 ] && echo 1 || echo 0)"
done
check "signed installer keeps the icon" "$icon_images" "$(icons_of "$work/s64-signed.exe")"
check "signed installer keeps the version" "$version_read" "$(version_of "$work/s64-signed.exe")"
# A signed module cannot take an icon: the signature would break. Sign after quz s.
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$win64" -out "$work/signed-module.exe" >/dev/null 2>&1
refused "signed module" "signed" s --icon "$work/app.ico" -sfx="$work/signed-module.exe" "$work/out.exe" "$work/app.quz"

echo "wine installer resources: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
