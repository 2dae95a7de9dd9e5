#!/bin/sh
# Builds the benchmark (Release), runs its processBlock and oversampler rows three
# times back to back on one core, and writes the figures of that run into README.md
# and docs/benchmark.md,
# between their "bench/run.sh" markers, with the commit it measured and the machine.
# Usage: bench/run.sh [build-dir] [core]
# Environment: RUNS (default 3), MIN_TIME (seconds per row, default 0.5),
# WRITE=0 to print the figures instead of writing them, REUSE=1 to make them
# from the last run's results in the build folder instead of running again.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
core="${2:-2}"
runs="${RUNS:-3}"
minTime="${MIN_TIME:-0.5}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DEMBERLINE_BUILD_BENCH=ON > /dev/null
cmake --build "$build" -j6 --target EmberlineBench > /dev/null

results="$build/bench/results"
mkdir -p "$results"

if [ "${REUSE:-0}" != 1 ]; then
    commit="$(git -C "$root" rev-parse --short=12 HEAD)"
    if [ -n "$(git -C "$root" status --porcelain -- src bench CMakeLists.txt)" ]; then
        commit="$commit with uncommitted changes to the code"
    fi
    cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
    avx2=no
    grep -qw avx2 /proc/cpuinfo && avx2=yes
    compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
    compiler="$("${compiler:-c++}" --version | head -n 1)"
    loadBefore="$(cut -d ' ' -f 1-3 /proc/loadavg)"
    started="$(date -u '+%Y-%m-%d %H:%M UTC')"

    rm -f "$results"/run-*.csv
    i=1
    while [ "$i" -le "$runs" ]; do
        echo "run $i of $runs on core $core" >&2
        # Only the rows the tables read: the preset-list rows carry a counter of their
        # own, which the CSV output refuses unless every row has it.
        taskset -c "$core" "$build/bench/EmberlineBench" --benchmark_min_time="$minTime" --benchmark_format=csv \
            --benchmark_filter='^(Oversampler|ProcessBlock)/' > "$results/run-$i.csv" 2> "$results/run-$i.log"
        i=$((i + 1))
    done
    loadAfter="$(cut -d ' ' -f 1-3 /proc/loadavg)"

    echo "Measured by \`bench/run.sh\` on commit $commit, $started: $(nproc) cores, \
CPU \"$cpu\", AVX2 at run time: $avx2; $compiler, Release; pinned to core $core with taskset; \
load average (1, 5, 15 minutes) $loadBefore before and $loadAfter after, from other work on the machine." \
        > "$results/machine.txt"
fi

machine="$(cat "$results/machine.txt")"
runs="$(ls "$results"/run-*.csv | wc -l)"
files="$(ls "$results"/run-*.csv)"

# shellcheck disable=SC2086
awk -v part=readme -f "$root/bench/tables.awk" $files > "$results/readme.md"
# shellcheck disable=SC2086
awk -v part=docs -f "$root/bench/tables.awk" $files > "$results/docs.md"
{
    echo "$machine Medians of $runs runs of the benchmark's processBlock and oversampler rows, back to back."
    echo
    cat "$results/readme.md"
} > "$results/readme-section.md"
{
    echo "$machine Each figure is the median of $runs runs of the benchmark's processBlock and oversampler rows, back to back; in brackets the lowest and highest of them."
    echo
    cat "$results/docs.md"
} > "$results/docs-section.md"

# Replaces what lies between the markers of a file with a generated section.
replace() {
    file="$1"
    section="$2"
    grep -q '^<!-- bench/run.sh: begin -->$' "$file" || { echo "no markers in $file" >&2; exit 1; }
    awk -v section="$section" '
        /^<!-- bench\/run.sh: begin -->$/ { print; while ((getline line < section) > 0) print line; skip = 1; next }
        /^<!-- bench\/run.sh: end -->$/ { skip = 0 }
        !skip { print }
    ' "$file" > "$file.new"
    mv "$file.new" "$file"
}

if [ "${WRITE:-1}" = 0 ]; then
    cat "$results/readme-section.md"
    echo
    cat "$results/docs-section.md"
    exit 0
fi

replace "$root/README.md" "$results/readme-section.md"
replace "$root/docs/benchmark.md" "$results/docs-section.md"
echo "figures written into README.md and docs/benchmark.md (raw runs in $results)" >&2
