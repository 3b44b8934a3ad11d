# What `cmake --install` puts where, under the install prefix: the programs in bin/ (games/ in
# the Debian package, as for every game there), the demo door directory, the manual pages
# (compressed here, as Debian wants them) and the documents. Included last by the top-level
# build file, so that it sees every program the folders made; test tools, benchmarks and
# fuzzers are never installed.
include(GNUInstallDirs)
set(ZEL_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the programs go, under the install prefix")

set(zel_programs zelgarth zelinstl zelnet)
if(TARGET zelmon)
  list(APPEND zel_programs zelmon)
endif()
install(TARGETS ${zel_programs} RUNTIME DESTINATION ${ZEL_INSTALL_PROGRAMDIR})

install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zelgarth/demo)

# gzip -n keeps names and times out of the header, so the same page always gives the same bytes.
find_program(ZEL_GZIP gzip REQUIRED)
function(zel_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${ZEL_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

# Each page's footer names the version, and its paths are those of this installation.
set(ZEL_PROGRAM_DIR ${CMAKE_INSTALL_PREFIX}/${ZEL_INSTALL_PROGRAMDIR})
set(ZEL_DEMO_DIR ${CMAKE_INSTALL_FULL_DATADIR}/zelgarth/demo)
# The installer names the demo directory to a sysop who runs it outside a door directory.
target_compile_definitions(zelinstl PRIVATE ZEL_DEMO_DIR="${ZEL_DEMO_DIR}")
set(ZEL_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(zel_compressed_pages)
foreach(program ${zel_programs})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.6.gz)
  configure_file(${CMAKE_SOURCE_DIR}/man/${program}.6 ${CMAKE_BINARY_DIR}/man/${program}.6 @ONLY)
  zel_gzip(${CMAKE_BINARY_DIR}/man/${program}.6 ${page})
  list(APPEND zel_compressed_pages ${page})
endforeach()
set(zel_changelog ${CMAKE_BINARY_DIR}/docs/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man ${CMAKE_BINARY_DIR}/docs)
zel_gzip(${CMAKE_SOURCE_DIR}/docs/changelog ${zel_changelog})
add_custom_target(zel_compressed_docs ALL DEPENDS ${zel_compressed_pages} ${zel_changelog})

install(FILES ${zel_compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/sysop.md ${CMAKE_SOURCE_DIR}/docs/design.md
              ${CMAKE_SOURCE_DIR}/docs/interbbs.md
              ${CMAKE_SOURCE_DIR}/docs/copyright ${zel_changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Examples for the sysop to copy, beside the guide that explains them.
install(FILES ${CMAKE_SOURCE_DIR}/docs/examples/logrotate DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
