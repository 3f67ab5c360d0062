# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts into the prefix, and the Debian package built
# from it.
#
#   lib/      libzendra, libkordat and libvespin, each with its SONAME link
#   include/  zendra/host.h, the C API
#   bin/      zendra, the workbench, when it is built, with its manual page
#             (share/man/man1/zendra.1.gz) and bash completion
#             (share/bash-completion/completions/zendra)
#   lib/cmake/zendra/      the CMake package: find_package(zendra CONFIG)
#                          gives zendra::zendra, zendra::kordat and
#                          zendra::vespin, each carrying the header directory
#                          through zendra::api
#   lib/pkgconfig/zendra.pc   `pkg-config --cflags --libs zendra`
#
# The module's internal static libraries are linked into libzendra privately
# and stay out of the exported targets. Included at the end of the top-level
# CMakeLists.txt, once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZENDRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zendra)

# The header-only API target travels with the libraries as zendra::api, so an
# imported library's one usage requirement is the installed include directory.
set_target_properties(zendra_api PROPERTIES EXPORT_NAME api)
install(TARGETS zendra kordat vespin zendra_api EXPORT zendraTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/zendra/host.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zendra)

# The workbench installs as `zendra` and finds the libraries beside its prefix;
# `zendra --version` names the project's version.
if(TARGET zendra_workbench)
  set_target_properties(zendra_workbench PROPERTIES OUTPUT_NAME zendra
                                                    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  target_compile_definitions(zendra_workbench PRIVATE ZENDRA_VERSION="${PROJECT_VERSION}")
  install(TARGETS zendra_workbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  include(${CMAKE_CURRENT_LIST_DIR}/command.cmake)
endif()

# The CMake package.
install(EXPORT zendraTargets NAMESPACE zendra:: DESTINATION ${ZENDRA_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zendraConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/zendraConfig.cmake
                              INSTALL_DESTINATION ${ZENDRA_CMAKE_DIR})
# The SONAME carries the major version, and a release of the same major one
# only adds to the interface (docs/c-api.md), so it satisfies a request for
# any earlier one of that major version.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zendraConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zendraConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zendraConfigVersion.cmake
        DESTINATION ${ZENDRA_CMAKE_DIR})

# The pkg-config file is written when installing, so that it names the prefix
# actually installed into (`cmake --install --prefix`, or /usr in the Debian
# package). Order matters: the writing runs before the file is copied.
set(ZENDRA_PC ${CMAKE_CURRENT_BINARY_DIR}/zendra.pc)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  foreach(dir libdir includedir)
    if(NOT IS_ABSOLUTE \"\${\${dir}}\")
      set(\${dir} \"\\\${prefix}/\${\${dir}}\")
    endif()
  endforeach()
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(ZENDRA_LICENSE \"${ZENDRA_LICENSE}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/zendra.pc.in\" \"${ZENDRA_PC}\" @ONLY)
")
install(FILES ${ZENDRA_PC} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(ZENDRA_BUILD_TESTS)
  # Installs into a prefix under the build tree and builds the C host against
  # it, once through find_package and once through pkg-config.
  add_test(NAME zendra_install_c_host
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCONFIG=$<CONFIG>
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_test
                   -DEXAMPLE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/examples/c-host
                   "-DGENERATOR=${CMAKE_GENERATOR}" -DC_COMPILER=${CMAKE_C_COMPILER}
                   "-DC_FLAGS=${CMAKE_C_FLAGS}" "-DLINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_install.cmake)
  set_tests_properties(zendra_install_c_host PROPERTIES TIMEOUT 300)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
