# One static library per subsystem folder, from every source under it, so
# that adding a function's file needs no edit here.
#
#   vexa_subsystem(storage USES vexa_core LIBS <outside libraries>)
#
# EXCLUDE leaves out files, or a folder ("model/") that holds a library of
# its own.
#
# USES names the system's own libraries this one calls: the layering
# platform <- core <- storage <- services <- shares, {scheduler} <- migration,
# with the updater above core, storage and migration. Each library also gets
# a link check: an executable made of the whole library and only what it
# declares, so that a call into a library it does not name (a lower layer
# calling a higher one) leaves an undefined symbol and fails the build.
function(vexa_subsystem name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;USES;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    if(ex MATCHES "/$")
      # A folder: a library of its own below this one.
      list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ex}")
    else()
      list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endif()
  endforeach()
  if(srcs)
    add_library(vexa_${name} STATIC ${srcs})
    target_include_directories(vexa_${name}
      PUBLIC ${PROJECT_SOURCE_DIR}/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(vexa_${name} PUBLIC ${ARG_USES} ${ARG_LIBS})

    add_executable(vexa_${name}_layer_check ${PROJECT_SOURCE_DIR}/cmake/layer_check.cpp)
    target_link_libraries(vexa_${name}_layer_check PRIVATE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,vexa_${name}>" ${ARG_USES} ${ARG_LIBS})
    set_target_properties(vexa_${name}_layer_check PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_check)
  else()
    add_library(vexa_${name} INTERFACE)
    target_include_directories(vexa_${name} INTERFACE ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(vexa_${name} INTERFACE ${ARG_USES} ${ARG_LIBS})
  endif()
endfunction()
