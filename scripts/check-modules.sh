#!/usr/bin/env bash
# Every module must stay below the marker search window and must not hold the marker itself; a POSIX module
# within 256 KiB.
set -euo pipefail
limit=524272
status=0
for m in "$@"; do
  size=$(stat -c %s "$m")
  if [ "$size" -ge "$limit" ]; then echo "FAIL $m: $size bytes, limit $limit"; status=1; fi
  if LC_ALL=C grep -q -a -P 'Quz!\x1a\x07\x00' "$m"; then echo "FAIL $m holds the archive marker"; status=1; fi
  # The POSIX module carries none of the C++ runtime's exception support (its terminate handler brings a
  # demangler of some 90 KB): a function-local static or a throwing call pulls it in unnoticed.
  if [ "$(head -c 4 "$m" | od -An -c | tr -d ' ')" = '177ELF' ] && LC_ALL=C grep -q -a 'terminate called' "$m"; then
    echo "FAIL $m links the C++ exception runtime"
    status=1
  fi
  # A POSIX module is linked statically and must stay within 256 KiB (the e2e tests check that it links no
  # shared library).
  if [ "$(head -c 4 "$m" | od -An -c | tr -d ' ')" = '177ELF' ] && [ "$size" -gt 262144 ]; then
    echo "FAIL $m: $size bytes, a POSIX module's limit is 262144"
    status=1
  fi
  echo "module $m: $size bytes"
done
exit $status
