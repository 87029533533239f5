# cmake --install: the public headers, the static library, a CMake package (find_package(Morvek) gives
# Morvek::Morvek) and a pkg-config file (morvek.pc).
include(CMakePackageConfigHelpers)
set(MORVEK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvek)

install(TARGETS Morvek EXPORT MorvekTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/Source/Morvek DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
install(EXPORT MorvekTargets NAMESPACE Morvek:: DESTINATION ${MORVEK_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/MorvekConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/MorvekConfig.cmake INSTALL_DESTINATION ${MORVEK_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/MorvekConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/MorvekConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/MorvekConfigVersion.cmake
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/MorvekFindDependencies.cmake DESTINATION ${MORVEK_CMAKE_DIR})

# The prefix is found from the file's own place, so the installed tree can move.
string(REGEX REPLACE "[^/]+" ".." MORVEK_PC_TO_PREFIX "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/morvek.pc.in ${CMAKE_CURRENT_BINARY_DIR}/morvek.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/morvek.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
