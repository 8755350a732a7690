# The shape-node tree: shape models, primitive nodes, the sketch node, its
# geometry nodes and the typed number arrays.
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ShapeNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SketchNode.cpp
)
