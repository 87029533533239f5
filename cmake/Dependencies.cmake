# Every third-party library comes from the distribution's packages. The installed MorvekConfig.cmake runs the
# same search (MorvekFindDependencies.cmake) so that the exported library finds the same targets.
include(${CMAKE_CURRENT_LIST_DIR}/MorvekFindDependencies.cmake)

# What the public headers include: the script library's header (script types and API templates) and
# RapidJSON's forward declarations (JSONValue). The script library is also linked by everything calling them.
set(MORVEK_PUBLIC_DEPENDENCIES Morvek::AngelScript Morvek::RapidJSON)
# Used inside the library only; a static library still hands them on to the final link.
set(MORVEK_PRIVATE_DEPENDENCIES
    SDL2::SDL2 GLEW::GLEW OpenGL::GL Freetype::Freetype pugixml::pugixml
    PkgConfig::LZ4 PkgConfig::CPUID PkgConfig::STB Threads::Threads ${CMAKE_DL_LIBS})

# Tests and benchmarks call some of the libraries directly (to make fixtures or compare results).
add_library(MorvekDependencies INTERFACE)
target_link_libraries(MorvekDependencies INTERFACE ${MORVEK_PUBLIC_DEPENDENCIES} ${MORVEK_PRIVATE_DEPENDENCIES})
