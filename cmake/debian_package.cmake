# SPDX-License-Identifier: MIT
# The Debian package, built by CPack from the install rules
# (scripts/package.sh builds it as it should be: Release, NOLTSV_HOME=user).

set(NOLTSV_PACKAGE_MAINTAINER "NoltSV developers <noltsv@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME noltsv)
# The program calls itself 0.999.2 BETA; '~' sorts the beta before 0.999.2.
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}~beta")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "organiser for Watara Supervision cartridge images")
set(CPACK_PACKAGE_DESCRIPTION "NoltSV is run inside a directory of Watara Supervision cartridge images.
It identifies every image, plain or inside ZIP, RAR and gzip files, by its
CRC-32 against a built-in table of the 32 known images, and then renames
or moves them to their canonical names, sorts them into directories, lists
the images present and missing, writes a scan listing or audits its
configuration.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NOLTSV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libarchive is opened at run time, where dpkg-shlibdeps cannot see it: the
# package depends on it as the library's own shlibs entry says.
if(NOLTSV_LIBARCHIVE_FILE AND NOLTSV_LIBARCHIVE_SONAME MATCHES "^(.+)\\.so\\.([0-9]+)$")
  set(libarchive_shlibs_key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
  execute_process(COMMAND dpkg-query -S "${NOLTSV_LIBARCHIVE_FILE}" OUTPUT_VARIABLE libarchive_owner
                  RESULT_VARIABLE libarchive_query ERROR_QUIET)
  if(libarchive_query EQUAL 0 AND libarchive_owner MATCHES "^([^:, ]+)")
    execute_process(COMMAND dpkg-query --control-show "${CMAKE_MATCH_1}" shlibs OUTPUT_VARIABLE libarchive_shlibs
                    ERROR_QUIET)
    string(REPLACE "\n" ";" libarchive_shlibs "${libarchive_shlibs}")
    foreach(line IN LISTS libarchive_shlibs)
      string(FIND "${line}" "${libarchive_shlibs_key}" at)
      if(at EQUAL 0)
        string(LENGTH "${libarchive_shlibs_key}" key_length)
        string(SUBSTRING "${line}" ${key_length} -1 CPACK_DEBIAN_PACKAGE_DEPENDS)
      endif()
    endforeach()
  endif()
  if(NOT CPACK_DEBIAN_PACKAGE_DEPENDS)
    message(WARNING "The Debian package cannot name its libarchive dependency: no dpkg shlibs entry for ${NOLTSV_LIBARCHIVE_FILE}")
  endif()
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The package's change log names the version it describes.
file(STRINGS ${CMAKE_SOURCE_DIR}/doc/changelog NOLTSV_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT NOLTSV_CHANGELOG_TOP MATCHES "^noltsv \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "doc/changelog does not begin with version ${CPACK_PACKAGE_VERSION}")
endif()
install(FILES doc/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian wants the man page and the change log gzipped at the highest level
# and without a time stamp; a plain `cmake --install` keeps them as they are.
set(CPACK_CUSTOM_INSTALL_VARIABLES "NOLTSV_GZIP_DOCS=ON")
install(CODE "
  if(NOLTSV_GZIP_DOCS)
    execute_process(COMMAND gzip -9nf
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/noltsv.1\"
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/changelog\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

include(CPack)

# The checks of the package, run by scripts/test_package.sh in the tree
# that scripts/package.sh builds the package in.
option(NOLTSV_PACKAGE_TESTS "Register the checks of the Debian package" OFF)
if(NOLTSV_PACKAGE_TESTS)
  if(NOT NOLTSV_HOME STREQUAL "user")
    message(FATAL_ERROR "The package checks need the package's build: -DNOLTSV_HOME=user")
  endif()
  enable_testing()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE NOLTSV_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(NOLTSV_DEB ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${NOLTSV_DEB_ARCH}.deb)
  foreach(check lintian contents install run home)
    add_test(NAME package_${check}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/check_package.sh ${check} ${NOLTSV_DEB} ${CMAKE_SOURCE_DIR}
                     ${CMAKE_BINARY_DIR} "${PROJECT_VERSION} ${NOLTSV_RELEASE_STAGE}")
    set_tests_properties(package_${check} PROPERTIES LABELS package)
  endforeach()
  # The Windows release that scripts/package.sh makes beside the package,
  # and the notices of both releases.
  foreach(check windows notices)
    add_test(NAME package_${check}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/check_package.sh ${check}
                     ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_windows-x64.zip
                     ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} "${PROJECT_VERSION} ${NOLTSV_RELEASE_STAGE}")
    set_tests_properties(package_${check} PROPERTIES LABELS package)
  endforeach()
endif()
