# The shape-node tree: shape models and primitive nodes.
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ShapeNode.cpp
)
