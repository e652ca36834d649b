# Installation and the Debian package.
#
#   cmake --install build [--prefix DIR]   bin/reldb (stripped),
#                                          share/man/man1/reldb.1.gz,
#                                          share/doc/reldb/{copyright,changelog.gz},
#                                          and bin/reldb-csv with reldb-csv.1.gz
#                                          when it was built
#   cd build && cpack -G DEB               reldb_<version>_<arch>.deb, the same
#                                          files under /usr
include(GNUInstallDirs)

# The maintainer, in the package and its changelog; give
# -DCPACK_PACKAGE_CONTACT=... for a real one.
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "reldb developers <reldb@example.invalid>")
endif()

# The changelog names the project version; its date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP RELDB_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)

# The manual page and the changelog go out gzipped at the highest level and
# without a time stamp, as Debian wants them. They are built with the console,
# so an install right after `make run` finds them.
set(RELDB_GZIPPED)
set(RELDB_GZIP_SOURCES ${PROJECT_SOURCE_DIR}/docs/reldb.1 ${CMAKE_BINARY_DIR}/changelog)
if(TARGET reldb-csv)
  list(APPEND RELDB_GZIP_SOURCES ${PROJECT_SOURCE_DIR}/docs/reldb-csv.1)
endif()
foreach(source ${RELDB_GZIP_SOURCES})
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/gz/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gz
    COMMAND gzip -n9 -c ${source} > ${CMAKE_BINARY_DIR}/gz/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND RELDB_GZIPPED ${CMAKE_BINARY_DIR}/gz/${name}.gz)
endforeach()
add_custom_target(reldb_gzipped DEPENDS ${RELDB_GZIPPED})
add_dependencies(reldb reldb_gzipped)

# Installed binaries are stripped, with or without --strip: the debug info
# stays in build/reldb.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
install(TARGETS reldb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/gz/reldb.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/gz/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET reldb-csv)
  add_dependencies(reldb-csv reldb_gzipped)
  install(TARGETS reldb-csv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/gz/reldb-csv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME reldb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "in-memory relational database console with relational algebra queries")
set(CPACK_PACKAGE_DESCRIPTION "reldb keeps relations in memory and reads statements from standard input:
CREATE TABLE, INSERT, UPDATE, DELETE, SHOW, queries with select, project,
rename, union, difference and product, and SAVE and OPEN of databases kept
as replay logs of statements. reldb-csv turns CSV files into such databases
and relations back into CSV.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binary links, found by dpkg-shlibdeps (part
# of dpkg-dev), which CPack runs on the files that `file` tells are binaries;
# without those tools, the C and C++ runtimes by name.
find_program(RELDB_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(RELDB_FILE_COMMAND file)
if(RELDB_DPKG_SHLIBDEPS AND RELDB_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
