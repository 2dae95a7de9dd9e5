#!/usr/bin/env bash
# Builds and runs the tests once more under clang's sanitizers, each build in its
# own folder and trimmed to what it runs (no benchmark, no artwork tool):
#   build-asan/  address and undefined-behaviour sanitizers: the unit and host tests;
#   build-tsan/  thread sanitizer: the concurrency tests (every suite named Concurrency...,
#                parameterised ones included).
# Any sanitizer report fails the test it happens in.
# Usage: bash scripts/sanitize.sh [address|thread]   (both when no argument; CI runs both)
set -euo pipefail
cd "$(dirname "$0")/.."

which="${1:-all}"
case "$which" in
    all|address|thread) ;;
    *) echo "usage: $0 [address|thread]" >&2; exit 2 ;;
esac

bash scripts/deps.sh
source scripts/build-settings.sh

# Light optimisation with line tables: fast enough to run, and reports name the line.
configure()
{
    local folder="$1" sanitizers="$2"
    cmake -S . -B "$folder" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DEMBERLINE_SANITIZERS="$sanitizers" \
        -DEMBERLINE_BUILD_TESTS=ON -DEMBERLINE_BUILD_BENCH=OFF -DEMBERLINE_BUILD_ARTWORK=OFF \
        "${launcher[@]}"
}

if [ "$which" != thread ]; then
    configure build-asan address,undefined
    cmake --build build-asan -j "$jobs" --target EmberlineTests EmberlineHostTests
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        xvfb-run -a ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" \
            -L '^(unit|host)$'
fi

if [ "$which" != address ]; then
    configure build-tsan thread
    # The host tests (a second copy of the framework) only when they hold such a suite.
    targets=(EmberlineTests)
    if grep -qE '^ *(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P) *\( *Concurrency' tests/host/*.cpp; then
        targets+=(EmberlineHostTests)
    fi
    cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        xvfb-run -a ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" \
            -R '^([^/.]*/)?Concurrency[^.]*\.'
fi
