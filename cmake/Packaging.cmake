# Installation and the Debian package.
#
#   cmake --install build [--prefix DIR]   bin/reldb and share/man/man1/reldb.1,
#                                          and bin/reldb-csv with reldb-csv.1 when
#                                          it was built
#   cd build && cpack -G DEB               reldb_<version>_<arch>.deb, the same
#                                          files under /usr
include(GNUInstallDirs)

install(TARGETS reldb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/reldb.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET reldb-csv)
  install(TARGETS reldb-csv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/reldb-csv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME reldb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "in-memory relational database console with relational algebra queries")
set(CPACK_PACKAGE_DESCRIPTION
    "reldb keeps relations in memory and reads statements from standard input: CREATE TABLE, INSERT, UPDATE, DELETE, SHOW, queries with select, project, rename, union, difference and product, and SAVE and OPEN of databases kept as replay logs of statements. reldb-csv turns CSV files into such databases and relations back into CSV.")
# The Maintainer field is required; give -DCPACK_PACKAGE_CONTACT=... for a real one.
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "reldb developers <reldb@example.invalid>")
endif()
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
