# Tests of the script values and the script module of the CAD layer.
kelm_add_test(cad_script_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/script/LuaParamsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script/QelOceModuleTest.cpp
  DEPS cad PkgConfig::LUAJIT)

# The CAD module through the engine program, started as a separate process;
# the kernel's STEP reader and writer check the part it writes.
find_package(OpenCASCADE CONFIG REQUIRED COMPONENTS DataExchange)
kelm_add_test(cad_program_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/program/CadProgramTest.cpp
  DEPS cad TKSTEP TKXSBase)
add_dependencies(cad_program_tests kelm)
kelm_test_path(cad_program_tests KELM_PROGRAM $<TARGET_FILE:kelm>)
