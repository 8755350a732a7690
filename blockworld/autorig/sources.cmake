# Auto-rigging core: a self-contained numeric island (standard library only).
list(APPEND BLOCKWORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Attachment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AutoRig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Debugging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DistanceField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Embedding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Intersector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MedialSurface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PenaltyFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PtGraph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Refinement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Skeleton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SparseSolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VisTester.cpp
)
