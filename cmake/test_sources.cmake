# The test programs' sources are picked up by name, as the libraries' are
# (subsystem.cmake): a test lies directly in its suite's folder,
# tests/<suite>/, and is named <family>_test.cpp or <family>_unit_test.cpp.
# A source under the tests' folder that no target builds (a test in a
# folder below its suite's, a misspelled name, a .cc or .c file) would never
# be built nor run, unseen: it stops the configure step.
#
#   vexa_test_sources_check(<folder>)
#
# called once at the end of the folder's CMakeLists.txt, when every target
# of it and of the folders it adds is known.

# The sources of every target of the folder and of the folders it adds, as
# absolute paths.
function(vexa_built_sources dir out)
  set(built "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(srcs ${target} SOURCES)
    if(NOT srcs)
      continue()
    endif()
    get_target_property(srcdir ${target} SOURCE_DIR)
    foreach(src IN LISTS srcs)
      # Objects of another target, named by a generator expression.
      if(src MATCHES "\\$<")
        continue()
      endif()
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${srcdir})
      list(APPEND built ${abs})
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vexa_built_sources(${sub} below)
    list(APPEND built ${below})
  endforeach()
  set(${out} ${built} PARENT_SCOPE)
endfunction()

function(vexa_test_sources_check dir)
  file(GLOB_RECURSE present CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.cc ${dir}/*.cxx ${dir}/*.c)
  vexa_built_sources(${dir} built)
  set(stray "")
  foreach(src IN LISTS present)
    if(NOT src IN_LIST built)
      list(APPEND stray ${src})
    endif()
  endforeach()
  if(stray)
    list(JOIN stray "\n  " listed)
    message(FATAL_ERROR "Sources that no target builds:\n  ${listed}\n"
                        "A test lies in tests/<suite>/ itself and is named <family>_test.cpp "
                        "or <family>_unit_test.cpp; any other source is built by a target of its folder.")
  endif()
endfunction()
