#!/usr/bin/env bash
# Installs what is missing, builds the engine and the player (not the tests: ./test.sh builds those in the same
# build folder) and plays the bundled default game (scripts/play.sh): in a window when there is a display, else on
# a virtual one, printing the path of a screenshot of it. Arguments are switches added to the player's command line.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" --target MorvekPlayer -DMORVEK_BENCHMARKS=OFF
exec "$root/scripts/play.sh" "$root/bin/MorvekPlayer" "$@"
