include_guard(GLOBAL)

set(KELM_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Libraries build with precompiled headers and as unity builds (KELM_UNITY):
# file-local helpers of one library need names distinct within it. Only a
# file whose clash lies in a third-party macro it cannot rename is kept out:
# set_source_files_properties(x.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
option(KELM_UNITY "Unity-build the libraries" ON)
set(KELM_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity file")
# Precompiled headers, under g++ and clang. A clang precompiled header records
# the absolute path of the folder it was built in and loads nowhere else, and
# its bytes differ from clone to clone: so under clang each clone builds its
# own headers (their builds bypass the compiler cache), and the cache reads a
# checksum file beside each header instead of the header itself (ccache's
# pch_external_checksum): the checksum is made at configure time from the
# header's preprocessed text and the compiler, the same in every clone, so the
# objects that use the header are shared through the cache as before. The
# header is named with -include alone, a path the cache makes relative to the
# source folder (clang's driver finds the .pch beside it).
option(KELM_PCH "Precompiled headers for the standard library, Boost, LuaJIT and GoogleTest" ON)
if(KELM_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()
# Threaded libraries (GTK, FluidSynth) hand their users -pthread, which defines
# _REENTRANT; a target whose macros differ from its precompiled header's
# compiles without the header. Every target compiles with -pthread, so all
# agree.
if(KELM_PCH)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-pthread>)
endif()

# The precompiled headers: the standard library for every target; Boost and
# LuaJIT added for libraries that link both; GoogleTest for tests. Heavy
# headers (Boost.Asio and the like) stay out: they belong to the few files
# that use them.
set(KELM_PCH_STD
  <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <deque> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex>
  <optional> <set> <sstream> <stdexcept> <string> <string_view> <thread>
  <unordered_map> <utility> <vector>)
set(KELM_PCH_ENGINE ${KELM_PCH_STD}
  <boost/filesystem.hpp> <boost/intrusive_ptr.hpp> <boost/pool/pool.hpp> <lua.hpp>)
set(KELM_PCH_TEST ${KELM_PCH_STD} <gtest/gtest.h> <gmock/gmock.h> <tests/KelmTestPaths.h>)

# A precompiled header is built once per kind and shared by every target of
# that kind. Each sharing target must define at least the macros its owner
# defines, with the same values (clang refuses the header otherwise, g++ skips
# it with a warning): owners link only what every target of their kind links.

# _kelm_pch_owner(<owner> <kind> <headers-variable> <deps>...): the target that
# builds one shared precompiled header.
function(_kelm_pch_owner owner kind headers)
  if(TARGET ${owner})
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/pch/${owner}.cpp)
  if(kind STREQUAL "library")
    file(CONFIGURE OUTPUT ${src} CONTENT "// builds the shared precompiled header\n")
    add_library(${owner} STATIC ${src})
  else()
    file(CONFIGURE OUTPUT ${src} CONTENT "// builds the shared precompiled header\nint main() { return 0; }\n")
    add_executable(${owner} ${src})
  endif()
  target_include_directories(${owner} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${owner} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KELM_WARNINGS}>)
  target_link_libraries(${owner} PRIVATE ${ARGN})
  target_precompile_headers(${owner} PRIVATE ${${headers}})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set_target_properties(${owner} PROPERTIES CXX_COMPILER_LAUNCHER "")
    _kelm_pch_checksum(${owner} ${headers} ${ARGN})
  endif()
endfunction()

# _kelm_pch_checksum(<owner> <headers-variable> <deps>...): writes the checksum
# the compiler cache reads for the owner's clang precompiled header: a digest of
# the headers' preprocessed text (with the include folders of the owner's
# dependencies) and of the compiler and the build's flags.
function(_kelm_pch_checksum owner headers)
  set(text "")
  foreach(header IN LISTS ${headers})
    string(APPEND text "#include ${header}\n")
  endforeach()
  set(list ${CMAKE_BINARY_DIR}/pch/${owner}_headers.hxx)
  file(CONFIGURE OUTPUT ${list} CONTENT "${text}")
  set(includes -I${CMAKE_SOURCE_DIR})
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      get_target_property(dirs ${dep} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(dir IN LISTS dirs)
        if(dir AND NOT dir MATCHES "\\$<")
          list(APPEND includes -I${dir})
        endif()
      endforeach()
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -pthread -E -P -x c++-header ${includes} ${list}
    OUTPUT_VARIABLE preprocessed RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "the precompiled header of ${owner} does not preprocess")
  endif()
  string(SHA256 digest "${preprocessed}|${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}|${CMAKE_BUILD_TYPE}|${CMAKE_CXX_FLAGS}|${KELM_SANITIZE}|${KELM_FUZZ}")
  get_target_property(bin ${owner} BINARY_DIR)
  file(CONFIGURE OUTPUT ${bin}/CMakeFiles/${owner}.dir/cmake_pch.hxx.pch.sum CONTENT "${digest}\n")
