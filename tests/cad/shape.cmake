# Tests of the shape wrapper, its mesh data, the modelling facade and the shape readers.
kelm_add_test(cad_shape_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shape/FacadeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shape/MeshDataTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shape/ShapeWrapperTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shape/SimplifierTest.cpp
  DEPS cad)
