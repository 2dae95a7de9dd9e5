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

# The window tests also run on a build with JUCE's leak detector and assertion log,
# so that objects the real window leaks are reported when the plug-in unloads.
cmake -S . -B build-diagnostics -DCMAKE_BUILD_TYPE=Release -DEMBERLINE_DIAGNOSTICS=ON \
    -DEMBERLINE_BUILD_TESTS=ON -DEMBERLINE_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build build-diagnostics -j "$jobs" --target EmberlineWindowTests
xvfb-run -a ctest --test-dir build-diagnostics -L window --output-on-failure --no-tests=error -j "$jobs"

# The editor tests draw with the platform's fonts; a virtual display keeps
# anything that touches X11 happy on a headless machine. The whole suite last,
# so its summary closes the run; no test found is a failure.
xvfb-run -a ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