endfunction()

# _kelm_links_to(<out> <target> <pattern>): whether <target> links, directly
# or through its dependencies, a library whose name matches <pattern>.
function(_kelm_links_to out target pattern)
  set(seen)
  set(queue ${target})
  set(found OFF)
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "${pattern}")
      set(found ON)
      break()
    endif()
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    list(APPEND queue ${links})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Deferred to the end of configuration, when every link of the library is
# known: picks the precompiled header by what the library links.
function(_kelm_library_pch name)
  # a library whose language options differ from the header's (KELM_NO_PCH)
  # compiles without it: clang refuses such a header
  get_target_property(no_pch ${name} KELM_NO_PCH)
  if(no_pch)
    return()
  endif()
  set(kind engine)
  foreach(dep LUAJIT "^Boost::filesystem$" "^Boost::thread$" "^Boost::date_time$")
    _kelm_links_to(links ${name} "${dep}")
    if(NOT links)
      set(kind std)
    endif()
  endforeach()
  if(kind STREQUAL "engine")
    _kelm_pch_owner(kelm_pch_engine library KELM_PCH_ENGINE
      Boost::filesystem Boost::thread Boost::date_time PkgConfig::LUAJIT)
  else()
    _kelm_pch_owner(kelm_pch_std library KELM_PCH_STD)
  endif()
  target_precompile_headers(${name} REUSE_FROM kelm_pch_${kind})
endfunction()

# _kelm_unity_flush(): writes the batch of _kelm_library_unity as one file.
macro(_kelm_unity_flush)
  if(batch)
    set(text "// ${name}'s sources, compiled as one file\n")
    foreach(rel IN LISTS batch)
      string(APPEND text "#include \"${rel}\"\n")
    endforeach()
    set(unity ${bin}/kelm_unity/${name}_${batches}.cpp)
    file(CONFIGURE OUTPUT ${unity} CONTENT "${text}")
    list(APPEND kept ${unity})
    math(EXPR batches "${batches} + 1")
    set(batch)
  endif()
endmacro()

# Deferred to the end of configuration, when every source of the library is
# known: compiles its C++ sources KELM_UNITY_BATCH_SIZE at a time, each batch
# one file that includes them by their path from the source root. CMake's own
# unity files include them by absolute path, so in a clone in another folder
# their text differs and the compiler cache must preprocess each again to
# find its entry. Sources kept out as CMake keeps them out of its unity files
# (SKIP_UNITY_BUILD_INCLUSION, their own compile settings, generated) and
# sources outside the tree compile on their own.
function(_kelm_library_unity name)
  get_target_property(sources ${name} SOURCES)
  get_target_property(dir ${name} SOURCE_DIR)
  get_target_property(bin ${name} BINARY_DIR)
  set(kept)
  set(batch)
  set(batches 0)
  foreach(src IN LISTS sources)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
    set(alone OFF)
    if(src MATCHES "^\\$<" OR NOT path MATCHES "\\.(cpp|cc|cxx)$" OR rel MATCHES "^\\.\\./" OR rel IN_LIST KELM_TEST_OWN_UNITS)
      set(alone ON)
    else()
      foreach(prop SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${path} TARGET_DIRECTORY ${name} ${prop})
        if(value)
          set(alone ON)
        endif()
      endforeach()
    endif()
    if(alone)
      list(APPEND kept ${src})
      continue()
    endif()
    list(APPEND batch ${rel})
    list(LENGTH batch count)
    if(NOT count LESS KELM_UNITY_BATCH_SIZE)
      _kelm_unity_flush()
    endif()
  endforeach()
  _kelm_unity_flush()
  set_property(TARGET ${name} PROPERTY SOURCES ${kept})
endfunction()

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
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kelm_library_unity [[${name}]])")
  endif()
  if(KELM_PCH)
    # a deferred call's arguments are read when it runs: bake the name in now
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kelm_library_pch [[${name}]])")
  endif()
endfunction()

# The folders and build directory of the tests, reached through functions so
# that test objects do not embed the clone's absolute path (they are then
# shared through the compiler cache by every clone of the tree). Test code
# writes std::string(KELM_SOURCE_DIR) + "/samples".
function(_kelm_test_paths)
  if(TARGET kelm_test_paths)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/tests/KelmTestDirs.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT
