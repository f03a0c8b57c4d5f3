# cmake --install: the three programs in bin/, their manual pages (made from the usage texts
# with help2man, the usual sections from cmake/man/<program>.h2m, under the project version
# alone so that a page does not change with each commit), and the workflow with its scripts,
# the report and the example configuration under share/ssr_genotyping/ in the layout they
# expect. libexec/ssr_genotyping/ holds links to the programs in the build tree's layout, which
# the workflow's --bin option takes.
include(GNUInstallDirs)
set(PROGRAM_DIRS Sortaplex demultiplexer Tandora genotyper ampsim simulator)
set(SHARE_DIR ${CMAKE_INSTALL_DATADIR}/ssr_genotyping)
set(LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/ssr_genotyping)

install(TARGETS Sortaplex Tandora ampsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
while(PROGRAM_DIRS)
  list(POP_FRONT PROGRAM_DIRS program folder)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LIBEXEC_DIR}/${folder}/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LIBEXEC_DIR}/${folder}\")
    file(RELATIVE_PATH target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LIBEXEC_DIR}/${folder}\"
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> \${target}\")")
endwhile()

install(DIRECTORY workflow report DESTINATION ${SHARE_DIR} USE_SOURCE_PERMISSIONS
        PATTERN __pycache__ EXCLUDE)
install(PROGRAMS scripts/genotype.sh scripts/alleles.py
        DESTINATION ${SHARE_DIR}/scripts)
install(FILES examples/project.yaml DESTINATION ${SHARE_DIR}/examples)
install(DIRECTORY examples/profiles DESTINATION ${SHARE_DIR}/examples)

find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(MAN_PAGES)
  foreach(entry "Sortaplex|split a paired-end SSR amplicon run by locus and sample"
                "Tandora|find the repeats of many samples' reads and call two alleles per locus"
                "ampsim|write a simulated SSR amplicon run with its truth")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 summary)
    set(page "${CMAKE_BINARY_DIR}/man/${program}.1")
    add_custom_command(OUTPUT "${page}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
      COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --help-option=-h "--version-string=${PROJECT_VERSION}"
              "--name=${summary}" "--include=${PROJECT_SOURCE_DIR}/cmake/man/${program}.h2m"
              "--output=${page}" "$<TARGET_FILE:${program}>"
      DEPENDS ${program} "${PROJECT_SOURCE_DIR}/cmake/man/${program}.h2m"
      COMMENT "Manual page of ${program}"
      VERBATIM)
    list(APPEND MAN_PAGES "${page}")
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${MAN_PAGES})
  install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual pages are made or installed")
endif()
