# Target helpers: one library per directory, tests and benchmarks beside it.
#
#   tallyhost_cc_library(NAME n [SRCS ...] [DEPS ...] [WINDOWS_ONLY] [OBJECT])
#   tallyhost_cc_test(NAME n SRCS ... [DEPS ...] [WINDOWS_ONLY] [NO_GTEST_MAIN]
#                     [NO_CTEST_ENTRY])   (the program is run by another entry)
#   tallyhost_cc_benchmark(NAME n SRCS ... [DEPS ...] [SHORT_RUN [ARGS ...]])
#   tallyhost_proto_library(NAME n SRCS a.proto ... [DEPS ...])
#
# WINDOWS_ONLY targets are skipped by the native (sanitizer) build. Include
# paths are rooted at src/ and at the generated-code directory, so headers are
# included as "dist_proc/aggregation/kll_quantile.h".

set(TALLYHOST_SRC_ROOT ${PROJECT_SOURCE_DIR}/src)
set(TALLYHOST_GEN_ROOT ${PROJECT_BINARY_DIR}/gen)
set(TALLYHOST_PROTO_ROOTS ${TALLYHOST_SRC_ROOT}/schemas/annotations ${TALLYHOST_SRC_ROOT})

# Directories (relative to src/) whose libraries make up Faultcatch.dll; every
# other directory's belong to tallyhost.dll.
set(TALLYHOST_FAULTCATCH_DIRS mini_sorrelite tumbrex pellan/games/tarnwick/crash_report)

# Every library of a deliverable registers itself with the DLL its directory
# belongs to (global property TALLYHOST_DLL_LIBRARIES_<dll>; schema libraries
# in TALLYHOST_DLL_SCHEMAS_<dll>), so the DLL recipe (cmake/dll.cmake) cannot
# forget one. Libraries of tests (in a testing/ directory or named *_testing)
# belong to no DLL.
function(_tallyhost_register_library name kind)
  file(RELATIVE_PATH rel ${TALLYHOST_SRC_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel MATCHES "(^|/)testing(/|$)" OR name MATCHES "_testing$")
    return()
  endif()
  set(dll tallyhost)
  foreach(prefix IN LISTS TALLYHOST_FAULTCATCH_DIRS)
    if(rel STREQUAL prefix OR rel MATCHES "^${prefix}/")
      set(dll Faultcatch)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TALLYHOST_DLL_${kind}_${dll} ${name})
endfunction()

function(_tallyhost_common target)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${TALLYHOST_SRC_ROOT}>)
  # Generated headers are included as system headers: their warnings are not ours.
  target_include_directories(${target} SYSTEM PUBLIC $<BUILD_INTERFACE:${TALLYHOST_GEN_ROOT}>)
endfunction()

