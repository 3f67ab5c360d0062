# SPDX-License-Identifier: Apache-2.0
# The Debian package: `cpack -G DEB` in the build tree gives zendra_VERSION_ARCH.deb
# with everything `cmake --install` puts into the prefix, under /usr.
#
# Its run-time dependencies come from dpkg-shlibdeps over the installed
# binaries (libc6, libstdc++6, libgcc-s1, and libsqlite3-0 once the workbench
# links it); the package's own libraries are looked up among its own files.
set(CPACK_PACKAGE_NAME zendra)
set(CPACK_PACKAGE_VENDOR "zendra")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loan interest and insurance deductions for a payroll host")
# Debian shows the description's lines as they are: under 80 columns each.
set(CPACK_PACKAGE_DESCRIPTION
    "libzendra is a payroll plug-in module with one entry, ZENDRA, which computes
the period's loan interest and loan-insurance premium of the loan a host has
made current and appends them to the host's deduction queue. The package holds
the module, the two stand-in host libraries it runs beside (libkordat,
libvespin), the C header, the zendra workbench with its manual page and bash
completion, and a CMake package and pkg-config file for building a host
against them.")
set(CPACK_PACKAGE_CONTACT "zendra maintainers <zendra@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A host package built against this one needs this version or a later one of
# the same SONAME, which only adds to the interface (docs/c-api.md).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg-shlibdeps runs in the package's staging tree; libkordat and libvespin,
# which libzendra needs, are found there among the package's own files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ".${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
# The package's libraries go into /usr/lib, so CPack's maintainer scripts run
# ldconfig after install and removal; the ldconfig trigger is what Debian's
# policy asks for.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# The licence: Debian's copyright file (packaging/copyright, machine-readable)
# names it for the package, pointing at Debian's own copy of its text; a
# generator that shows a licence shows LICENSE.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

# Debian's copyright file and the changelog, compressed as Debian keeps it
# (gzip -9n: no name nor time inside, so the same in every build).
find_program(GZIP gzip REQUIRED)
set(ZENDRA_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
execute_process(COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog OUTPUT_FILE ${ZENDRA_CHANGELOG_GZ}
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${ZENDRA_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
