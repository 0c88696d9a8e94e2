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

# 4. Links in the destination (made on the host side, as another user of the machine could): nothing is ever
# opened, replaced, moved or deleted through them. A system that can act on a link itself replaces or removes the
# link; one that can only act through it (wine shows a link to a file as that file) leaves the link and reports
# the file it could not create, or leaves the link that Delete names.
four="$work/four"
mkdir -p "$four/payload"
printf 'archive' > "$four/payload/a.txt"
printf 'archive' > "$four/payload/new.txt"
mkdir -p "$four/payload/d"
printf 'archive' > "$four/payload/d/in.txt"
printf 'Silent=1\r\nOverwrite=1\r\n' > "$four/overwrite.script"
make_setup "$four/payload" "$four/overwrite.script" "$four/overwrite.exe"
(cd "$work" && wine "$quz" _store "$(win "$four/archive.quz")" "$(win "$four/payload")" >/dev/null 2>&1)
# A fresh destination beside a folder of the user's own files, outside it.
fresh_case() {
  rm -rf "$four/dst" "$four/outside"
  mkdir -p "$four/dst" "$four/outside/folder"
  printf 'mine' > "$four/outside/t.txt"
  printf 'mine' > "$four/outside/folder/keep.txt"
  printf 'mine' > "$four/outside/w.txt"
  chmod 444 "$four/outside/t.txt"
  chmod 644 "$four/outside/folder/keep.txt" "$four/outside/w.txt"
}
# What outside holds: each file with its content and permissions.
outside_state() { (cd "$four/outside" && find . -mindepth 1 | sort | while read -r e; do
  if [ -d "$e" ]; then echo "$e/"; else echo "$e:$(cat "$e"):$(stat -c %a "$e")"; fi; done | xargs); }
untouched="./folder/ ./folder/keep.txt:mine:644 ./t.txt:mine:444 ./w.txt:mine:644"
# The link was replaced by the archive's file (exit 0), or kept with "cannot create" (exit 9).
replaced_or_refused() {  # name, exit code
  local found
  if [ -L "$four/dst/$1" ]; then found="kept link, exit $2"; else found="file $(cat "$four/dst/$1"), exit $2"; fi
  case "$found" in "file archive, exit 0"|"kept link, exit 9") echo "replaced or refused" ;; *) echo "$found" ;; esac
}
run_x() { (cd "$four" && wine "$quz" x -y archive.quz -o "$(win "$four/dst")" >"$work/log" 2>&1); }
run_overwrite() { wine "$four/overwrite.exe" -s "-d$(win "$four/dst")" >"$work/log" 2>&1; }
run_delete() {  # mask
  printf 'Silent=1\r\nDelete=%s\r\n' "$1" > "$four/delete.script"
  make_setup "$four/payload" "$four/delete.script" "$four/delete.exe"
  wine "$four/delete.exe" -s "-d$(win "$four/dst")" </dev/null >"$work/log" 2>&1
}
while IFS='|' read -r label replaced prepare action; do
  fresh_case
  (cd "$four/dst" && eval "$prepare")
  eval "$action" </dev/null
  code=$?
  check "links: $label: the files outside the destination are untouched" "$untouched" "$(outside_state)"
  check "links: $label: nothing of outside was moved into the destination" "" "$(find "$four/dst" -name keep.txt)"
  if [ -n "$replaced" ]; then
    check "links: $label: the link replaced, or kept and reported" "replaced or refused" \
      "$(replaced_or_refused "$replaced" "$code")"
  fi
done <<'CASES'
x -y onto a link to a file outside|a.txt|ln -s ../outside/t.txt a.txt|run_x
x -y onto a dangling link|new.txt|ln -s ../outside/new.txt new.txt|run_x
x -y onto a link to a writable file outside|a.txt|ln -s ../outside/w.txt a.txt|run_x
x -y of a folder onto a link to a file outside||ln -s ../outside/t.txt d|run_x
Overwrite=1 onto a link to a file outside|a.txt|ln -s ../outside/w.txt a.txt|run_overwrite
Delete= naming a link to a file outside||ln -s ../outside/t.txt gone.log|run_delete gone.log
Delete= by mask over a link to a file outside||ln -s ../outside/w.txt gone.log|run_delete '*.log'
Delete= naming a link to a folder outside||ln -s ../outside/folder linked|run_delete linked
Delete= of a folder that holds links outside||mkdir sub && ln -s ../../outside/folder sub/f && ln -s ../../outside/t.txt sub/t|run_delete sub
CASES

echo "wine script e2e: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
