# Tests of the CAD layer's STL reader, against OpenCASCADE's STL reader and writer and admesh.
kelm_add_test(cad_exchange_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/exchange/STLImporterTest.cpp
  DEPS cad TKSTL)
