# kelm with the sandbox on: what a hostile script writes, reads and lists stays inside the
# allowed folders, and the next start runs the application's own scripts. The table test
# calls every entry that kelm_apidoc --paths lists.
kelm_add_test(io_sandbox_program_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sandbox/SandboxWritesProgramTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sandbox/SandboxReadsProgramTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sandbox/SandboxLibrariesProgramTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sandbox/SandboxEveryPathEntryProgramTest.cpp
  DEPS Threads::Threads)
add_dependencies(io_sandbox_program_tests kelm kelm_apidoc)
kelm_test_path(io_sandbox_program_tests KELM_PROGRAM $<TARGET_FILE:kelm>)
kelm_test_path(io_sandbox_program_tests KELM_APIDOC $<TARGET_FILE:kelm_apidoc>)
