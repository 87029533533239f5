#!/usr/bin/env bash
# format.sh [--check]: formats every C++ source of the engine, the player, the tests, the benchmarks and the
# examples with .clang-format. With --check nothing is changed; the files that would change are listed and the exit
# status is 1.
# The layout depends on the clang-format version, so the one Debian 12 ships (14) is used when present.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$tool" ]; then
    echo "format.sh: clang-format not found (scripts/install-deps.sh installs it)" >&2
    exit 2
fi
cd "$root"
mapfile -d '' files < <(find Source Tests Benchmarks Examples -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${1:-}" = "--check" ]; then
    # --dry-run reports each place that needs a change; -Werror turns the report into the exit status.
    report="$(mktemp)"
    trap 'rm -f "$report"' EXIT
    if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$tool" --dry-run -Werror --style=file 2> "$report"; then
        grep -o '^[^:]*\.\(cpp\|h\):' "$report" | sort -u | sed 's/:$//; s/^/needs formatting: /' >&2
        echo "format.sh: run scripts/format.sh to format them" >&2
        exit 1
    fi
else
    printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$tool" -i --style=file
fi
