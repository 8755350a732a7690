# Tests of the script values and the script module of the CAD layer.
kelm_add_test(cad_script_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/script/LuaParamsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script/QelOceModuleTest.cpp
  DEPS cad PkgConfig::LUAJIT)
