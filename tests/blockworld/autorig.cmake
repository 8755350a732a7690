# Tests of the auto-rigging core. Eigen is the solver's cross-check and
# Assimp reads back an OBJ file that a test writes; neither is linked into
# the engine. Optimized in the sanitizer builds too: unoptimized, the rig
# solver's inline vector code made the tests run five times as long, far
# more than optimizing them costs to compile.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(assimp CONFIG REQUIRED)
kelm_add_test(blockworld_autorig_tests OPTIMIZED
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
