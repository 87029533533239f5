#!/usr/bin/env bash
# build.sh <build-dir> [--target NAME]... [cmake options...]: configures (once) and builds with Ninja: the
# targets named (such as MorvekPlayer, which builds the engine library and the player), or everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
targets=()
options=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--target" ] && [ $# -gt 1 ]; then
        targets+=(--target "$2")
        shift 2
    else
        options+=("$1")
        shift
    fi
done
cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" > /dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
