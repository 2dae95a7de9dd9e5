#!/bin/sh
# Build and run the processBlock benchmark on one core.
# Usage: bench/run.sh [build-dir] [core] [extra benchmark flags...]
# Every run measures both kernel tables (the rows ending /avx2 and /sse2).
set -e
build="${1:-build}"
core="${2:-2}"
[ $# -ge 2 ] && shift 2 || shift $#
cmake -S "$(dirname "$0")/.." -B "$build" -DEMBERLINE_BUILD_BENCH=ON > /dev/null
cmake --build "$build" -j6 --target EmberlineBench > /dev/null
exec taskset -c "$core" "$build/bench/EmberlineBench" --benchmark_min_time=0.5 "$@"
