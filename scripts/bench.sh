#!/usr/bin/env bash
# make bench: runs every benchmark program of the build folder, inside the private test
# session (the key-event benchmark needs an X server).
set -euo pipefail
if [[ -z "${KELVORA_BENCH_SESSION:-}" ]]; then
  KELVORA_BENCH_SESSION=1 exec "$(dirname "$0")/test-session.sh" "$0" "$@"
fi
build=${1:-build-bench}
status=0
for program in "$build"/benchmarks/*_benchmark; do
  echo "== $(basename "$program")"
  "$program" || status=1
done
exit $status
