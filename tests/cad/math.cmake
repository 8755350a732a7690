# Tests of the CAD layer's math types.
kelm_add_test(cad_math_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/math/ColorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/math/MatrixTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/math/QuaternionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/math/SketchVectorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/math/VectorsTest.cpp
  DEPS cad)

# Rigid transforms checked against OpenCASCADE's gp_Trsf and gp_Quaternion as
# an independent peer; OpenCASCADE is linked into this test only.
find_package(OpenCASCADE CONFIG QUIET)
if(OpenCASCADE_FOUND)
  kelm_add_test(cad_math_occt_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/math/RigidTransformPeerTest.cpp
    DEPS cad TKMath TKernel)
  target_include_directories(cad_math_occt_tests SYSTEM PRIVATE ${OpenCASCADE_INCLUDE_DIR})
endif()
