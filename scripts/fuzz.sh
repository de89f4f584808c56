#!/usr/bin/env bash
# make fuzz: builds the wire-decoder fuzzers (fuzz/) with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for FUZZ_SECONDS (60) seconds, as many at a time
# as there are processors. Prints each fuzzer's executions and whether it found a crash; inputs
# that crashed are kept in <build>/crashes/<record>/. Fails when any fuzzer found one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/${1:-build-fuzz}"
seconds=${FUZZ_SECONDS:-60}

CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

run() {
  local record=$1 corpus
  corpus=$(mktemp -d)
  cp "$root/fuzz/corpus/$record"/* "$corpus"/
  mkdir -p "$build/crashes/$record"
  if "$build/fuzz_$record" -max_total_time="$seconds" -dict="$root/fuzz/wire.dict" -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$record/" "$corpus" >"$build/$record.log" 2>&1; then
    echo "ok" >"$build/$record.result"
  else
    echo "CRASH (see $build/$record.log)" >"$build/$record.result"
  fi
  rm -rf "$corpus"
}

records=()
for fuzzer in "$build"/fuzz_*; do records+=("${fuzzer##*/fuzz_}"); done
for record in "${records[@]}"; do
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n; done
  run "$record" &
done
wait

status=0
for record in "${records[@]}"; do
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$record.log")
  result=$(cat "$build/$record.result")
  echo "fuzz: $record: ${executions:-0} executions in ${seconds} s, $result"
  [[ "$result" == ok ]] || status=1
done
exit $status
