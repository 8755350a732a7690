# Block shapes (model geometry, built-in shapes, model providers) and the working light grid.
list(APPEND BLOCKWORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockLightGridClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockModelManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockModelProvider.cpp
)
list(APPEND BLOCKWORLD_SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockMaterial.cpp)
list(APPEND BLOCKWORLD_DEPS assets scene model)
