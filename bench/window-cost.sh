#!/bin/sh
# What the plug-in's window costs on the built bundle: open times, memory and the CPU
# time of steady against moving meters, the window on a private X server.
# Usage: bench/window-cost.sh [build-dir] [seconds per run] [scale]
set -e
build="${1:-build}"
seconds="${2:-30}"
scale="${3:-1}"
cmake -S "$(dirname "$0")/.." -B "$build" > /dev/null
cmake --build "$build" -j6 --target emberline-window-cost > /dev/null
exec "$build/tools/window/emberline-window-cost" --seconds "$seconds" --scale "$scale"
