#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs the player on the bundled default game.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DMORVEK_BENCHMARKS=OFF
if [ -x "$root/bin/MorvekPlayer" ]; then
    cd "$root/bin"
    exec ./MorvekPlayer "$@"
fi
# Until the player lands, the main job is the smoke subset of the test suite.
echo "MorvekPlayer is not built yet; running the smoke tests instead."
cd "$root/build" && ctest --output-on-failure -j "$(nproc)" -R 'Smoke|UmbrellaHeader'
