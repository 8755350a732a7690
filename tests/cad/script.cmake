# Tests of the script values of the CAD layer.
kelm_add_test(cad_script_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/script/LuaParamsTest.cpp
  DEPS cad PkgConfig::LUAJIT)
