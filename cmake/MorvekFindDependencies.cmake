# Finds the engine's third-party libraries and makes them targets. Used by the build and, installed, by
# MorvekConfig.cmake. The targets are global so that a project adding the engine with add_subdirectory
# can link the library from any of its directories.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(GLEW REQUIRED)
find_package(Freetype REQUIRED)
find_package(pugixml REQUIRED)
if(NOT TARGET PkgConfig::LZ4)
    pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET GLOBAL liblz4)
    pkg_check_modules(CPUID REQUIRED IMPORTED_TARGET GLOBAL libcpuid)
    pkg_check_modules(STB REQUIRED IMPORTED_TARGET GLOBAL stb)
endif()

# AngelScript and RapidJSON install no CMake or pkg-config files of their own here.
if(NOT TARGET Morvek::AngelScript)
    find_path(MORVEK_ANGELSCRIPT_INCLUDE_DIR angelscript.h REQUIRED)
    # The archive when there is one: calls between the library's own functions (every script call makes
    # several) then go direct instead of through the shared object's procedure linkage table.
    find_library(MORVEK_ANGELSCRIPT_ARCHIVE NAMES libangelscript.a angelscript REQUIRED)
    add_library(Morvek::AngelScript UNKNOWN IMPORTED GLOBAL)
    set_target_properties(Morvek::AngelScript PROPERTIES
        IMPORTED_LOCATION ${MORVEK_ANGELSCRIPT_ARCHIVE} INTERFACE_INCLUDE_DIRECTORIES ${MORVEK_ANGELSCRIPT_INCLUDE_DIR}
        INTERFACE_LINK_LIBRARIES Threads::Threads)
endif()
if(NOT TARGET Morvek::RapidJSON)
    find_path(MORVEK_RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
    add_library(Morvek::RapidJSON INTERFACE IMPORTED GLOBAL)
    set_target_properties(Morvek::RapidJSON PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${MORVEK_RAPIDJSON_INCLUDE_DIR})
endif()
foreach(target SDL2::SDL2 GLEW::GLEW OpenGL::GL Freetype::Freetype pugixml::pugixml Threads::Threads)
    get_target_property(global ${target} IMPORTED_GLOBAL)
    get_target_property(directory ${target} SOURCE_DIR)
    if(NOT global AND directory STREQUAL CMAKE_CURRENT_SOURCE_DIR)
        set_target_properties(${target} PROPERTIES IMPORTED_GLOBAL TRUE)
    endif()
endforeach()
