#!/usr/bin/env bash
# The Windows module under wine running the installation scripts of its archive comments, silently: Presetup and
# Setup programs with their parameters and environment, Delete, shell-link shortcuts, the remembered destination
# in the registry, TempMode and the overwrite modes.
set -uo pipefail
quz=$(realpath "$1")
sfx=$(realpath "$2")
export WINEPREFIX="$(pwd)/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/quz-wine-script.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

win() { winepath -w "$1" 2>/dev/null; }
check() {  # label, expected, actual
  checks=$((checks + 1))
  if [ "$2" != "$3" ]; then
    echo "FAIL wine script: $1"
    echo "    expected: $2"
    echo "    actual:   $3"
    failures=$((failures + 1))
  fi
}
# Waits up to 20 s for a file that a program started without waiting writes.
await() { for _ in $(seq 200); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }
# The module with a stored archive of the folder and the script as its comment.
make_setup() {  # folder, script file, output
  (cd "$work" && wine "$quz" _store "$(win "$work/archive.quz")" "$(win "$1")" "$(win "$2")" >/dev/null 2>&1)
  cat "$sfx" "$work/archive.quz" > "$3"
}
crlf() { sed 's/$/\r/'; }

# 1. A silent install that does everything its script says.
mkdir -p "$work/one/payload" "$work/one/dest"
dest=$(win "$work/one/dest")
printf 'app\r\n' > "$work/one/payload/app.txt"
printf '@echo off\r\necho [%%*] [%%sfxname%%]> "%s"\r\n' "$(win "$work/one/setup.out")" > "$work/one/payload/setup.bat"
printf '@echo off\r\ndir /b > "%s"\r\n' "$(win "$work/one/pre.out")" > "$work/pre.bat"
printf 'old' > "$work/one/dest/old.log"
printf 'old' > "$work/one/dest/app.txt"
crlf > "$work/one/script" <<SCRIPT
Silent=1
Overwrite=1
Path=$dest
SavePath
Presetup=$(win "$work/pre.bat") x
Delete=*.log
Setup=setup.bat /quiet "two words"
Shortcut=D,app.txt,,Read me,Quz Script Test $$
SCRIPT
make_setup "$work/one/payload" "$work/one/script" "$work/one/setup.exe"
wine "$work/one/setup.exe" </dev/null >"$work/log" 2>&1
check "silent install exit code" 0 "$?"
check "Presetup ran in the destination before the extraction" "app.txt old.log" "$(tr -d '\r' < "$work/one/pre.out" | sort | xargs)"
await "$work/one/setup.out"
check "Setup parameters and sfxname" "[/quiet \"two words\"] [$(win "$work/one/setup.exe")]" "$(tr -d '\r' < "$work/one/setup.out" | sed 's/ *$//')"
check "Delete removed the mask's files only" "app.txt setup.bat" "$(ls "$work/one/dest" | sort | xargs)"
check "Overwrite=1 replaced the old file" "app" "$(tr -d '\r' < "$work/one/dest/app.txt")"
# The prefix's desktop may be a link to the user's home: the test's own link is removed again at once.
link="$WINEPREFIX/drive_c/users/$(id -un)/Desktop/Quz Script Test $$.lnk"
check "the shortcut is a shell-link file" "4c000000" "$(head -c 4 "$link" 2>/dev/null | od -An -tx1 | tr -d ' \n')"
rm -f "$link"
value_name=$(printf '%s' "$dest" | tr ':\\/' '%%%')
saved=$(wine reg query 'HKCU\Software\Tabrel SFX' /v "$value_name" 2>/dev/null | tr -d '\r' | grep -F "$value_name" | sed 's/.*REG_SZ *//')
check "the destination is remembered in the registry" "$dest" "$saved"
wine reg delete 'HKCU\Software\Tabrel SFX' /f >/dev/null 2>&1

# 2. TempMode: the Setup is waited for and sees the files; the folder is gone afterwards.
mkdir -p "$work/two/payload"
printf 'p' > "$work/two/payload/payload.txt"
printf '@echo off\r\ncd > "%s"\r\ndir /b >> "%s"\r\n' "$(win "$work/two/seen")" "$(win "$work/two/seen")" > "$work/two/payload/setup.bat"
printf 'TempMode\r\nSilent=1\r\nSetup=setup.bat\r\n' > "$work/two/script"
make_setup "$work/two/payload" "$work/two/script" "$work/two/setup.exe"
wine "$work/two/setup.exe" </dev/null >"$work/log" 2>&1
check "TempMode exit code" 0 "$?"
temp_folder=$(head -1 "$work/two/seen" 2>/dev/null | tr -d '\r')
check "TempMode Setup ran in a QuzSFX folder of an unpredictable name" "QuzSFX" \
  "$(printf '%s' "${temp_folder##*\\}" | sed -n 's/^\(QuzSFX\)[a-z0-9]\{10\}$/\1/p')"
check "TempMode Setup saw the payload" "payload.txt setup.bat" "$(tail -n +2 "$work/two/seen" | tr -d '\r' | sort | xargs)"
check "TempMode folder removed" "no" "$( [ -n "$temp_folder" ] && [ -e "$(winepath -u "$temp_folder" 2>/dev/null)" ] && echo yes || echo no)"

# 2b. A TempMode folder that cannot be made ends the run: nothing is extracted, and the current folder (whose
# name begins like a TempMode folder's) is left with the user's files.
mkdir -p "$work/two/QuzSFX_work"
printf 'mine' > "$work/two/QuzSFX_work/notes.txt"
# Wine sets TEMP and TMP from its registry, so they are set inside its own shell.
(cd "$work/two/QuzSFX_work" && wine cmd /c "set TEMP=C:\\nonexistent&& set TMP=C:\\nonexistent&& $(win "$work/two/setup.exe") -s" \
  </dev/null >"$work/log" 2>&1)
check "TempMode without a temporary folder: exit code" 9 "$?"
check "TempMode without a temporary folder: the current folder is kept as it was" "notes.txt" \
  "$(ls "$work/two/QuzSFX_work" 2>/dev/null | xargs)"

# 3. Overwrite=2 keeps existing files; -s shows no licence.
mkdir -p "$work/three/payload" "$work/three/dest"
printf 'new' > "$work/three/payload/keep.txt"
printf 'n' > "$work/three/payload/added.txt"
printf 'old' > "$work/three/dest/keep.txt"
printf 'Overwrite=2\r\nLicense=Terms\r\n{\r\nAgree?\r\n}\r\n' > "$work/three/script"
make_setup "$work/three/payload" "$work/three/script" "$work/three/setup.exe"
wine "$work/three/setup.exe" -s "-d$(win "$work/three/dest")" </dev/null >"$work/log" 2>&1
check "Overwrite=2 exit code" 0 "$?"
check "Overwrite=2 kept the existing file" "old n" "$(cat "$work/three/dest/keep.txt") $(cat "$work/three/dest/added.txt")"

echo "wine script e2e: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
