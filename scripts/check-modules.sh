#!/usr/bin/env bash
# Every module must stay below the marker search window and must not hold the marker itself.
set -euo pipefail
limit=524272
status=0
for m in "$@"; do
  size=$(stat -c %s "$m")
  if [ "$size" -ge "$limit" ]; then echo "FAIL $m: $size bytes, limit $limit"; status=1; fi
  if LC_ALL=C grep -q -a -P 'Quz!\x1a\x07\x00' "$m"; then echo "FAIL $m holds the archive marker"; status=1; fi
  echo "module $m: $size bytes"
done
exit $status
