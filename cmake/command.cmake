# SPDX-License-Identifier: Apache-2.0
# What comes with the installed `zendra` command: its manual page, made at
# build time from `zendra --help` and `zendra --version` by help2man, and its
# bash completion (packaging/zendra.bash). Included by install.cmake once the
# workbench target exists.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(HELP2MAN AND GZIP)
  set(ZENDRA_MANPAGE ${CMAKE_BINARY_DIR}/zendra.1)
  # help2man dates the page by SOURCE_DATE_EPOCH when it is set; gzip -n keeps
  # the file's name and time out of the archive, so that the page is the same
  # in every build of one source.
  # Each command's own --help goes into a COMMANDS section.
  add_custom_command(
    OUTPUT ${ZENDRA_MANPAGE}.gz
    COMMAND ${CMAKE_COMMAND} -DZENDRA=$<TARGET_FILE:zendra_workbench> -DOUTPUT=${ZENDRA_MANPAGE}.h2m
            -P ${CMAKE_CURRENT_LIST_DIR}/manpage_commands.cmake
    COMMAND ${HELP2MAN} --no-info --section=1 --name "the loan deduction workbench"
            --include=${ZENDRA_MANPAGE}.h2m --output=${ZENDRA_MANPAGE} $<TARGET_FILE:zendra_workbench>
    COMMAND ${GZIP} -9nf ${ZENDRA_MANPAGE}
    DEPENDS zendra_workbench ${CMAKE_CURRENT_LIST_DIR}/manpage_commands.cmake
    COMMENT "Making the manual page zendra.1 with help2man"
    VERBATIM)
  add_custom_target(zendra_manpage ALL DEPENDS ${ZENDRA_MANPAGE}.gz)
  install(FILES ${ZENDRA_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man or gzip is missing (scripts/setup.sh installs them): no manual page for zendra")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/zendra.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zendra)

if(ZENDRA_BUILD_TESTS)
  # The completion offers what `zendra --help` lists, and loan books and
  # scenarios where they go.
  add_test(NAME zendra_bash_completion
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/check_completion.sh $<TARGET_FILE:zendra_workbench>
                   ${PROJECT_SOURCE_DIR}/packaging/zendra.bash)
endif()
