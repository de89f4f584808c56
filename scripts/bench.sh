#!/usr/bin/env bash
# make bench: runs every benchmark program of the build folder.
set -euo pipefail
build=${1:-build-bench}
status=0
for program in "$build"/benchmarks/*_benchmark; do
  echo "== $(basename "$program")"
  "$program" || status=1
done
exit $status
