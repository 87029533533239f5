#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: a normal (-O2 -g) build,
# an AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of the threaded
# tests only (suites named *Threaded*: Tests/CMakeLists.txt compiles just the files that hold them).
# `./test.sh --quick` runs only the normal build.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
export MORVEK_NO_DIALOG=1
jobs="$(nproc)"
"$root/scripts/install-deps.sh"

status=0
run_suite() {
    local dir="$1"; shift
    (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") || status=1
}
# Each phase's wall and CPU time, so that CI logs show where the time goes.
TIMEFORMAT='   %0R s wall, %0U s user + %0S s system CPU'

echo "== normal build"
time "$root/scripts/build.sh" "$root/build"
time run_suite "$root/build"

if [ "${1:-}" != "--quick" ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
    time "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
        -DMORVEK_SANITIZE=ON -DMORVEK_BENCHMARKS=OFF -DMORVEK_SCRIPT_LIBRARY_FRAME_CALL=ON
    time ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_suite "$root/build-asan"

    echo "== ThreadSanitizer build (threaded tests)"
    time "$root/scripts/build.sh" "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
        -DMORVEK_TSAN=ON -DMORVEK_BENCHMARKS=OFF -DMORVEK_PLAYER=OFF
    time TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite "$root/build-tsan" -R Threaded \
        --no-tests=ignore
fi
exit $status
