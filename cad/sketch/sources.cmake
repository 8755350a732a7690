# Sketch geometry: points and curves wrapping one kernel object each.
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Conics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeomBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Geometry.cpp
)
list(APPEND CAD_DEPS TKGeomAlgo TKShHealing)
