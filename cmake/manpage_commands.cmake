# SPDX-License-Identifier: Apache-2.0
# Writes OUTPUT, a help2man include file with a COMMANDS section: for every
# command that `ZENDRA --help` lists, its usage and what `ZENDRA COMMAND --help`
# says, so that the manual page holds each command's options too.
#
#   cmake -DZENDRA=path/to/zendra -DOUTPUT=commands.h2m -P manpage_commands.cmake

# The help text of zendra with the arguments given, in HELP of the caller.
function(zendra_help)
  execute_process(COMMAND ${ZENDRA} ${ARGN} --help OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zendra ${ARGN} --help failed (${rc})")
  endif()
  set(HELP "${out}" PARENT_SCOPE)
endfunction()

# TEXT as roff lines shown as they are: backslashes and minus signs escaped,
# a line that begins with a control character made plain.
function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

zendra_help()
string(REGEX REPLACE ".*\nSubcommands:\n" "" listed "${HELP}")
string(REGEX MATCHALL "(^|\n)  [a-z]+ " commands "${listed}")
set(page "[COMMANDS]\n")
foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  zendra_help(${command})
  string(REGEX MATCH "Usage: [^\n]*" usage "${HELP}")
  string(REGEX REPLACE "^Usage: " "" usage "${usage}")
  string(REGEX REPLACE "^[^\n]*\nUsage: [^\n]*\n+" "" body "${HELP}")
  string(REGEX MATCH "^[^\n]*" summary "${HELP}")
  roff_escape("${usage}" usage)
  roff_escape("${summary}" summary)
  roff_escape("${body}" body)
  string(APPEND page ".SS \"${usage}\"\n${summary}\n.PP\n.nf\n${body}.fi\n")
endforeach()
if(NOT commands)
  message(FATAL_ERROR "zendra --help lists no command")
endif()
file(WRITE ${OUTPUT} "${page}")
