#!/usr/bin/env bash
# The Windows quz.exe and module under wine on every row of the real-archive corpus: exit code and exactly the files and
# folders listed. Skips when the corpus is absent.
set -uo pipefail
quz=$(realpath "$1")
sfx=$(realpath "$2")
corpus=${CORPUS:-$(pwd)/../shared/corpus}
if [ ! -f "$corpus/expected.tsv" ]; then echo "wine e2e: no corpus, skipped"; exit 0; fi
export WINEPREFIX="$(pwd)/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d "${TMPDIR:-/tmp}/quz-wine-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
rows=0
while IFS=$'\t' read -r archive password code entries; do
  case "$archive" in ''|'#'*) continue ;; esac
  rows=$((rows + 1))
  # quz.exe x, and the Windows module run silently with the archive appended (volume sets need the module named
  # after their first volume beside the others, which the read-only corpus folder does not allow).
  runners=(quz)
  case "$archive" in *.part*) ;; *) runners+=(module) ;; esac
  for runner in "${runners[@]}"; do
    dest="$work/out$rows-$runner"
    mkdir -p "$dest"
    if [ "$runner" = quz ]; then
      args=(x)
      [ "$password" != "-" ] && args+=("-p$password")
      (cd "$corpus" && wine "$quz" "${args[@]}" "$archive" -o "$dest" </dev/null >"$work/log" 2>&1)
    else
      cat "$sfx" "$corpus/$archive" > "$work/setup.exe"
      args=(-s "-d$dest")
      [ "$password" != "-" ] && args+=("-p$password")
      wine "$work/setup.exe" "${args[@]}" </dev/null >"$work/log" 2>&1
    fi
    got=$?
    # One name of unicode_names.quz is raw UTF-8 without the Unicode flag: a POSIX build shows it as UTF-8,
    # Windows reads it in the OEM code page as the format says, so only its place and size are compared here.
    oem_name='s/^abcdefghijklmnopqrs.*\.txt:16$/abcdefghijklmnopqrs(OEM name).txt:16/'
    expected=$(tr ';' '\n' <<<"$entries" | sed "$oem_name" | sort)
    actual=$(cd "$dest" && find . -mindepth 1 | sed 's|^\./||' | sort | while read -r e; do
      if [ -d "$e" ]; then echo "$e/"; else echo "$e:$(stat -c %s "$e")"; fi
    done | sed "$oem_name" | sort)
    if [ "$got" != "$code" ] || [ "$expected" != "$actual" ]; then
      echo "FAIL wine $runner $archive (password $password): exit $got, expected $code"
      diff <(echo "$expected") <(echo "$actual") | sed 's/^/    /'
      sed 's/^/    log: /' "$work/log"
      failures=$((failures + 1))
    fi
  done
done < "$corpus/expected.tsv"
echo "wine e2e: $rows corpus rows, $failures failed"
[ "$failures" -eq 0 ]
