# Modelling features on OpenCASCADE: solid primitives, booleans, shape-derived
# features, curve and face primitives, topology builders, the face maker and
# text outlines (FreeType and HarfBuzz). OpenCASCADE headers stay in these files and
# the few that include their headers.
find_package(OpenCASCADE CONFIG REQUIRED
  COMPONENTS FoundationClasses ModelingData ModelingAlgorithms)
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Booleans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CurvePrimitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FaceMaker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FeatureText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Primitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShapeFeatures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TopologyBuilders.cpp
)
list(APPEND CAD_DEPS
  TKernel TKMath TKG2d TKG3d TKGeomBase TKBRep TKGeomAlgo TKTopAlgo TKPrim
  TKBO TKBool TKFillet TKShHealing TKMesh)
pkg_check_modules(CAD_TEXT REQUIRED IMPORTED_TARGET freetype2 harfbuzz)
list(APPEND CAD_DEPS PkgConfig::CAD_TEXT)
set(CAD_SYSTEM_INCLUDES ${OpenCASCADE_INCLUDE_DIR})
