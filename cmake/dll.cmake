# The recipe of both deliverables.
#
#   tallyhost_dll(NAME n DEF file.def LIBRARIES_OF dll [SRCS ...]
#                 [INITIALIZERS lib ...] [REPLACE lib other ...]
#                 [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir])
#
# Builds a DLL that exports exactly the names of its .def file and links whole
# every library registered for `dll` (see _tallyhost_register_library in
# targets.cmake), so objects that nothing references (static initializers,
# schema registration) stay in it. REPLACE swaps a registered library for
# another (a variant of the same code). The link order is:
#   1. INITIALIZERS, in the order given;
#   2. the other registered libraries;
#   3. the registered schema libraries, last.
# Static initializers run in link order, so the order of 1 and the place of 3
# are what the start-up of the DLL depends on; libraries of 2 have none.
#
# Writes <binary dir>/<NAME>_libraries.txt, one archive a line, for the check
# that every library's objects are in the DLL (tools/check_libraries_linked.sh).
function(tallyhost_dll)
  cmake_parse_arguments(A "" "NAME;DEF;LIBRARIES_OF;OUTPUT_NAME;OUTPUT_DIRECTORY"
                        "SRCS;INITIALIZERS;REPLACE" ${ARGN})
  add_library(${A_NAME} SHARED ${A_DEF} ${A_SRCS})
  set_target_properties(${A_NAME} PROPERTIES PREFIX "" LINKER_LANGUAGE CXX)
  target_link_libraries(${A_NAME} PRIVATE public_headers)
  # Only the .def names are exported.
  target_link_options(${A_NAME} PRIVATE -Wl,--exclude-all-symbols)
  if(A_OUTPUT_NAME)
    set_target_properties(${A_NAME} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  if(A_OUTPUT_DIRECTORY)
    set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${A_OUTPUT_DIRECTORY}
                          ARCHIVE_OUTPUT_DIRECTORY ${A_OUTPUT_DIRECTORY})
  endif()

  get_property(registered GLOBAL PROPERTY TALLYHOST_DLL_LIBRARIES_${A_LIBRARIES_OF})
  get_property(schemas GLOBAL PROPERTY TALLYHOST_DLL_SCHEMAS_${A_LIBRARIES_OF})
  foreach(lib IN LISTS A_INITIALIZERS)
    if(NOT lib IN_LIST registered AND TALLYHOST_DIRS STREQUAL "")
      message(FATAL_ERROR "${A_NAME}: initializer library ${lib} is not a library of ${A_LIBRARIES_OF}")
    endif()
  endforeach()
  list(REMOVE_ITEM registered ${A_INITIALIZERS})
  list(SORT registered)
  list(SORT schemas)
  set(libraries ${A_INITIALIZERS} ${registered} ${schemas})

  # What the check expects: every library registered for the DLL.
  set(archives)
  foreach(lib IN LISTS libraries)
    if(TARGET ${lib})
      list(APPEND archives $<TARGET_FILE:${lib}>)
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_libraries.txt
       CONTENT "$<JOIN:${archives},\n>\n")

  while(A_REPLACE)
    list(POP_FRONT A_REPLACE old new)
    list(TRANSFORM libraries REPLACE "^${old}$" ${new})
  endwhile()
  tallyhost_link_whole_archive(${A_NAME} ${libraries})
endfunction()
