#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the address and undefined-behaviour sanitizers, writes their
# seeds (fixture archives, streams and programs, and the real corpus in ../shared/corpus when present) and runs
# each target for SECONDS, keeping the corpus it grows under build/fuzz/corpus/TARGET. Prints each target's rate
# and executions; fails when a target finds a crash, a sanitizer report or a hang (the input is kept under
# build/fuzz/findings/TARGET).
#   scripts/fuzz.sh [SECONDS]        default 60
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
corpus_source=${CORPUS:-$(pwd)/../shared/corpus}
targets=(${FUZZ_TARGETS:-archive lz ppm filter_vm lz_differential round_trip module_resources})

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DQUZ_FUZZ=ON -DQUZ_TESTS=OFF \
  -DQUZ_PROGRAMS=OFF \
  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build "$build" -j "${JOBS:-2}" >/dev/null

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz_seeds" "$seeds" "$corpus_source"
if [ -d "$corpus_source" ]; then cp "$corpus_source"/*.quz "$seeds/archive/" 2>/dev/null || true; fi
# The module resource target starts from an icon file and the Windows modules, when they are built.
mkdir -p "$seeds/module_resources"
cp src/resources/quzsfx.ico "$seeds/module_resources/"
for module in build/win64/quzsfx.exe build/win32/quzsfx.exe; do
  if [ -f "$module" ]; then cp "$module" "$seeds/module_resources/$(basename "$(dirname "$module")").exe"; fi
done
# Inputs that once failed a target (tests/fuzz/findings/TARGET/) stay among its seeds.
for kept in tests/fuzz/findings/*/; do
  target=$(basename "$kept")
  mkdir -p "$seeds/$target" && cp "$kept"* "$seeds/$target/"
done

status=0
for target in "${targets[@]}"; do
  grown="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$grown" "$findings"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 -print_final_stats=1
           -artifact_prefix="$findings/")
  # A fatal stop inside the engine jumps back to the fuzzing loop past the stack's destructors: what those
  # would have freed is no leak of the program.
  [ "$target" = archive ] && options+=(-detect_leaks=0)
  log="$build/fuzz_$target.log"
  if "$build/fuzz_$target" "${options[@]}" "$grown" "$seeds/$target" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  size=$(find "$grown" -type f | wc -l)
  echo "fuzz_$target: $result, ${runs:-0} inputs in ${seconds}s, ${rate:-0} inputs/s, corpus $size files"
  if [ "$result" = FAILED ]; then grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -20 | sed 's/^/    /'; fi
done
exit $status
