# Block shapes: model geometry, built-in shapes and model providers.
list(APPEND BLOCKWORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockModelProvider.cpp
)
