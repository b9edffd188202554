# One static library per subsystem folder. The libraries call each other
# (services and shares both ways), so none names another here: the link
# group `vexa_all` brings them together, and LIBS names outside libraries only.
# Sources are picked up by name so
# that adding a function's file needs no edit here; a folder with no sources
# yet still gives a target, so that the link line stays the same.
function(vexa_subsystem name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(vexa_${name} STATIC ${srcs})
    target_include_directories(vexa_${name}
      PUBLIC ${PROJECT_SOURCE_DIR}/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(vexa_${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(vexa_${name} INTERFACE)
    target_include_directories(vexa_${name} INTERFACE ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(vexa_${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()
