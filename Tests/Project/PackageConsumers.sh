#!/usr/bin/env bash
# PackageConsumers.sh <source dir> <build dir>: a program uses the engine from a fresh project in a temporary
# folder in the three ways a build system can take it:
#   add_subdirectory: configures with the library only (no tests, benchmarks or player) and compiles the program;
#   find_package:     after cmake --install, builds, links and runs the program against Morvek::Morvek, and
#                     beside it the embedding example (Examples/Embedding: the engine headless on the installed
#                     CoreData, which MORVEK_COREDATA_DIR names, for a few frames);
#   pkg-config:       builds, links and runs it with the flags of the installed morvek.pc, whose coredatadir
#                     names the installed CoreData.
# The two installed forms link the library the build already made, which keeps the check fast.
set -euo pipefail
source_dir="$1"
build_dir="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/main.cpp" <<'CPP'
// Headers that include third-party ones (the script library, RapidJSON) must compile for a consumer too.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Resources/JSONValue.h>
#include <Morvek/Script/ScriptArray.h>

#include <cstdio>

int main()
{
    Morvek::SharedPtr<Morvek::Context> context(new Morvek::Context());
    const Morvek::Variant value(Morvek::ToInt("42"));
    std::printf("%d\n", value.GetInt());
    return 0;
}
CPP

echo "== add_subdirectory"
mkdir -p "$work/subdirectory"
cp "$work/main.cpp" "$work/subdirectory/main.cpp"
cat > "$work/subdirectory/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(MorvekConsumer CXX)
add_subdirectory("$source_dir" morvek)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE Morvek::Morvek)
CMAKE
cmake -S "$work/subdirectory" -B "$work/subdirectory/build" -G Ninja > /dev/null
targets="$(ninja -C "$work/subdirectory/build" -t targets all)"
for unwanted in MorvekPlayer MorvekBenchmarks FoundationTests MorvekTestCommon; do
    if grep -q "^$unwanted:" <<< "$targets"; then
        echo "add_subdirectory builds $unwanted for a consumer" >&2
        exit 1
    fi
done
ninja -C "$work/subdirectory/build" CMakeFiles/consumer.dir/main.cpp.o > /dev/null

echo "== cmake --install"
cmake --install "$build_dir" --prefix "$work/prefix" > /dev/null
test -f "$work/prefix/include/Morvek/Morvek.h"
for resource in Models/Box.mdl Shaders/GLSL/Lit.glsl Techniques/NoTexture.xml UI/DefaultStyle.xml; do
    test -f "$work/prefix/share/Morvek/CoreData/$resource"
done

echo "== find_package"
mkdir -p "$work/package"
cp "$work/main.cpp" "$work/package/main.cpp"
# Every public header compiles from the installed tree: the private headers they include were installed with them.
printf '#include <Morvek/Morvek.h>\n' > "$work/package/umbrella.cpp"
cat > "$work/package/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(MorvekConsumer CXX)
find_package(Morvek REQUIRED)
add_executable(consumer main.cpp umbrella.cpp)
target_link_libraries(consumer PRIVATE Morvek::Morvek)
add_subdirectory("$source_dir/Examples/Embedding" embedding)
CMAKE
# lld (installed with the build's packages) links the whole engine into the example several times faster.
linker=()
if command -v ld.lld > /dev/null; then
    linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
fi
cmake -S "$work/package" -B "$work/package/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" "${linker[@]}" \
    > /dev/null
ninja -C "$work/package/build" > /dev/null
test "$("$work/package/build/consumer")" = 42
# Headless without a display, as a program on a server would run.
test "$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/package/build/embedding/embedding")" = "10 frames"

echo "== pkg-config"
pc_dir="$(dirname "$(find "$work/prefix" -name morvek.pc)")"
flags="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs --static morvek)"
test -f "$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=coredatadir morvek)/Models/Box.mdl"
# shellcheck disable=SC2086 # the flags are words
c++ -std=c++17 "$work/main.cpp" -o "$work/pkgconfig-consumer" $flags
test "$("$work/pkgconfig-consumer")" = 42
echo "all consumer forms work"
