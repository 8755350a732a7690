# Tests of block-max models: reader, cells, faces, model building and levels.
kelm_add_test(blockworld_bmax_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bmax/BMaxParserTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmax/BMaxFacesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmax/BMaxHostileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmax/BlocksParserTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmax/RigTransferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmax/AutoRiggerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmax/BMaxObjectTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmax/BMaxStlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../core/TestLogEnvironment.cpp
  DEPS blockworld)
kelm_test_path(blockworld_bmax_tests KELM_BMAX_FIXTURES ${CMAKE_CURRENT_LIST_DIR}/bmax/fixtures)

# The two suites below start the engine program, which links every library of
# the engine: the ThreadSanitizer build, made for the threads of the script
# runtime, networking and block world, leaves them to the other builds.
if(NOT "thread" IN_LIST KELM_SANITIZE)
# Block-max assets loaded by scripts in the engine program.
kelm_add_test(blockworld_bmax_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmax/BMaxProgramTest.cpp
  DEPS util)
add_dependencies(blockworld_bmax_program_tests kelm)
kelm_test_path(blockworld_bmax_program_tests KELM_PROGRAM $<TARGET_FILE:kelm>)

# Block-max models drawn, exported and rigged by scripts in the engine program, offscreen.
kelm_add_test(blockworld_bmax_script_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmax/BMaxScriptProgramTest.cpp
  DEPS util)
add_dependencies(blockworld_bmax_script_program_tests kelm)
kelm_test_path(blockworld_bmax_script_program_tests KELM_PROGRAM $<TARGET_FILE:kelm>)
endif()
