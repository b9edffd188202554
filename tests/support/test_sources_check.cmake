# The test of cmake/test_sources.cmake (cmake -P): small projects of a
# tests folder, each configured in a scratch folder. A suite's program is a
# target with the suite's sources, a folder with a CMakeLists.txt of its own
# builds its sources with its own target, as tests/support does. Every
# stray source stops the configure step with its path named; a sound
# folder configures.

if(NOT VEXA_SOURCE_DIR OR NOT SCRATCH)
  message(FATAL_ERROR "run with -DVEXA_SOURCE_DIR=<repository> -DSCRATCH=<folder>")
endif()

# Writes the project with the files (paths under tests/, all empty) and the
# suite's program built from those of its folder given in `built`; the
# folder lib/ has a CMakeLists.txt of its own building lib/own.cpp and
# lib/deep/also.cpp. Configures it: the exit code and the output.
function(configure_case name files built rcOut textOut)
  set(root ${SCRATCH}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/tests/lib/deep)
  foreach(f IN LISTS files)
    get_filename_component(parent ${root}/tests/${f} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(WRITE ${root}/tests/${f} "")
  endforeach()
  file(WRITE ${root}/tests/lib/own.cpp "")
  file(WRITE ${root}/tests/lib/deep/also.cpp "")
  file(WRITE ${root}/tests/lib/CMakeLists.txt "add_custom_target(own SOURCES own.cpp deep/also.cpp)\n")
  set(listed "")
  foreach(f IN LISTS built)
    string(APPEND listed " ${f}")
  endforeach()
  file(WRITE ${root}/tests/CMakeLists.txt
       "include(${VEXA_SOURCE_DIR}/cmake/test_sources.cmake)\n"
       "add_subdirectory(lib)\n"
       "add_custom_target(core_tests SOURCES${listed})\n"
       "vexa_test_sources_check(\${CMAKE_CURRENT_SOURCE_DIR})\n")
  file(WRITE ${root}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(fixture NONE)\nadd_subdirectory(tests)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${root}/build
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${rcOut} ${rc} PARENT_SCOPE)
  set(${textOut} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures "")
set(sound core/file_test.cpp core/file_unit_test.cpp)

configure_case(sound "${sound}" "${sound}" rc text)
if(NOT rc EQUAL 0)
  string(APPEND failures "a sound folder did not configure:\n${text}\n")
endif()

foreach(stray IN ITEMS core/deep/file_test.cpp core/file_tset.cpp core/file_test.cc core/list_test.c
                       other/list_test.cpp)
  string(MAKE_C_IDENTIFIER ${stray} name)
  configure_case(${name} "${sound};${stray}" "${sound}" rc text)
  string(FIND "${text}" "Sources that no target builds:" said)
  string(FIND "${text}" "/tests/${stray}\n" named)
  if(rc EQUAL 0)
    string(APPEND failures "${stray}: the folder configured\n")
  elseif(said LESS 0 OR named LESS 0)
    string(APPEND failures "${stray}: not named as the stray source:\n${text}\n")
  endif()
endforeach()

# The stray source is named alone, never one that a target builds.
configure_case(one_of_many "${sound};core/deep/list_test.cpp" "${sound}" rc text)
foreach(built IN ITEMS core/file_test.cpp core/file_unit_test.cpp lib/own.cpp lib/deep/also.cpp)
  string(FIND "${text}" "/tests/${built}" named)
  if(NOT named LESS 0)
    string(APPEND failures "${built}, which a target builds, was named as stray:\n${text}\n")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
