#!/usr/bin/env bash
# Builds the statement benchmark optimised and runs it; arguments go to
# Google Benchmark (for instance --benchmark_repetitions=5, or
# --benchmark_filter=contended for the statements as the schema grows).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEX_BUILD_GUI=OFF \
  -DTARNEX_BUILD_TESTS=OFF -DTARNEX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target statement_bench -j"${JOBS:-1}"
exec "$build/bench/statement_bench" "$@"
