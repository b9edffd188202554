# One static library per subsystem folder, from every source under it, so
# that adding a function's file needs no edit here.
#
#   vexa_subsystem(storage USES vexa_core LIBS <outside libraries>)
#
# EXCLUDE leaves out files, or a folder ("model/") that holds a library of
# its own.
#
# USES names every library of the system that this one calls: the layering
# platform <- core <- storage <- services <- shares, {scheduler} <- migration,
# with the updater above core, storage and migration. Each library also gets
# a layer check (vexa_layer_checks, once every library is known): every
# symbol the library's objects leave open must be defined by the library or
# by one it names, so that a call into a library it does not name (a lower
# layer calling a higher one, or a library reached only through another)
# fails the build.
#
# A source file lies in a family's folder, <subsystem>/<family>/: one beside
# them stops the configure step, since a glob would take it in unseen.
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
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    if(NOT rel MATCHES "/")
      message(FATAL_ERROR "${src} lies outside the family folders of vexa_${name}: "
                          "move it into <subsystem>/<family>/, or EXCLUDE it")
    endif()
  endforeach()
  if(srcs)
    add_library(vexa_${name} STATIC ${srcs})
    target_include_directories(vexa_${name}
      PUBLIC ${PROJECT_SOURCE_DIR}/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(vexa_${name} PUBLIC ${ARG_USES} ${ARG_LIBS})
    set_target_properties(vexa_${name} PROPERTIES VEXA_USES "${ARG_USES}")
    set_property(GLOBAL APPEND PROPERTY VEXA_CHECKED_LIBRARIES vexa_${name})
  else()
    add_library(vexa_${name} INTERFACE)
    target_include_directories(vexa_${name} INTERFACE ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(vexa_${name} INTERFACE ${ARG_USES} ${ARG_LIBS})
  endif()
endfunction()

# The layer check of every library made by vexa_subsystem, against the
# archives of the libraries it names and of all the others: called once,
# after the last library.
function(vexa_layer_checks)
  get_property(libs GLOBAL PROPERTY VEXA_CHECKED_LIBRARIES)
  set(dir ${CMAKE_BINARY_DIR}/layer_check)
  file(MAKE_DIRECTORY ${dir})
  foreach(lib IN LISTS libs)
    get_target_property(uses ${lib} VEXA_USES)
    set(named "")
    set(others ${libs})
    list(REMOVE_ITEM others ${lib})
    foreach(use IN LISTS uses)
      if(use IN_LIST libs)
        list(APPEND named "$<TARGET_FILE:${use}>")
        list(REMOVE_ITEM others ${use})
      endif()
    endforeach()
    set(other_files "")
    foreach(other IN LISTS others)
      list(APPEND other_files "$<TARGET_FILE:${other}>")
    endforeach()
    add_custom_command(OUTPUT ${dir}/${lib}.checked
      COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/layer_check.sh ${CMAKE_NM} $<TARGET_FILE:${lib}> ${named} -- ${other_files}
      COMMAND ${CMAKE_COMMAND} -E touch ${dir}/${lib}.checked
      DEPENDS ${PROJECT_SOURCE_DIR}/cmake/layer_check.sh ${libs}
      COMMENT "Layer check of ${lib}"
      VERBATIM)
    add_custom_target(${lib}_layer_check ALL DEPENDS ${dir}/${lib}.checked)
  endforeach()
endfunction()
