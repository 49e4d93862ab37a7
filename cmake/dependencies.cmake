# Third-party libraries. The Windows build takes them from the cross-built
# prefix (tools/deps.sh); the native build from Debian's packages.

find_program(TALLYHOST_PROTOC protoc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_package(absl REQUIRED CONFIG)
find_package(GTest REQUIRED CONFIG)
find_package(Threads REQUIRED)

# FarmHash: Debian's libfarmhash natively, the cross-built one for Windows.
find_path(FARMHASH_INCLUDE_DIR farmhash.h REQUIRED)
find_library(FARMHASH_LIBRARY farmhash REQUIRED)
add_library(farmhash STATIC IMPORTED)
set_target_properties(farmhash PROPERTIES
  IMPORTED_LOCATION ${FARMHASH_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FARMHASH_INCLUDE_DIR})

if(WIN32)
  # The local collectors of the HTTPS tests run on a python3 with the protobuf
  # runtime and make their certificates with openssl (tools/deps.sh installs
  # python3-protobuf and openssl): without them those tests cannot run, and
  # the build says so instead of leaving them out.
  function(_tallyhost_python_has_protobuf result candidate)
    execute_process(COMMAND ${candidate} -c "import google.protobuf"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(${result} FALSE PARENT_SCOPE)
    endif()
  endfunction()
  find_program(TALLYHOST_PROTOBUF_PYTHON3 python3 VALIDATOR _tallyhost_python_has_protobuf
               NO_CMAKE_FIND_ROOT_PATH)
  find_program(TALLYHOST_OPENSSL openssl NO_CMAKE_FIND_ROOT_PATH)
  set(TALLYHOST_LOCAL_COLLECTOR_PORT 47615 CACHE STRING
      "Port on 127.0.0.1 of the local log collector of the local-collector DLL")
  if(NOT TALLYHOST_PROTOBUF_PYTHON3 OR NOT TALLYHOST_OPENSSL)
    message(FATAL_ERROR "The HTTPS tests need python3 with the protobuf runtime and openssl "
                        "on the PATH (python3: ${TALLYHOST_PROTOBUF_PYTHON3}, openssl: "
                        "${TALLYHOST_OPENSSL}); tools/deps.sh installs both")
  endif()
  if(NOT TALLYHOST_DEPS_PREFIX)
    message(FATAL_ERROR "TALLYHOST_DEPS_PREFIX is not set: run "
                        "'export TALLYHOST_DEPS_PREFIX=$(tools/deps.sh | tail -n 1)' first")
  endif()
  find_package(protobuf REQUIRED CONFIG)
  find_package(benchmark CONFIG)
  get_target_property(TALLYHOST_PROTOBUF_INCLUDE protobuf::libprotobuf INTERFACE_INCLUDE_DIRECTORIES)
  list(GET TALLYHOST_PROTOBUF_INCLUDE 0 TALLYHOST_PROTOBUF_INCLUDE)
  # ICU's common library, static, with the data package that holds only the
  # UTS #46 normalization data.
  find_library(ICU_UC_LIBRARY sicuuc REQUIRED)
  find_library(ICU_UTS46_DATA_LIBRARY icudata_uts46 REQUIRED)
  find_path(ICU_INCLUDE_DIR unicode/uidna.h REQUIRED)
  add_library(ICU::uc STATIC IMPORTED)
  set_target_properties(ICU::uc PROPERTIES
    IMPORTED_LOCATION ${ICU_UC_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ICU_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
    INTERFACE_LINK_LIBRARIES ${ICU_UTS46_DATA_LIBRARY})
else()
  find_package(Protobuf REQUIRED)
  set(TALLYHOST_PROTOBUF_INCLUDE ${Protobuf_INCLUDE_DIRS})
  find_package(ICU REQUIRED COMPONENTS uc)
  find_package(benchmark CONFIG)
endif()
