#!/usr/bin/env bash
# Builds the driver and the parallel reading benchmark optimised and runs it:
# rows per second of one thread on one connection against several threads on
# their own connections (see OdbcParallelBench.cpp).
#   bench/odbc/run-parallel-bench.sh [--threads 4] [--queries 300] [--rows 2000] [--runs 3]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEX_BUILD_GUI=OFF \
  -DTARNEX_BUILD_TESTS=OFF -DTARNEX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target odbc_parallel_bench talveron_odbc -j"${JOBS:-1}"
exec "$build/bench/odbc_parallel_bench" "$@"
