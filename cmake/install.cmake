# Install rules: the programs, the core library with its headers, a CMake package
# and a pkg-config file. Everything goes below CMAKE_INSTALL_PREFIX (or --prefix).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(GS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/graspsim)

foreach(gs_prog graspsim graspsim-batch graspsim-sweep graspsim-plan)
  if(TARGET ${gs_prog})
    install(TARGETS ${gs_prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(TARGETS graspcore EXPORT graspsimTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The headers keep their subsystem folders below graspsim/: <graspsim/geom/geom.h>.
# The renderer and the window belong to the window program only.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/graspsim
        FILES_MATCHING PATTERN "*.h"
        PATTERN "render" EXCLUDE
        PATTERN "window" EXCLUDE)

install(EXPORT graspsimTargets NAMESPACE graspsim:: DESTINATION ${GS_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/graspsimConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/cmake/graspsimConfig.cmake
                              INSTALL_DESTINATION ${GS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/graspsimConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/graspsimConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/graspsimConfigVersion.cmake
        DESTINATION ${GS_CMAKE_DIR})

# The .pc file finds its prefix from where it lies, so --prefix at install time holds.
string(REGEX REPLACE "[^/]+" ".." GS_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
configure_file(${CMAKE_SOURCE_DIR}/cmake/graspsim.pc.in ${CMAKE_BINARY_DIR}/cmake/graspsim.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmake/graspsim.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The install as a user meets it: a fresh prefix, the C++ example built against
# it, the Python package imported from it. (Not for a sanitizer build: its library
# needs the sanitizers' runtime in every program that links it.)
if(GRASPSIM_TESTS AND NOT GRASPSIM_SANITIZE)
  set(gs_install_test_args -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
                           -DWORK=${CMAKE_BINARY_DIR}/install-test)
  if(GRASPSIM_PYTHON)
    list(APPEND gs_install_test_args -DPYTHON=${Python3_EXECUTABLE})
  endif()
  add_test(NAME install.example
           COMMAND ${CMAKE_COMMAND} ${gs_install_test_args} -P
                   ${CMAKE_SOURCE_DIR}/tests/install/check_install.cmake)
  add_test(NAME install.partial
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}
                   -DWORK=${CMAKE_BINARY_DIR}/install-partial -DGENERATOR=${CMAKE_GENERATOR}
                   -DCXX=${CMAKE_CXX_COMPILER} -P
                   ${CMAKE_SOURCE_DIR}/tests/install/check_partial.cmake)
endif()
