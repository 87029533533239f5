#!/usr/bin/env bash
# Side-by-side comparison of Morvek with Godot 3.2.3 (Debian's godot3-runner) on the same workloads: per-node
# script updates, a central script loop, loading and saving a 101,000-node scene, and drawing 1,000 cubes
# (ambient only "cubes", lit "litcubes", and lit with the light's shadows in 1 or 4 splits "shadowcubes1",
# "shadowcubes4"; MORVEK_PEER_FILTER='BM_Peer/shadow' runs just those), and the variants of
# Benchmarks/PeerVariantBenchmark.cpp: the lit cubes as one static model group, 1,000 animated models played by
# states or by controllers (MORVEK_PEER_FILTER=BM_PeerVariant runs just those). Not run by CI.
#
#   Benchmarks/peer/run.sh [repetitions] [build-dir]
#   Benchmarks/peer/run.sh cachegrind [build-dir]
#
# Runs the BM_Peer benchmarks of MorvekBenchmarks (see Benchmarks/PeerBenchmark.cpp): every repetition starts
# a fresh process of one engine, the repetitions of both engines interleaved at random so that both see the
# same machine load; prints Google Benchmark's medians and then a table of the medians, their ranges and the
# ratios (Godot's time divided by Morvek's: above 1 means Morvek is faster). The single-threaded workloads also
# run as pinned pairs (BM_PeerPair: both engines back to back on one vCPU, taking turns going first, each pair
# on the next vCPU), printed as a second table with the median of the pairs' ratios; a vCPU of a virtual
# machine can run at half speed for seconds at a time, and a pair sees one such state. Installs godot3-runner
# and Xvfb when they are missing (Debian, root).
#
# Godot's runner is a release build, so Morvek runs as one too (CMake's Release type: optimised, without
# assertions): unless a build directory is given, the script configures and builds build-release/ with the
# player in that tree. A given build directory is used as it is, with the player of its bin/ when it has one,
# else bin/MorvekPlayer; MORVEK_PLAYER names another.
#
# The cachegrind mode runs both engines' workloads under Valgrind's Cachegrind with the caches of a common server
# core (32 KB 8-way level-1 caches, an 8 MB 16-way last level) and prints, per node and frame (empty Update, script
# per node) or per node of the 101,000-node scene (binary and XML load, XML save), the instructions, level-1 data
# misses, last-level misses and cost = I + 10 x D1 + 100 x LL of each engine and the ratio of the costs. Each figure
# is the difference of two runs differing only in that work (25 or 5 timed frames at N = 10,000; loading the scene
# or exiting at once; building and saving the scene or only building it). The counts do not depend on the machine's
# load or speed; the whole takes some minutes (Godot's runs about one each). MORVEK_PEER_FILTER='BM_PeerCount/.*/morvek'
# counts one engine only. Installs valgrind when it is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
count=0
if [ "${1:-}" = cachegrind ]; then
    count=1
    shift
    set -- 1 "$@"
fi
repetitions="${1:-5}"
if [ $# -ge 2 ]; then
    build="$2"
else
    build="$root/build-release"
    "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DMORVEK_TESTS=OFF -DMORVEK_PLAYER_IN_BUILD_TREE=ON
fi
if [ -z "${MORVEK_PLAYER:-}" ] && [ -x "$build/bin/MorvekPlayer" ]; then
    export MORVEK_PLAYER="$build/bin/MorvekPlayer"
fi

missing=()
command -v godot3-runner > /dev/null || missing+=(godot3-runner)
command -v Xvfb > /dev/null || missing+=(xvfb)
[ $count = 0 ] || command -v valgrind > /dev/null || missing+=(valgrind)
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ $count = 1 ]; then
    MORVEK_PEER=1 MORVEK_PEER_COUNT=1 "$build/Benchmarks/MorvekBenchmarks" \
        --benchmark_filter="${MORVEK_PEER_FILTER:-BM_PeerCount}"
    exit
fi
MORVEK_PEER=1 "$build/Benchmarks/MorvekBenchmarks" --benchmark_filter="${MORVEK_PEER_FILTER:-BM_Peer}" \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
