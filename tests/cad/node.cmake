# Tests of the shape-node tree.
kelm_add_test(cad_node_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/node/ShapeNodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/node/SketchNodeTest.cpp
  DEPS cad)
