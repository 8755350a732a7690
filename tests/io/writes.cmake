# kelm itself: every writer a script reaches under a size limit and in a read-only
# folder, a world named with back slashes, the objects a terrain tile keeps.
kelm_add_test(io_writes_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/writes/WritesProgramTest.cpp
  DEPS Threads::Threads)
add_dependencies(io_writes_program_tests kelm)
kelm_test_path(io_writes_program_tests KELM_PROGRAM $<TARGET_FILE:kelm>)
