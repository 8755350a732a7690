# Tests of the modelling features on OpenCASCADE.
kelm_add_test(cad_features_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/features/BooleanTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/features/CurvePrimitivesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/features/FaceMakerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/features/FeatureTextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/features/PrimitivesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/features/ShapeFeaturesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/features/TopologyBuildersTest.cpp
  DEPS cad)
