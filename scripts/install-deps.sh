#!/usr/bin/env bash
# Installs the Debian packages the engine builds, runs and tests with (Debian 12, as root).
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config lld
    angelscript-dev libsdl2-dev libglew-dev libfreetype-dev libstb-dev libpugixml-dev rapidjson-dev
    liblz4-dev libcpuid-dev
    googletest libgtest-dev libbenchmark-dev
    xvfb xauth libgl1-mesa-dri libx11-dev fonts-dejavu-core xdotool
    liblz4-tool imagemagick libjpeg-turbo-progs
    clang-format-14
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
