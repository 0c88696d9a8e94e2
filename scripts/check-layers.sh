#!/usr/bin/env bash
# Every include in src/ points down a layer or stays in its own folder, so that each layer can be read, tested
# and reused with only the ones below it:
#
#   platform  <-  crypt  <-  unpack  <-  archive  <-  extract  <-  app  <-  cli
#                                             ^-- ui, pack (beside extract) --^
#
# A folder may include only the folders listed for it below. Code in an OS folder (win32/, posix/) includes only
# its own system's OS folders, and portable code none. What a lower layer needs from above (the front end's
# calls, message texts, the exit code and fatal stop, the cancel request, the wait hook) is declared in platform/
# and defined by the layers above, chosen at link time.
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [platform]="platform"
  [crypt]="crypt platform"
  [unpack]="unpack crypt platform"
  [archive]="archive unpack crypt platform"
  [extract]="extract archive unpack crypt platform"
  [ui]="ui archive unpack crypt platform"
  [pack]="pack archive unpack crypt platform"
  [app]="app ui extract archive unpack crypt platform"
  [cli]="cli app ui pack extract archive unpack crypt platform"
)

# The system of a path's OS folder, or "portable", in the variable os.
os_of() {
  case "/$1/" in
    */win32/*) os=win32 ;;
    */posix/*) os=posix ;;
    *) os=portable ;;
  esac
}

status=0
checked=0
while IFS= read -r line; do
  file=${line%%:*}
  [[ $line =~ \#include\ \"([^\"]*)\" ]] || continue
  target=${BASH_REMATCH[1]}
  relative=${file#src/}
  layer=${relative%%/*}
  to=${target%%/*}
  [ "$target" = "$to" ] && continue  # a header beside the file
  checked=$((checked + 1))
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "FAIL ${line%%:#*}: $layer is no known layer (add it to scripts/check-layers.sh)"
    status=1
    continue
  fi
  if [[ " ${allowed[$layer]} " != *" $to "* ]]; then
    echo "FAIL ${line%%:#*}: $layer includes $target, a layer above it or beside it"
    status=1
  fi
  os_of "${target%/*}"
  target_os=$os
  os_of "${relative%/*}"
  if [ "$target_os" != portable ] && [ "$target_os" != "$os" ]; then
    echo "FAIL ${line%%:#*}: includes $target, an OS folder that is not its own system's"
    status=1
  fi
done < <(grep -rn '^#include "' src --include='*.h' --include='*.cpp')

if [ "$status" -eq 0 ]; then echo "layers: $checked includes point down or stay in their folder"; fi
exit $status
