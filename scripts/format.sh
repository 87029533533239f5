#!/usr/bin/env bash
# format.sh [--check]: formats every C++ source of the engine, the player, the tests, the benchmarks and the
# examples with .clang-format. With --check nothing is changed; the files that would change are listed and the exit
# status is 1. --check also lists the files that do not open with their one-line "// " comment: every header, and
# every <Class><Concept>.cpp of the engine (a source with no header of its own whose name begins with the name of a
# header beside it, such as NodeTransform.cpp beside Node.h).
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
# Whether a source is a <Class><Concept>.cpp: no header of its own, and a header beside it names its start.
is_concept_source() {
    local source="$1" base header name
    base="$(basename "$source" .cpp)"
    [ -e "${source%.cpp}.h" ] && return 1
    for header in "$(dirname "$source")"/*.h; do
        name="$(basename "$header" .h)"
        [ -e "$header" ] && [ "${base#"$name"}" != "$base" ] && return 0
    done
    return 1
}

if [ "${1:-}" = "--check" ]; then
    status=0
    for file in "${files[@]}"; do
        case "$file" in
        *.h) ;;
        Source/Morvek/*.cpp) is_concept_source "$file" || continue ;;
        *) continue ;;
        esac
        first=""
        IFS= read -r first < "$file" || true
        if [ "${first#// }" = "$first" ]; then
            echo "needs a first-line comment: $file" >&2
            status=1
        fi
    done
    if [ "$status" != 0 ]; then
        echo "format.sh: a header opens with one \"// \" line saying what it holds, a <Class><Concept>.cpp with one" \
            "naming the class and the concept" >&2
    fi
    # --dry-run reports each place that needs a change; -Werror turns the report into the exit status.
    report="$(mktemp)"
    trap 'rm -f "$report"' EXIT
    if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$tool" --dry-run -Werror --style=file 2> "$report"; then
        grep -o '^[^:]*\.\(cpp\|h\):' "$report" | sort -u | sed 's/:$//; s/^/needs formatting: /' >&2
        echo "format.sh: run scripts/format.sh to format them" >&2
        exit 1
    fi
    exit "$status"
else
    printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$tool" -i --style=file
fi
