# Tests of the auto-rigging core. Eigen is the solver's cross-check and
# Assimp reads back an OBJ file that a test writes; neither is linked into
# the engine.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(assimp CONFIG REQUIRED)
kelm_add_test(blockworld_autorig_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/autorig/AttachmentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autorig/AutoRigTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autorig/DistanceFieldTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autorig/EmbeddingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autorig/GeometryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autorig/MeshTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autorig/RefinementTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autorig/SampleGraphTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autorig/SkeletonTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autorig/SparseSolverTest.cpp
  DEPS blockworld Eigen3::Eigen assimp::assimp)
