#!/usr/bin/env bash
# Builds the unit tests with clang's address and undefined-behaviour sanitizers
# in build-asan/ and runs them. Not part of CI: it doubles the build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
if ! command -v clang++ >/dev/null; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang >/dev/null
fi
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"

CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DEMBERLINE_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-asan -j "$(nproc)" --target EmberlineTests

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-asan/tests/EmberlineTests
