#!/usr/bin/env bash
# Builds everything in build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
source scripts/build-settings.sh

# Every option set here, whatever an earlier configuration of build/ left in its
# cache (the set-up command configures it without tests and benchmark).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
    -DEMBERLINE_BUILD_TESTS=ON -DEMBERLINE_BUILD_BENCH=ON "${launcher[@]}"
cmake --build build -j "$jobs"

# The editor tests draw with the platform's fonts; a virtual display keeps
# anything that touches X11 happy on a headless machine. No test found is a failure.
xvfb-run -a ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
