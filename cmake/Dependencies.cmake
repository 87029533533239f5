# Every third-party library comes from the distribution's packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(GLEW REQUIRED)
find_package(Freetype REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(CPUID REQUIRED IMPORTED_TARGET libcpuid)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

find_path(ANGELSCRIPT_INCLUDE_DIR angelscript.h REQUIRED)
find_library(ANGELSCRIPT_LIBRARY NAMES angelscript REQUIRED)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)

add_library(MorvekDependencies INTERFACE)
target_include_directories(MorvekDependencies INTERFACE ${ANGELSCRIPT_INCLUDE_DIR} ${RAPIDJSON_INCLUDE_DIR})
target_link_libraries(MorvekDependencies INTERFACE
    SDL2::SDL2 GLEW::GLEW OpenGL::GL Freetype::Freetype pugixml::pugixml
    PkgConfig::LZ4 PkgConfig::CPUID PkgConfig::STB ${ANGELSCRIPT_LIBRARY}
    Threads::Threads ${CMAKE_DL_LIBS})
