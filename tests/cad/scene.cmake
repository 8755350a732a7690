# Tests of the CAD layer's scene model.
kelm_add_test(cad_scene_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scene/AnimationClipTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/AnimationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/BoundingVolumesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/CameraTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/CurveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/GeometryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/LoggerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/MeshSkinTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/MeshTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/NodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/OwnershipTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene/TransformTest.cpp
  DEPS cad)
