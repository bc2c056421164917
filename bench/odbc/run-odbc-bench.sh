#!/usr/bin/env bash
# Builds our ODBC driver and the admin tool optimised, then times the driver
# against Debian's SQLite ODBC driver through pyodbc (see odbc_bench.py).
#   bench/odbc/run-odbc-bench.sh [--runs 5] [--fetchall-rows N] [--stream-rows N] [--insert-rows N]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEX_BUILD_GUI=OFF \
  -DTARNEX_BUILD_TESTS=OFF -DTARNEX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target talveron_odbc talveron-admin -j"${JOBS:-1}"
# pyodbc is Debian's python3-pyodbc, installed for the system interpreter.
exec /usr/bin/python3 bench/odbc/odbc_bench.py --driver "$build/driver/libtalveronodbc.so" \
  --admin "$build/tools/talveron-admin" "$@"
