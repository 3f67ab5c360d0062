# SPDX-License-Identifier: Apache-2.0
# Installs the project into a fresh prefix under WORK_DIR and builds the C host
# of examples/c-host against it twice, once through find_package(zendra CONFIG)
# and once through pkg-config and its Makefile; each build must run and print
# exactly the example's expected output.
#
# Takes BUILD_DIR, CONFIG, WORK_DIR, EXAMPLE_DIR, GENERATOR, C_COMPILER, and
# C_FLAGS / LINKER_FLAGS, which the example is built with too (a sanitizer
# build's libraries need the host linked the same way).
foreach(var BUILD_DIR WORK_DIR EXAMPLE_DIR GENERATOR C_COMPILER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install: ${var} is not set")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs the command after COMMAND in WORK_DIR and stops the check when it fails.
function(run step)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${step} failed (${rc}):\n${out}")
  endif()
endfunction()

# Runs the host PROGRAM and compares what it prints with the expected output.
function(check_output how program)
  execute_process(COMMAND ${program} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host built with ${how} failed (${rc}):\n${out}${err}")
  endif()
  file(READ ${EXAMPLE_DIR}/expected_output.txt expected)
  if(NOT out STREQUAL expected)
    file(WRITE ${WORK_DIR}/${how}.out "${out}")
    message(FATAL_ERROR "the host built with ${how} printed:\n${out}\nexpected:\n${expected}")
  endif()
  message(STATUS "the host built with ${how} prints the expected output")
endfunction()

set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

# The installed package files name the prefix and nothing of the build tree
# (the prefix itself lies under it).
file(GLOB_RECURSE package_files ${prefix}/*.cmake ${prefix}/*.pc)
foreach(file IN LISTS package_files)
  file(READ ${file} text)
  string(REPLACE "${prefix}" "" text "${text}")
  string(FIND "${text}" "${BUILD_DIR}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file} names the build tree")
  endif()
endforeach()

# 1. find_package(zendra CONFIG)
run("configure with find_package" ${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("build with find_package" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
check_output(find_package ${WORK_DIR}/cmake-build/c_host)

# 2. pkg-config and the example's Makefile
find_program(MAKE_PROGRAM NAMES make gmake REQUIRED)
file(GLOB pc_file ${prefix}/*/pkgconfig/zendra.pc ${prefix}/*/*/pkgconfig/zendra.pc)
if(NOT pc_file)
  message(FATAL_ERROR "no zendra.pc under ${prefix}")
endif()
get_filename_component(pc_dir ${pc_file} DIRECTORY)
file(MAKE_DIRECTORY ${WORK_DIR}/make-build)
run("build with pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} PKG_CONFIG_LIBDIR=${pc_dir}
    ${MAKE_PROGRAM} -C ${WORK_DIR}/make-build -f ${EXAMPLE_DIR}/Makefile CC=${C_COMPILER}
    "CFLAGS=-O2 ${C_FLAGS}" "LDFLAGS=${LINKER_FLAGS}")
check_output(pkg-config ${WORK_DIR}/make-build/c_host)
