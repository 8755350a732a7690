# Modelling features on OpenCASCADE: solid primitives, booleans, shape-derived
# features and the face maker. OpenCASCADE headers stay in these files and
# the few that include their headers.
find_package(OpenCASCADE CONFIG REQUIRED
  COMPONENTS FoundationClasses ModelingData ModelingAlgorithms)
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Booleans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CurvePrimitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FaceMaker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Primitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShapeFeatures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TopologyBuilders.cpp
)
list(APPEND CAD_DEPS
  TKernel TKMath TKG2d TKG3d TKGeomBase TKBRep TKGeomAlgo TKTopAlgo TKPrim
  TKBO TKBool TKFillet TKShHealing TKMesh)
set(CAD_SYSTEM_INCLUDES ${OpenCASCADE_INCLUDE_DIR})
