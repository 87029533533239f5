# cmake --install: the public headers, the static library, the engine's own resources (CoreData: models,
# materials, techniques, shaders, render paths, textures, fonts and the UI style), a CMake package
# (find_package(Morvek) gives Morvek::Morvek and MORVEK_COREDATA_DIR) and a pkg-config file (morvek.pc, with
# the variable coredatadir).
include(CMakePackageConfigHelpers)
set(MORVEK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvek)
set(MORVEK_COREDATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/Morvek/CoreData)

install(TARGETS Morvek EXPORT MorvekTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The headers, less the private ones that no public header includes (Source/Morvek/PrivateHeaders.txt: those a
# public header includes are marked "installed").
set(MORVEK_PRIVATE_HEADER_LIST ${CMAKE_CURRENT_SOURCE_DIR}/Source/Morvek/PrivateHeaders.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MORVEK_PRIVATE_HEADER_LIST})
file(STRINGS ${MORVEK_PRIVATE_HEADER_LIST} MORVEK_PRIVATE_HEADERS REGEX "^Morvek/")
set(MORVEK_UNINSTALLED_HEADERS)
foreach(entry IN LISTS MORVEK_PRIVATE_HEADERS)
    if(NOT entry MATCHES "[ \t]installed$")
        string(REGEX REPLACE "[ \t].*$" "" header "${entry}")
        string(REPLACE "." "\\." header "${header}")
        list(APPEND MORVEK_UNINSTALLED_HEADERS REGEX "/${header}$" EXCLUDE)
    endif()
endforeach()
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/Source/Morvek DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h" ${MORVEK_UNINSTALLED_HEADERS})
install(EXPORT MorvekTargets NAMESPACE Morvek:: DESTINATION ${MORVEK_CMAKE_DIR})
# An engine finds its resources only where its resource paths point: a program that embeds it points them here.
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/bin/CoreData/ DESTINATION ${MORVEK_COREDATA_INSTALL_DIR}
    PATTERN ".*" EXCLUDE)

configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/MorvekConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/MorvekConfig.cmake INSTALL_DESTINATION ${MORVEK_CMAKE_DIR}
    PATH_VARS MORVEK_COREDATA_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/MorvekConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/MorvekConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/MorvekConfigVersion.cmake
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/MorvekFindDependencies.cmake DESTINATION ${MORVEK_CMAKE_DIR})

# The prefix is found from the file's own place, so the installed tree can move.
string(REGEX REPLACE "[^/]+" ".." MORVEK_PC_TO_PREFIX "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/morvek.pc.in ${CMAKE_CURRENT_BINARY_DIR}/morvek.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/morvek.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