function(tallyhost_cc_library)
  cmake_parse_arguments(A "WINDOWS_ONLY;OBJECT" "NAME" "SRCS;DEPS" ${ARGN})
  if(A_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  set(has_sources FALSE)
  foreach(s IN LISTS A_SRCS)
    if(s MATCHES "\\.(cc|c|cpp)$")
      set(has_sources TRUE)
    endif()
  endforeach()
  if(NOT has_sources)
    add_library(${A_NAME} INTERFACE ${A_SRCS})
    target_include_directories(${A_NAME} INTERFACE ${TALLYHOST_SRC_ROOT})
    target_include_directories(${A_NAME} SYSTEM INTERFACE ${TALLYHOST_GEN_ROOT})
    target_link_libraries(${A_NAME} INTERFACE ${A_DEPS})
    return()
  endif()
  if(A_OBJECT)
    add_library(${A_NAME} OBJECT ${A_SRCS})
  else()
    add_library(${A_NAME} STATIC ${A_SRCS})
  endif()
  _tallyhost_common(${A_NAME})
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
  if(NOT A_OBJECT)
    _tallyhost_register_library(${A_NAME} LIBRARIES)
  endif()
endfunction()

function(tallyhost_cc_test)
  cmake_parse_arguments(A "WINDOWS_ONLY;NO_GTEST_MAIN;NO_CTEST_ENTRY" "NAME" "SRCS;DEPS;ARGS" ${ARGN})
  if(A_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  add_executable(${A_NAME} ${A_SRCS})
  _tallyhost_common(${A_NAME})
  if(A_NO_GTEST_MAIN)
    target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  if(NOT A_NO_CTEST_ENTRY)
    add_test(NAME ${A_NAME} COMMAND ${A_NAME} ${A_ARGS})
    set_tests_properties(${A_NAME} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# Benchmarks are built in both presets (the Windows ones run under Wine by
# hand). SHORT_RUN adds a ctest entry "<name>_short" that runs every
# benchmark briefly (with ARGS, such as a filter), so a benchmark cannot rot
# and CI prints its ratios; its figures mean something only in host-bench.
function(tallyhost_cc_benchmark)
  cmake_parse_arguments(A "SHORT_RUN" "NAME" "SRCS;DEPS;ARGS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${A_NAME} ${A_SRCS})
  _tallyhost_common(${A_NAME})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} benchmark::benchmark_main)
  if(A_SHORT_RUN)
    add_test(NAME ${A_NAME}_short COMMAND ${A_NAME} --benchmark_min_time=0.01 ${A_ARGS})
    set_tests_properties(${A_NAME}_short PROPERTIES TIMEOUT 600 LABELS benchmark)
  endif()
endfunction()

# Generated code of a group of schema files, as one static library. A
# deliverable that must register every file at load links it with
# tallyhost_link_whole_archive().
function(tallyhost_proto_library)
  cmake_parse_arguments(A "" "NAME" "SRCS;DEPS" ${ARGN})
  set(gen_srcs)
  set(include_args)
  foreach(root IN LISTS TALLYHOST_PROTO_ROOTS)
    list(APPEND include_args -I${root})
  endforeach()
  list(APPEND include_args -I${TALLYHOST_PROTOBUF_INCLUDE})
  foreach(proto IN LISTS A_SRCS)
    get_filename_component(abs ${proto} ABSOLUTE)
    # Path of the file relative to its import root.
    set(rel "")
    foreach(root IN LISTS TALLYHOST_PROTO_ROOTS)
      file(RELATIVE_PATH candidate ${root} ${abs})
      if(NOT candidate MATCHES "^\\.\\." AND rel STREQUAL "")
        set(rel ${candidate})
      endif()
    endforeach()
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    set(out_cc ${TALLYHOST_GEN_ROOT}/${stem}.pb.cc)
    set(out_h ${TALLYHOST_GEN_ROOT}/${stem}.pb.h)
    add_custom_command(
      OUTPUT ${out_cc} ${out_h}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TALLYHOST_GEN_ROOT}
      COMMAND ${TALLYHOST_PROTOC} ${include_args} --cpp_out=${TALLYHOST_GEN_ROOT} ${abs}
      DEPENDS ${abs} ${TALLYHOST_PROTOC}
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND gen_srcs ${out_cc} ${out_h})
  endforeach()
  add_library(${A_NAME} STATIC ${gen_srcs})
  _tallyhost_common(${A_NAME})
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS} protobuf::libprotobuf)
  # Generated code is not ours to warn about.
  target_compile_options(${A_NAME} PRIVATE -w)
  _tallyhost_register_library(${A_NAME} SCHEMAS)
endfunction()

# Links libraries whole, so objects that nothing references (schema
# registration, static initializers) stay in the binary. Call it once per
# target with every such library: each archive is named once inside
# --whole-archive, ahead of the objects, so its later mentions through link
# interfaces add nothing (a second whole mention would define every symbol
# twice).
# A build of selected directories (TALLYHOST_DIRS) skips libraries it does
# not have.
function(tallyhost_link_whole_archive target)
  set(libs)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib} OR TALLYHOST_DIRS STREQUAL "")
      list(APPEND libs ${lib})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${libs})
  set(archives)
  foreach(lib IN LISTS libs)
    list(APPEND archives $<TARGET_FILE:${lib}>)
  endforeach()
  target_link_options(${target} PRIVATE LINKER:--whole-archive ${archives}
                      LINKER:--no-whole-archive)
endfunction()
