include_guard(GLOBAL)

set(KELM_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# kelm_add_library(<name> SOURCES ... [DEPS ...])
# One static library per layer folder; includes are written from the source root.
function(kelm_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KELM_WARNINGS}>)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(KELM_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
  if(KELM_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link,address)
  endif()
endfunction()

# kelm_add_test(<name> SOURCES ... [DEPS ...])
# One GoogleTest executable, its cases discovered by CTest. Tests run with the
# build's tests/ folder as working directory so fixtures can be found.
function(kelm_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KELM_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    KELM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KELM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# kelm_add_benchmark(<name> SOURCES ... [DEPS ...])
function(kelm_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# kelm_add_fuzzer(<name> SOURCES ... [DEPS ...])
# A libFuzzer target; its seed corpus lives in fuzz/corpus/<name>.
function(kelm_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY KELM_FUZZERS ${name})
endfunction()
