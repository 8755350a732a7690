# Tests of the sketch geometry.
kelm_add_test(cad_sketch_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sketch/ConicsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sketch/GeomBuilderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sketch/GeometryTest.cpp
  DEPS cad)
