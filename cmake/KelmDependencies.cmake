# Dependencies shared by several layers. Heavy, single-user dependencies
# (OpenCASCADE, Assimp, WebKit, Bullet, glslang) are found in the folder that
# uses them, so the rest of the tree configures and builds without them.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem thread date_time)

if(KELM_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KELM_BUILD_BENCH AND NOT KELM_FUZZ)
  find_package(benchmark REQUIRED)
endif()
