#!/usr/bin/env bash
# Checks that the C++ sources of src/, hosting/, tests/, tools/, bench/ and fuzz/ are formatted
# as .clang-format says, with clang-format 14 (Debian's clang-format-14, which
# scripts/deps.sh installs). Lists the files that differ and fails if any do.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter="${CLANG_FORMAT:-clang-format-14}"

if ! command -v "$formatter" >/dev/null; then
    echo "check-format: $formatter not found (scripts/deps.sh installs it)" >&2
    exit 2
fi

if ! "$formatter" --version | grep -q "version 14\."; then
    echo "check-format: $formatter is not clang-format 14" >&2
    exit 2
fi

mapfile -t files < <(git ls-files -- 'src/*.h' 'src/*.cpp' 'hosting/*.h' 'hosting/*.cpp' 'tests/*.h' 'tests/*.cpp' \
                                     'tools/*.h' 'tools/*.cpp' 'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp')

if [ "${1:-}" = "--fix" ]; then
    "$formatter" -i --style=file "${files[@]}"
    exit 0
fi

unformatted=()

for file in "${files[@]}"; do
    if ! "$formatter" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done

if [ "${#unformatted[@]}" -gt 0 ]; then
    echo "check-format: not formatted as .clang-format says (fix with scripts/check-format.sh --fix):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi

echo "check-format: ${#files[@]} files formatted"
