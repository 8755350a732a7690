# Build-wide compiler settings: a compiler cache that a clone in another
# folder can reuse, and the sanitizer builds.
include_guard(GLOBAL)

# ccache, with the source folder as its base folder: paths on the command line
# are hashed relative to it, so a clone elsewhere (CI) hits the same entries.
# The precompiled headers need the pch_defines and time_macros sloppiness to
# be cacheable at all; a clang precompiled header is known to the cache by the
# checksum file beside it (pch_external_checksum, cmake/KelmTargets.cmake). The
# objects of the test command's three builds take more than ccache's default
# 5 GB, which would evict one build's objects while filling another's.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(kelm_launcher ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_MAXSIZE=12G
    CCACHE_NOHASHDIR=true
    CCACHE_PCH_EXTSUM=true
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${kelm_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${kelm_launcher})
endif()

# Debug information and __FILE__ name sources relative to the source folder,
# so objects do not depend on where the tree was cloned.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

# lld links in about a third of the CPU time of the default linker: the test
# programs' links were a sixth of the sanitizer build's time. Both compilers
# use it when it is installed (scripts/install-deps.sh installs it).
find_program(KELM_LLD ld.lld)
if(KELM_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Every test program carries the debug information of the libraries it links:
# the linker compresses it, which keeps the three builds of the test command
# within a small disk (about 2.5 times smaller programs) and leaves the cached
# objects untouched.
add_link_options(LINKER:--compress-debug-sections=zlib)

# KELM_SANITIZE lists the sanitizers every target of this build is compiled
# and linked with: "address;undefined" or "thread".
set(KELM_SANITIZE "" CACHE STRING "Sanitizers for the whole build, e.g. address;undefined or thread")
if(KELM_SANITIZE)
  list(JOIN KELM_SANITIZE "," kelm_sanitizers)
  add_compile_options(-fsanitize=${kelm_sanitizers} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${kelm_sanitizers})
  if("undefined" IN_LIST KELM_SANITIZE)
    # A report is a failure, not a line that scrolls by. Reflected fields keep
    # their typed accessors (int (*)(CMyClass*, float*)) as one pointer type
    # and call them with the object as its base class: the function-type
    # check would flag every field access by design.
    add_compile_options(-fno-sanitize-recover=undefined -fno-sanitize=function)
  endif()
endif()

# The sanitizer and fuzz builds check behaviour, not speed: -O1 (the level the
# sanitizers are made for) with line tables only, which is all a report's
# symbolized stack needs, compiles in about two thirds of the time of -O2 -g.
# The options come after the build type's flags on the command line, so they
# win over them.
if(KELM_SANITIZE OR KELM_FUZZ)
  add_compile_options(-O1 $<$<CXX_COMPILER_ID:Clang>:-gline-tables-only>)
  set(KELM_CHECK_BUILD ON)
else()
  set(KELM_CHECK_BUILD OFF)
endif()

# The owner check of the Lua states (qel/runtime/LuaStateOwner.h): every
# native entry into a state compares the calling thread with the state's owner
# and aborts with both threads' stacks when they differ. Debug builds (no
# NDEBUG) have it anyway; this turns it on in the sanitizer builds, and in any
# other build that asks for it. A release build has none of it.
option(KELM_CHECK_STATE_OWNER "Check the owner thread on every entry into a Lua state" ${KELM_CHECK_BUILD})
if(KELM_CHECK_STATE_OWNER)
  add_compile_definitions(KELM_CHECK_STATE_OWNER=1)
endif()

# KELM_DEBUG_INFO=lines keeps only the line tables and function names in the
# objects (g++ -g1), which is all a backtrace needs: the test command's g++
# build runs none of its programs, and full debug information took a third of
# its compile time and most of its link time.
set(KELM_DEBUG_INFO "full" CACHE STRING "Debug information in a build that is not a sanitizer build: full or lines")
if(KELM_DEBUG_INFO STREQUAL "lines" AND NOT KELM_CHECK_BUILD)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-g1)
  else()
    add_compile_options(-gline-tables-only)
  endif()
endif()

# The fuzz build instruments every library for coverage; only the fuzz
# targets link libFuzzer's main. Tests in the same build link the sanitizer
# runtimes, which provide the coverage hooks.
if(KELM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KELM_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  if(NOT "address" IN_LIST KELM_SANITIZE)
    add_compile_options(-fsanitize=address)
    add_link_options(-fsanitize=address)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
