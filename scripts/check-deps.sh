#!/usr/bin/env bash
# Every external program that the Makefile and scripts/ call must come from a package that scripts/deps.sh
# names, or from one that every Debian system has (essential or required): otherwise a fresh machine fails
# where this one, with something installed by hand, passes. Needs the programs installed (run after deps.sh).
set -uo pipefail
cd "$(dirname "$0")/.."

named=$(sed -n 's/^[a-z_]*_packages=(\(.*\)/\1/p; s/^ \{10,\}\([a-z].*\)/\1/p' scripts/deps.sh | tr -d ')' | tr ' ' '\n' |
        sed '/^$/d' | sort -u)

# The words in command position: the first word of each simple command, after assignments and `env`, `exec`,
# `command`, `nohup` and `time`, in the recipe lines of the Makefile, its := variables and every script.
commands_of() {
  sed -e 's/#.*$//' -e 's/^\t@\?//' -e 's/^[A-Z_]* *:\?= *//' "$@" |
    sed -e 's/\$(/\n/g' -e 's/&&/\n/g' -e 's/||/\n/g' -e 's/[;|(]/\n/g' |
    sed -E 's/^[[:space:]]*//; s/^(if|then|else|elif|do|while|until|!|exec|command|nohup|time|env)[[:space:]]+//;
            s/^([A-Za-z_][A-Za-z0-9_]*=("[^"]*"|[^[:space:]]*)[[:space:]]+)+//;
            s/^(env|exec)[[:space:]]+//; s/^([A-Za-z_][A-Za-z0-9_]*=("[^"]*"|[^[:space:]]*)[[:space:]]+)+//' |
    awk '{print $1}' | grep -E '^[A-Za-z][A-Za-z0-9_.+-]*$' | sort -u
}

# A package that a named one depends on directly is installed with it (g++ brings g++-12, wine64 libwine).
with_dependencies=$( (echo "$named"; for p in $named; do
  dpkg-query -W -f='${Depends}, ${Pre-Depends}\n' "$p" 2>/dev/null | tr ',|' '\n\n' | sed -E 's/^ *//; s/[ :(].*//'
done) | sed '/^$/d' | sort -u)

# The package of a program: by the path it is called through, by its /bin or /usr/bin twin (merged /usr), or
# by the file the links lead to.
package_of() {
  local called real candidate
  called=$(command -v "$1")
  real=$(readlink -f "$called")
  for candidate in "$called" "/bin/$1" "/usr/bin/$1" "/sbin/$1" "/usr/sbin/$1" "$real" "${real/#\/usr/}"; do
    [ -n "$candidate" ] || continue
    dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1 | grep . && return
  done
}

status=0
checked=0
for word in $(commands_of Makefile scripts/*.sh .ci/run); do
  [ "$(type -t "$word")" = file ] || continue
  package=$(package_of "$word")
  checked=$((checked + 1))
  if [ -z "$package" ]; then
    echo "check-deps: $word ($(command -v "$word")) belongs to no package"
    status=1
    continue
  fi
  if grep -qx "$package" <<<"$with_dependencies"; then continue; fi
  priority=$(dpkg-query -W -f='${Essential} ${Priority}' "$package" 2>/dev/null)
  case "$priority" in yes*|*required) continue ;; esac
  echo "check-deps: $word comes from $package, which scripts/deps.sh does not install"
  status=1
done
echo "check-deps: $checked programs called by the Makefile and scripts checked"
exit $status
