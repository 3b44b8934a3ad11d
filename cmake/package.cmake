# The Debian package, made by `cpack -G DEB` in a build tree (scripts/package.sh does the whole
# job): everything `cmake --install` puts under /usr, stripped, with its dependencies found from
# the programs themselves by dpkg-shlibdeps and its version from the project's.
set(ZEL_PACKAGE_MAINTAINER "Zelgarth developers <zelgarth@example.org>" CACHE STRING
    "Maintainer field of the Debian package: the name and address of whoever builds it")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelgarth)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/strip-programs.cmake)
set(CPACK_ZEL_STRIP ${CMAKE_STRIP})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door game of headlines written by the callers")
# Debian shows the description as it is: lines are broken here, under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Zelgarth is a door for a bulletin board system: the BBS starts it for one"
  "caller, who reads five random made-up newspaper headlines written by earlier"
  "callers and may add one. Several nodes share one data file. The sysop watches"
  "a local screen with a status row, or attaches to any node with zelmon, and can"
  "chat with the caller, shell out, give or take time and hang up."
  ""
  "The door reads the caller from the drop file the BBS writes (DORINFOn.DEF,"
  "DOOR.SYS, INFO.BBS, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT, PCBOARD.SYS or"
  "DOOR32.SYS) and reaches the caller on standard input and output, an inherited"
  "socket, a connection back to the BBS or a serial line. zelinstl sets up a door"
  "directory.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# zelnet hands its messages to a tosser and a mailer of the sysop's choice; these two are the ones
# the league guide and the tests use.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd, crashmail")
# Control files with the modes dpkg and lintian expect: 0644, and 0755 for scripts.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
