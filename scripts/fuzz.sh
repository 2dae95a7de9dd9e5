#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, address and undefined-behaviour
# sanitizers in build-fuzz/ and runs each for FUZZ_SECONDS (default 60), both at once.
# Fails on any crash, hang, leak or sanitizer report; what the failing input was is
# left in build-fuzz/artifacts/. JOBS caps the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS="${FUZZ_SECONDS:-60}"

bash scripts/deps.sh

need=()
for p in clang libclang-rt-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ "${#need[@]}" -gt 0 ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# ccache only when asked for (EMBERLINE_CCACHE=1): CI builds from nothing.
source scripts/build-settings.sh

# -O1 and line tables only: enough for the reports' stack traces, and quick to build on two cores.
opt="-O1 -gline-tables-only -DNDEBUG"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DEMBERLINE_BUILD_FUZZERS=ON -DEMBERLINE_BUILD_TESTS=OFF -DEMBERLINE_BUILD_BENCH=OFF >/dev/null

targets=(state preset)
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/emberline-fuzz-}"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

pids=()
for t in "${targets[@]}"; do
    # New inputs go to a scratch corpus; the committed seeds stay as they are.
    mkdir -p "build-fuzz/corpus/$t" build-fuzz/artifacts
    "build-fuzz/fuzz/emberline-fuzz-$t" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
        -max_total_time="$FUZZ_SECONDS" -timeout=10 -detect_leaks=1 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="build-fuzz/artifacts/$t-" -print_final_stats=1 \
        >"build-fuzz/fuzz-$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t="${targets[$i]}"
    if wait "${pids[$i]}"; then
        echo "fuzz $t: clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/fuzz-$t.log" | grep -o '[0-9]*$') runs in ${FUZZ_SECONDS} s)"
    else
        echo "fuzz $t: FAILED; log build-fuzz/fuzz-$t.log:"
        tail -n 60 "build-fuzz/fuzz-$t.log"
        status=1
    fi
done

exit "$status"