"// The source and build folders of this build, for the tests' fixtures.
const char* kelm_test_source_dir() { return \"${CMAKE_SOURCE_DIR}\"; }
const char* kelm_test_binary_dir() { return \"${CMAKE_BINARY_DIR}\"; }
")
  add_library(kelm_test_paths STATIC ${src} ${CMAKE_SOURCE_DIR}/tests/KelmTestPaths.cpp)
  target_include_directories(kelm_test_paths PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(kelm_test_paths INTERFACE
    "KELM_SOURCE_DIR=kelm_test_source_dir()"
    "KELM_BINARY_DIR=kelm_test_binary_dir()")
  # The declarations come with the tests' precompiled header; without one
  # they are included on their own (a precompiled header must come first).
  if(NOT KELM_PCH)
    target_compile_options(kelm_test_paths INTERFACE
      "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/KelmTestPaths.h")
  endif()
endfunction()

# kelm_test_path(<target> <macro> <path>): <macro> names, in the target's code,
# the absolute path of <path>, a file or folder in the source or build folder
# (generator expressions allowed). The compile command carries only its path
# relative to the build folder, which kelm_test_path() joins to the build
# folder at run time: the objects stay the same in every clone.
function(kelm_test_path target macro path)
  _kelm_test_paths()
  target_link_libraries(${target} PRIVATE kelm_test_paths)
  target_compile_definitions(${target} PRIVATE
    "${macro}=kelm_test_path(\"$<PATH:RELATIVE_PATH,${path},${CMAKE_BINARY_DIR}>\")")
endfunction()

# The test support files that many test programs list among their sources,
# each with the libraries its includes come from (separated by commas). Each
# is compiled once, into an object library of its own whose objects every
# program listing it links: compiled per program, the copies differ in their
# flags and each missed the compiler cache.
set(KELM_TEST_SUPPORT
  tests/core/TestLogEnvironment.cpp util
  tests/platform/TestLogFile.cpp util
  tests/app/AppTestEnvironment.cpp io,ZLIB::ZLIB
  tests/renderer/GLCallLog.cpp renderer)

# Test programs compile in batches too (their sources share the headers of
# GoogleTest and of the engine, which made most of their compile time). These
# test files compile on their own: their file-local helpers share names with
# those of another file of the same program.
set(KELM_TEST_OWN_UNITS
  tests/KelmScriptBindings/luabind/ObserverTest.cpp
  tests/app/PluginManagerTest.cpp
  tests/blockworld/blocks/BlockModelFileTest.cpp
  tests/blockworld/core/BlockAccessTest.cpp
  tests/blockworld/core/BlockRegionTest.cpp
  tests/blockworld/core/RegionFileTest.cpp
  tests/blockworld/render/BlockSelectionTest.cpp
  tests/blockworld/render/RenderableChunkTest.cpp
  tests/cad/features/CurvePrimitivesTest.cpp
  tests/cad/features/FaceMakerTest.cpp
  tests/cad/features/PrimitivesTest.cpp
  tests/cad/features/ShapeFeaturesTest.cpp
  tests/cad/features/TopologyBuildersTest.cpp
  tests/cad/sketch/GeomBuilderTest.cpp
  tests/cad/sketch/GeometryTest.cpp
  tests/character/BipedAITest.cpp
  tests/character/KelmXAnimInstanceTest.cpp
  tests/gui/GUIDrawingTest.cpp
  tests/model/xfile/XFileHostileTest.cpp
  tests/physics/BlockPhysicsTest.cpp
  tests/qel/QELPluginInterfaceTest.cpp
  tests/qel/program/QELStateOwnerProgramTest.cpp
  tests/scene/AutoCameraFrameTest.cpp
  tests/scene/AutoCameraObstacleTest.cpp
  tests/scene/SceneObjectTest.cpp
  tests/scene/SkyGLTest.cpp
  tests/scene/TranslucentFacesFrameTest.cpp)

# The compile options of test code in the sanitizer builds: the test programs'
# own code (GoogleTest's macros, fixtures) is not what is checked. Unoptimized,
# it compiles in less than half the time and keeps its instrumentation; and it
# needs no coverage feedback, which only the fuzz targets use (about a fifth of
# its compile time, and a call on every comparison it runs).
set(KELM_TEST_CHECK_OPTIONS -O0 $<$<BOOL:${KELM_FUZZ}>:-fno-sanitize=fuzzer-no-link>)

# _kelm_test_compile(<target> [<optimized>]): the compile settings of test code.
function(_kelm_test_compile name)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KELM_WARNINGS})
  _kelm_test_paths()
  target_link_libraries(${name} PRIVATE kelm_test_paths GTest::gtest GTest::gmock)
  if(KELM_CHECK_BUILD AND NOT ARGV1)
    target_compile_options(${name} PRIVATE ${KELM_TEST_CHECK_OPTIONS})
  endif()
  # the shared header is built as unoptimized test code: optimized programs
  # compile without it (clang refuses a header built at another level)
  if(KELM_PCH AND NOT (KELM_CHECK_BUILD AND ARGV1))
    _kelm_pch_owner(kelm_pch_test executable KELM_PCH_TEST GTest::gtest GTest::gmock)
    if(KELM_CHECK_BUILD)
      target_compile_options(kelm_pch_test PRIVATE ${KELM_TEST_CHECK_OPTIONS})
    endif()
    target_precompile_headers(${name} REUSE_FROM kelm_pch_test)
  elseif(KELM_PCH)
    target_compile_options(${name} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/KelmTestPaths.h")
  endif()
endfunction()

# _kelm_test_sources(<out> <sources>...): the sources with every shared
# support file replaced by the objects of its object library, made on first use.
function(_kelm_test_sources out)
  set(sources)
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
    list(FIND KELM_TEST_SUPPORT ${rel} at)
    if(at EQUAL -1)
      list(APPEND sources ${src})
      continue()
    endif()
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(obj kelm_support_${id})
    if(NOT TARGET ${obj})
      math(EXPR at "${at} + 1")
      list(GET KELM_TEST_SUPPORT ${at} deps)
      string(REPLACE "," ";" deps ${deps})
      add_library(${obj} OBJECT ${path})
      # compiled as the programs' own sources are (-fPIE, not -fPIC), so it
      # shares their precompiled header
      set_target_properties(${obj} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${obj} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
      target_link_libraries(${obj} PRIVATE ${deps})
      _kelm_test_compile(${obj})
    endif()
    list(APPEND sources $<TARGET_OBJECTS:${obj}>)
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# _kelm_test_suites(<target> <case suites>): after each build of the test
# program, one CTest test per GoogleTest suite of it, named "<suite>.*", and
# one per case of the suites listed (cmake/KelmTestSuites.cmake), run in the
# program's build folder.
function(_kelm_test_suites name case_suites)
  list(JOIN case_suites "," case_suites)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
      -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      -D "CTEST_FILE=${tests_file}"
      -D DISCOVERY_TIMEOUT=60
      -D CASE_TIMEOUT=300
      -D SUITE_TIMEOUT=900
      -D "CASE_SUITES=${case_suites}"
      -P "${CMAKE_SOURCE_DIR}/cmake/KelmTestSuites.cmake"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  # a program not built yet has one test that fails, so its cases are not
  # passed over in silence
  file(WRITE "${include_file}" "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\n"
    "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# kelm_add_test(<name> [OPTIMIZED] SOURCES ... [DEPS ...] [CASE_SUITES ...])
# One GoogleTest executable, its cases registered with CTest one suite a test
# (a failed suite's log names its failed cases); the suites named in
# CASE_SUITES one case a test, each in a process of its own. Tests run with
# the program's build folder as working directory so fixtures can be found.
# OPTIMIZED keeps the build's optimization for the program's own code in the
# sanitizer builds too: for programs whose tests run numeric code of the
# engine's headers. The linker keeps one copy of each inline function, and
# the first object it reads is the program's own, so unoptimized test code
# also slows every such function the library calls.
function(kelm_add_test name)
  cmake_parse_arguments(ARG "OPTIMIZED" "" "SOURCES;DEPS;CASE_SUITES" ${ARGN})
  _kelm_test_sources(sources ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  _kelm_test_compile(${name} ${ARG_OPTIMIZED})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  if(KELM_UNITY)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kelm_library_unity [[${name}]])")
  endif()
  _kelm_test_suites(${name} "${ARG_CASE_SUITES}")
  set_property(GLOBAL APPEND PROPERTY KELM_TESTS ${name})
endfunction()

# kelm_add_benchmark(<name> SOURCES ... [DEPS ...])
function(kelm_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# kelm_add_fuzzer(<name> SOURCES ... [DEPS ...])
# A libFuzzer target; its seed corpus lives in fuzz/corpus/<name>. The
# libraries it links are already instrumented (cmake/KelmToolchain.cmake).
# Every target links the shared defaults (fuzz/FuzzDefaults.cpp), and so the
# log of the lowest library, which they quiet.
function(kelm_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:kelm_fuzz_defaults>)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} util)
  set_property(GLOBAL APPEND PROPERTY KELM_FUZZERS ${name})
endfunction()
